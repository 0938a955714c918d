#pragma once
// A movie's length and picture size, for slides made from movies, from the
// clip's facts as MediaProbeRoute reads them (in a bounded helper process
// where one is installed; only local files are opened). Songs are read
// through the media layer's AudioFileReader.
//
// Thread-safe; each call opens and closes the file.

#include "platform/media/ClipReader.h"

#include <QString>

namespace tessaly {

struct MovieInfo {
  bool hasVideo = false;
  int displayWidth = 0;    // picture size as shown: exchanged for quarter turns
  int displayHeight = 0;
  qint64 wholeSeconds = 0;  // the video stream's length, whole seconds
  double seconds = 0.0;     // the same, exactly
  // Orientation code of the video track: 3 upright, 1 turned a quarter turn
  // clockwise for display, 2 a quarter turn counter-clockwise, 4 upside down.
  int orientation = 3;
  // The track's preferred transform, a and b of (a, b, c, d, tx, ty); the
  // identity when the file stores none.
  double transformA = 1.0;
  double transformB = 0.0;
};

MovieInfo probeMovie(const QString& path);
// The same, from facts already read.
MovieInfo movieInfoFromClip(const ClipInfo& clip);

}  // namespace tessaly

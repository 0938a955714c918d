#pragma once
// What the model reads of media files: a song's tags and length, and a
// movie's length and picture size. Backed by libavformat; only local files
// are opened (no network or other protocols a crafted file might name).
//
// Thread-safe; each call opens and closes the file.

#include <QString>
#include <QStringList>

#include <optional>

namespace tessaly {

struct SongMetadata {
  bool opened = false;           // the file could be read as media
  QString title;
  std::optional<double> duration;  // seconds
  QString album;
  QString genre;
  QString composer;
  std::optional<int> sampleRate;   // Hz, of the first audio stream
  QStringList authors;             // the artist tags
};

SongMetadata readSongMetadata(const QString& path);

// Length in seconds of an audio (or any media) file; 0 when it cannot be read.
double mediaDurationSeconds(const QString& path);

struct MovieInfo {
  bool hasVideo = false;
  int displayWidth = 0;    // picture size as shown: exchanged for quarter turns
  int displayHeight = 0;
  qint64 wholeSeconds = 0;  // the video stream's length, whole seconds
  // Orientation code of the video track: 3 upright, 1 turned a quarter turn
  // clockwise for display, 2 a quarter turn counter-clockwise, 4 upside down.
  int orientation = 3;
};

MovieInfo probeMovie(const QString& path);

}  // namespace tessaly

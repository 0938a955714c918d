#pragma once
// The one road by which the application opens a clip to play its pictures
// (the preview's decoding worker, an export's clip slide): every such caller
// goes through openClip() instead of ClipReader::open.
//
// Until a route is installed the clip is decoded in this process (tests,
// tools and benchmarks that install none); the application installs, at
// start, a route that gives each stream a bounded helper process of its own
// (platform/decode), and removes it before it ends.
//
// Thread safety: any thread; a call holds its own reference to the route.

#include "platform/media/ClipStream.h"

#include <QSize>
#include <QString>

#include <functional>
#include <memory>

namespace tessaly {

class MediaStreamRoute {
 public:
  struct Streams {
    std::function<std::shared_ptr<ClipStream>(const QString& path, QSize bound, QString* error)> clip;
  };

  // Opens the clip as ClipReader::open does, its pictures fitted inside
  // `bound` (ClipReader::setPictureBound; empty: kClipPictureMaxSide a side).
  // nullptr with *error set when it cannot be opened.
  static std::shared_ptr<ClipStream> openClip(const QString& path, QSize bound = {}, QString* error = nullptr);

  // Installs a route, or goes back to decoding in process with nullptr.
  static void install(std::shared_ptr<const Streams> streams);
};

}  // namespace tessaly

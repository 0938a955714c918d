#pragma once
// The one road by which the application opens a clip to play its pictures
// (the preview's decoding worker, an export's clip slide): every such caller
// goes through openClip() instead of ClipReader::open.
//
// The application installs, at start, a route that gives each stream a
// bounded helper process of its own (platform/decode), and removes it before
// it ends; tests, tools and benchmarks install one that decodes in their own
// process (installInProcessDecoding). With no route installed no clip opens:
// the call is refused in words.
//
// Thread safety: any thread; a call holds its own reference to the route.

#include "platform/media/ClipStream.h"
#include "platform/media/ReadingInterrupt.h"

#include <QSize>
#include <QString>

#include <functional>
#include <memory>

namespace tessaly {

class MediaStreamRoute {
 public:
  struct Streams {
    // `interrupt` (may be null): ends the stream's reading from another
    // thread, its open included; a stream in this process may ignore it.
    std::function<std::shared_ptr<ClipStream>(const QString& path, QSize bound, int picturesHeld, QString* error,
                                              const std::shared_ptr<ReadingInterrupt>& interrupt)>
        clip;
  };

  // Opens the clip as ClipReader::open does, its pictures fitted inside
  // `bound` (ClipReader::setPictureBound; empty: kClipPictureMaxSide a side).
  // `picturesHeld` is how many of its frames the caller holds at most at
  // once, the one being read included: the stream's picture ring has as many
  // slots (ClipPictureRing; past them frames come with pixels of their own).
  // nullptr with *error set when it cannot be opened. `interrupt`, when
  // given, ends the stream's reading at once when it is interrupted (the
  // open, or a picture, skip or rewind waiting on a helper returns; nothing
  // is read after).
  static std::shared_ptr<ClipStream> openClip(const QString& path, QSize bound, int picturesHeld, QString* error,
                                              const std::shared_ptr<ReadingInterrupt>& interrupt = {});

  // Installs a route, or none with nullptr; gives back the one it replaces.
  static std::shared_ptr<const Streams> install(std::shared_ptr<const Streams> streams);
};

}  // namespace tessaly

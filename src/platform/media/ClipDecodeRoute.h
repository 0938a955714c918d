#pragma once
// The one road by which the application reads pictures from clips a person
// brings, one at a time (a browser's icon, a clip slide's stills), and checks
// that a clip opens: every such caller goes through these functions instead
// of opening a ClipReader. The application receives only the facts of a clip
// that opened, or one picture fitted inside the size it asked for.
//
// The application installs, at start, a route that reads in bounded helper
// processes (platform/decode), and removes it before it ends; tests, tools
// and benchmarks install one that reads in their own process (ClipStill,
// through installInProcessDecoding). With no route installed nothing is read:
// every call is refused in words.
//
// Thread safety: any thread; a call holds its own reference to the route.

#include "platform/media/ClipReader.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

namespace tessaly {

class ClipDecodeRoute {
 public:
  struct Readers {
    std::function<ClipInfo(const QString& path, QString* error)> open;
    std::function<QImage(const QString& path, double seconds, QSize bound, QString* error)> still;
  };

  // What ClipReader::open reports of the clip (its first picture decoded):
  // hasVideo false with *error set, in the reader's words, when it would
  // refuse the clip.
  static ClipInfo open(const QString& path, QString* error = nullptr);
  // The picture shown `seconds` into the clip (ClipReader::imageAt), upright,
  // fitted inside `bound` (the aspect kept, never enlarged; an empty bound is
  // kClipPictureMaxSide a side). Null with *error set when there is none.
  static QImage still(const QString& path, double seconds, QSize bound, QString* error = nullptr);

  // Installs readers (both set), or none with nullptr; gives back the ones
  // it replaces.
  static std::shared_ptr<const Readers> install(std::shared_ptr<const Readers> readers);
  // The bound a still is fitted inside: `bound`, or the largest picture a
  // clip hands out when it is empty.
  static QSize stillBound(QSize bound);
};

}  // namespace tessaly

#pragma once
// A clip read in this process for ClipDecodeRoute's two requests: whether it
// opens, and one picture fitted to a size. The decode helper serves the
// route with these, and tests and tools decoding in process use them.
//
// Thread safety: any thread; each call opens its own reader.

#include "platform/media/ClipReader.h"

#include <QImage>
#include <QSize>
#include <QString>

namespace tessaly {

class ClipStill {
 public:
  // Same contracts as ClipDecodeRoute::open and ClipDecodeRoute::still.
  static ClipInfo open(const QString& path, QString* error);
  static QImage read(const QString& path, double seconds, QSize bound, QString* error);
};

}  // namespace tessaly

#pragma once
// What the row, strip and scaled readers' fuzz entries share: whether the
// application would hand a file to its reader, and a bound under which a
// file is read even when it would not.

#include "platform/image/ImageDecoder.h"

#include <QByteArray>
#include <QSize>

namespace tessaly::fuzz {

// The application hands a file to its reader only once the checks before
// decoding passed (kind, structure, size limits, decode budget): their
// answer, the picture's size as stored (an invalid size when refused).
inline QSize sizeTheApplicationReads(const QByteArray& bytes) {
  QString error;
  return ImageDecoder::uprightSizeOfData(bytes, QString(), &error);
}

// A reader is also meant to refuse a damaged file on its own; files it
// would never see are still read when their stored size is this small, so
// the entry explores damage the checks would have caught without spending
// seconds on the pixels of a huge claim.
inline constexpr long long kUncheckedPixels = 1LL << 20;

inline bool smallEnough(long long width, long long height) {
  return width > 0 && height > 0 && width <= 65'535 && height <= 65'535 && width * height <= kUncheckedPixels;
}

// Whether the entry reads the file: the application would, or its stored
// size (`width` x `height`) is small enough.
inline bool worthReading(const QByteArray& bytes, long long width, long long height) {
  return sizeTheApplicationReads(bytes).isValid() || smallEnough(width, height);
}

}  // namespace tessaly::fuzz

#include "platform/http/HttpBodyBuffer.h"

#include <algorithm>

namespace tessaly {

void reserveAnnouncedBody(QByteArray& body, qint64 announced, qint64 limit) {
  if (announced <= 0 || limit <= 0) return;
  const qint64 room = std::min(announced, limit);
  if (room > body.capacity()) body.reserve(static_cast<qsizetype>(room));
}

bool appendBodyWithinLimit(QByteArray& body, const char* data, qsizetype n, qint64 limit) {
  if (n <= 0) return true;
  const qint64 needed = qint64(body.size()) + n;
  if (limit > 0) {
    if (needed > limit) return false;
    // Doubling keeps appends cheap; the room stops at the limit. QByteArray
    // reserves exactly what it is asked (and moves a large block by
    // remapping it, not by copying). A body shared with a reader is
    // detached here too, at its own room, never at Qt's rounded-up growth.
    const qint64 capacity = body.capacity();
    if (needed > capacity)
      body.reserve(static_cast<qsizetype>(std::min(limit, std::max(needed, 2 * capacity))));
    else if (!body.isDetached())
      body.reserve(static_cast<qsizetype>(capacity));
  }
  body.append(data, n);
  return true;
}

}  // namespace tessaly

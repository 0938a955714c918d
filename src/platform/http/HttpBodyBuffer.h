#pragma once
// An answer body kept in memory, held to a limit it never passes in memory
// either: the room asked of the allocator for the body is at most the limit
// plus the array's small header, however the body arrives. A length the
// answer announces (at most the limit) is taken as room at once, so such a
// body never moves; one of unknown length grows by doubling, its room never
// past the limit (QByteArray's own growth rounds up to a power of two, which
// would ask for twice a body just over half a gigabyte's half). A piece that
// would take the body past the limit is refused whole: the body keeps what
// it had and the caller refuses the answer. Both roads that keep answers in
// memory (the request library, the GData fetcher) keep them, raw or
// inflated, through here.

#include <QByteArray>
#include <QtGlobal>

namespace tessaly {

// Takes room for an announced length (at most `limit`; nothing when the
// length is unknown, 0 or less, or the limit is 0 or less).
void reserveAnnouncedBody(QByteArray& body, qint64 announced, qint64 limit);

// Appends `n` bytes to `body`, false (the body unchanged) when that would
// take it past `limit` (0 or less: no limit, growth as Qt's own).
bool appendBodyWithinLimit(QByteArray& body, const char* data, qsizetype n, qint64 limit);

}  // namespace tessaly

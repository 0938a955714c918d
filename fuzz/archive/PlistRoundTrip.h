#pragma once
// The property-list targets' round trip: a value tree PropertyList::fromData
// read is written with the project's binary writer (BinaryPlistWriter, the
// only form the project writes), read back and compared; a tree that does
// not come back equal aborts the target, naming where it differs.
//
// Equal means: the same kinds throughout (an invalid value for a null),
// doubles with the same bits (so NaN and -0 come back as they were), dates
// to the millisecond (the precision the readers keep; an invalid date, one
// beyond the readers' range, stays invalid), and containers element by
// element. A UID ({"CF$UID": n}, n unsigned) is written as a UID up to
// 2^63 - 1, the most the binary form keeps, and as a dictionary above it,
// which reads back as the same value. Containers the reader shares are
// written and compared once each, so a small file that shares its objects a
// million times over stays cheap.

#include <QVariant>

namespace tessaly::fuzz {

// Writes `value` (read without an error) and reads it back; aborts unless
// the two are equal and a second write gives the same bytes.
void checkPlistRoundTrip(const QVariant& value);

}  // namespace tessaly::fuzz

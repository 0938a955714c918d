#pragma once
// Notes whether an allocation of the helper was refused (its memory bound
// was reached), whichever library asked: the C allocation functions are
// wrapped around the C library's own allocator. Sanitizer builds keep their
// own allocator and report the bound themselves.

namespace tessaly::decode_helper {

bool allocationRefused();

}  // namespace tessaly::decode_helper

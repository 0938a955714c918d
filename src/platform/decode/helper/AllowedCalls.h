#pragma once
// The decode helper's seccomp filter: the system calls its readers need,
// each in the one form they need it where a form can act on something beyond
// the helper, and nothing else. Every call the filter does not name is
// refused with EPERM. docs/ARCHITECTURE.md ("Decoding in helper processes")
// lists each call with the reason it is allowed.

#include <QString>

namespace tessaly::decode_helper {

// Installs the filter on every thread of the helper. False, with *why set,
// when it could not be made or installed. A filter installed after it (the
// `seccomp` call stays allowed) can only refuse more.
bool installAllowedCallsFilter(QString* why);

}  // namespace tessaly::decode_helper

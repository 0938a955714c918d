#pragma once
// The stored classes of the project's own documents (the project, its
// slides, songs and theme, the DVD-menu settings), linked into a program and
// registered with the unarchiver.

namespace tessaly::fuzz {

// Makes one object of each stored class, so that the object files holding
// their registrations are linked and ran. Call before the first read.
void linkArchiveClasses();

}  // namespace tessaly::fuzz

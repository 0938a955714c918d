#pragma once
// A bench's own home: what the application writes while a bench drives it
// stays out of the person's own folders.

#include <QString>

namespace tessaly::bench {

// Points HOME, the XDG configuration, data and videos folders and the
// application's private temporary folder (TESSALY_TMPDIR) inside `home`,
// and makes the temporary and videos folders. Call before the application
// object is made.
void useScratchHome(const QString& home);

}  // namespace tessaly::bench

#pragma once
// Shows a file or folder in the desktop's file manager, selected, the way
// users expect a "reveal" to behave.
//
// Main thread only (it may talk to the session bus).

#include <QString>

namespace tessaly {

// Asks the file manager (org.freedesktop.FileManager1 "ShowItems" on the
// session bus) to open the containing folder with `path` selected; where no
// file manager answers, opens the containing folder (for a file) or the
// folder itself with the desktop's default handler. False when `path` does
// not exist or nothing could be opened.
bool revealInFileManager(const QString& path);

}  // namespace tessaly

#pragma once
// Hands a file, folder or web address to the desktop: a "reveal" in the
// file manager, or the desktop's handler for an address. Nothing here waits:
// the answer (did something take it?) comes later on the main thread, so a
// busy or missing file manager never holds the window, and the caller can
// tell the person where the file is when nothing answered.
//
// Main thread only.

#include <QString>
#include <QUrl>

#include <functional>

namespace tessaly {

// opened: something took the request. Runs on the main thread, later,
// never from inside the call that asked.
using DesktopOpenResult = std::function<void(bool opened)>;

// Asks the file manager (org.freedesktop.FileManager1 "ShowItems" on the
// session bus) to open the containing folder with `path` selected; where no
// file manager answers, opens the containing folder (for a file) or the
// folder itself with the desktop's handler. `done(false)` when `path` does
// not exist or nothing could be opened.
void revealInFileManager(const QString& path, DesktopOpenResult done = {});

// Opens `url` with the desktop's handler (xdg-open; for a web address with
// no xdg-open, the programs $BROWSER names). The handler's output is
// dropped: addresses reach stderr only when the "tessaly.desktop" logging
// category is on (QT_LOGGING_RULES="tessaly.desktop.debug=true").
// `done(false)` when no handler could be started or it ended in failure.
void openWithDesktop(const QUrl& url, DesktopOpenResult done = {});

// Tests replace what the two calls above do. kind: "reveal" or "open";
// target: the path or the address. An empty function restores the desktop.
using DesktopHandler = std::function<void(const QString& kind, const QString& target, DesktopOpenResult done)>;
void setDesktopHandlerForTesting(DesktopHandler handler);

}  // namespace tessaly

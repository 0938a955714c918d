#pragma once
// Helpers shared by every test program.

#include <QString>

#include <functional>

namespace tessaly::test {

// A private scratch folder made for this test process (removed at exit).
// HOME, the XDG folders and the application's temporary folder all point
// below it, so tests never touch the real user's files or settings.
QString scratchDir();

// A fresh, empty sub-folder of scratchDir() for one test.
QString freshDir(const QString& name);

// The project's source tree, for reading checked-in fixtures and resources.
QString sourceDir();

// Spins the Qt event loop until pred() is true or timeoutMs passes.
// Returns the final value of pred().
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 5000);

}  // namespace tessaly::test

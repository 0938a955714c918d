#include "FuzzSupport.h"

#include "platform/decode/InProcessDecoding.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdlib>
#include <memory>

namespace tessaly::fuzz {

void ensureApplication() {
  static std::unique_ptr<QGuiApplication> app = [] {
    // No display is needed or wanted: a fuzz run must not depend on one.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Keep whatever a reader writes (settings, caches) out of the person's home.
    const QString scratch = QDir::tempPath() + "/tessaly-fuzz";
    QDir().mkpath(scratch);
    setenv("XDG_CONFIG_HOME", scratch.toLocal8Bit().constData(), 0);
    setenv("XDG_CACHE_HOME", scratch.toLocal8Bit().constData(), 0);
    static int argc = 1;
    static char name[] = "tessaly-fuzz";
    static char* argv[] = {name, nullptr};
    auto made = std::make_unique<QGuiApplication>(argc, argv);
    // Pictures decode in this process: the readers are what is fuzzed.
    installInProcessDecoding();
    return made;
  }();
  (void)app;
}

}  // namespace tessaly::fuzz

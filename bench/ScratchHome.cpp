#include "ScratchHome.h"

#include <QDir>

namespace tessaly::bench {

void useScratchHome(const QString& home) {
  qputenv("HOME", home.toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (home + "/config").toLocal8Bit());
  qputenv("XDG_DATA_HOME", (home + "/data").toLocal8Bit());
  qputenv("XDG_VIDEOS_DIR", (home + "/Videos").toLocal8Bit());
  qputenv("TESSALY_TMPDIR", (home + "/tmp").toLocal8Bit());
  QDir().mkpath(home + "/tmp");
  QDir().mkpath(home + "/Videos");
}

}  // namespace tessaly::bench

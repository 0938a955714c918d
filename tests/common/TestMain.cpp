// Entry point of every test program: isolates the process from the user's
// real files, makes the Qt application object the code under test expects,
// sets the decode routes to decode in this process, scopes its Secret Service
// items to itself, then runs GoogleTest.

#include "platform/decode/InProcessDecoding.h"
#include "platform/secret/SecretStore.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>

#ifdef TESSALY_TEST_GUI
#include <QApplication>
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace tessaly::test {
void setScratchRoot(const QString& root);
}

#ifdef TESSALY_TEST_GUI
namespace {
// The GL vendor library and its driver are unloaded when the application's
// display connection closes, before the leak check at exit: the tables they
// keep for the life of the process would then read as leaks, since the only
// pointers to them went with the modules. Held loaded to the end, they stay
// reachable, and the check still sees every block the tests lost.
void keepGLDriversLoaded() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) -> int {
        const char* name = info->dlpi_name;
        if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libGLX_mesa.so")))
          static_cast<std::vector<std::string>*>(out)->emplace_back(name);
        return 0;
      },
      &names);
  for (const std::string& name : names) {
    if (void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(handle);
  }
}
}  // namespace
#endif

int main(int argc, char** argv) {
  // A test that writes into a pipe whose reader has gone (a feeder thread
  // outliving the copy it feeds) gets an error from the write, not a signal
  // that ends the whole program and every test after it.
  std::signal(SIGPIPE, SIG_IGN);
  QTemporaryDir scratch(QDir::tempPath() + "/tessaly-test-XXXXXX");
  if (!scratch.isValid()) return 2;
  const QString root = scratch.path();
  for (const char* sub : {"home", "config", "data", "cache", "tmp"}) QDir().mkpath(root + "/" + sub);
  auto set = [&](const char* var, const char* sub) {
    setenv(var, QString(root + "/" + sub).toLocal8Bit().constData(), 1);
  };
  set("HOME", "home");
  set("XDG_CONFIG_HOME", "config");
  set("XDG_DATA_HOME", "data");
  set("TESSALY_TMPDIR", "tmp");
  unsetenv("XDG_VIDEOS_DIR");
  // Both HTTP roads take the person's proxy settings (the environment's,
  // and the desktop's through XDG_CURRENT_DESKTOP): the loopback requests of
  // the tests go direct unless a test names a proxy itself.
  for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                        "NO_PROXY", "XDG_CURRENT_DESKTOP"})
    unsetenv(v);
  // GSettings (GNOME's proxy settings among them) in memory: what a test
  // writes there is this process's alone, never the person's own settings.
  setenv("GSETTINGS_BACKEND", "memory", 1);
  tessaly::test::setScratchRoot(root);

  testing::InitGoogleTest(&argc, argv);
  TestApplication app(argc, argv);
  TestApplication::setApplicationName("Tessaly Vizarevodori");
  TestApplication::setOrganizationName("Tessaly");
  // Pictures, clips and probes decode here; a test of the helpers installs
  // theirs (IsolatedDecoding), which puts these back when it ends.
  tessaly::installInProcessDecoding();
  // The test programs running at once share the session's Secret Service:
  // each keeps and finds only its own items, even under the names the
  // application uses.
  const QString program = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
  const qint64 pid = TestApplication::applicationPid();
  tessaly::SecretStore::setItemScopeForTesting(QStringLiteral("%1 %2").arg(program).arg(pid));
  // A crowded machine answers more slowly: the bound of a Secret Service
  // call grows as every hang guard of the run does.
  tessaly::SecretStore::setCallTimeout(tessaly::test::hangGuard(tessaly::SecretStore::kDefaultCallTimeout));
  const int status = RUN_ALL_TESTS();
#ifdef TESSALY_TEST_GUI
  keepGLDriversLoaded();
#endif
  return status;
}

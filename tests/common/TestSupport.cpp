#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMetaObject>
#include <QThread>

#include <memory>

namespace tessaly::test {

namespace {
QString& scratchRoot() {
  static QString root;
  return root;
}
}  // namespace

void setScratchRoot(const QString& root) { scratchRoot() = root; }

QString scratchDir() { return scratchRoot(); }

QString freshDir(const QString& name) {
  QDir dir(scratchRoot() + "/" + name);
  dir.removeRecursively();
  QDir().mkpath(dir.path());
  return dir.path();
}

QString sourceDir() {
  const QByteArray env = qgetenv("TESSALY_SOURCE_DIR");
  return env.isEmpty() ? QString(TESSALY_SOURCE_DIR_FALLBACK) : QString::fromLocal8Bit(env);
}

bool waitUntil(const std::function<bool()>& pred, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!pred()) {
    if (deadline.hasExpired()) return pred();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

bool drainMainQueue(int timeoutMs) {
  auto ran = std::make_shared<bool>(false);
  QMetaObject::invokeMethod(QCoreApplication::instance(), [ran] { *ran = true; }, Qt::QueuedConnection);
  return waitUntil([ran] { return *ran; }, timeoutMs);
}

}  // namespace tessaly::test

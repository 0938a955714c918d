#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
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

QString faultingDecodeHelper() { return QStringLiteral(TESSALY_DECODE_HELPER_FAULTS); }

namespace {
// When this program started, as near as a test program can tell: the first
// static initialisation of the test support it links.
const std::chrono::steady_clock::time_point programStart = std::chrono::steady_clock::now();

// How long from now a hang guard may still run: the test runner's limit of
// this program (TESSALY_TEST_PROGRAM_LIMIT_S, scaled as the guards are) less
// a margin and what the program has used. A guard past it would be cut off
// by the runner's kill, which prints nothing of what was awaited; a guard
// that ends first fails its test naming the wait. Unlimited when run by hand.
std::chrono::milliseconds programTimeLeft() {
  static const long long limitS = [] {
    const char* text = std::getenv("TESSALY_TEST_PROGRAM_LIMIT_S");
    return text ? std::atoll(text) : 0LL;
  }();
  if (limitS <= 0) return std::chrono::milliseconds::max();
  const auto limit = std::chrono::seconds(limitS);
  const auto margin = std::max<std::chrono::milliseconds>(std::chrono::seconds(15), limit / 20);
  const auto used = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - programStart);
  return std::max<std::chrono::milliseconds>(std::chrono::seconds(1), limit - margin - used);
}
}  // namespace

int hangGuardScale() {
  static const int scale = [] {
    const char* text = std::getenv("TESSALY_TEST_TIMEOUT_SCALE");
    const int value = text ? std::atoi(text) : 1;
    return std::clamp(value, 1, 100);
  }();
  return scale;
}

std::chrono::milliseconds hangGuard(std::chrono::milliseconds idle) {
  return std::min(idle * hangGuardScale(), programTimeLeft());
}

int hangGuardMs(int idleMs) {
  const long long scaled = std::min<long long>(static_cast<long long>(idleMs) * hangGuardScale(),
                                               programTimeLeft().count());
  return int(std::min<long long>(scaled, std::numeric_limits<int>::max()));
}

bool waitUntil(const std::function<bool()>& pred, int timeoutMs) {
  QDeadlineTimer deadline(hangGuardMs(timeoutMs));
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

bool writeToneWav(const QString& path, double seconds) {
  const int rate = 44100;
  const int frames = int(seconds * rate);
  QByteArray data;
  for (int i = 0; i < frames; ++i) {
    const qint16 v = qint16(8000 * std::sin(2 * M_PI * 440 * i / rate));
    char b[2];
    qToLittleEndian(v, b);
    data.append(b, 2).append(b, 2);
  }
  auto le32 = [](quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
  };
  auto le16 = [](quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    return QByteArray(b, 2);
  };
  QByteArray wav = "RIFF" + le32(quint32(36 + data.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(2) +
                   le32(rate) + le32(rate * 4) + le16(4) + le16(16) + "data" + le32(quint32(data.size())) + data;
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
}

}  // namespace tessaly::test

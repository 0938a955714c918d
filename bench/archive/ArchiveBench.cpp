// Writes and reads a keyed archive of 1,000 dictionaries of 30 keys and
// reports the times, and their ratio to Qt's own QDataStream serialisation of
// the same values (the baseline, measured in the same run).
//
// Usage: bench_archive [repetitions]   (best of the repetitions is reported)

#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QIODevice>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace tessaly;

namespace {

QVariant makeDocument() {
  QVariantList list;
  for (int d = 0; d < 1000; ++d) {
    QVariantMap map;
    for (int k = 0; k < 30; ++k) {
      const QString key = QStringLiteral("key%1").arg(k);
      switch (k % 5) {
        case 0: map.insert(key, QStringLiteral("value %1 of %2").arg(k).arg(d)); break;
        case 1: map.insert(key, qint64(d * 30 + k)); break;
        case 2: map.insert(key, double(d) / (k + 1)); break;
        case 3: map.insert(key, (d + k) % 2 == 0); break;
        default: map.insert(key, QStringLiteral("shared text")); break;
      }
    }
    list.append(map);
  }
  return list;
}

double bestMs(int reps, const std::function<void()>& work) {
  double best = 1e300;
  for (int i = 0; i < reps; ++i) {
    QElapsedTimer t;
    t.start();
    work();
    best = std::min(best, double(t.nsecsElapsed()) / 1e6);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int reps = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
  const QVariant doc = makeDocument();

  QByteArray archive;
  QString error;
  const double writeMs = bestMs(reps, [&] { archive = KeyedArchiver::archivedData(doc, &error); });
  if (!error.isEmpty()) {
    std::fprintf(stderr, "write failed: %s\n", qPrintable(error));
    return 1;
  }
  QVariant back;
  const double readMs = bestMs(reps, [&] { back = KeyedUnarchiver::unarchiveData(archive, &error); });
  if (!error.isEmpty() || back != doc) {
    std::fprintf(stderr, "read failed or differs: %s\n", qPrintable(error));
    return 1;
  }

  QByteArray streamed;
  const double baseWriteMs = bestMs(reps, [&] {
    streamed.clear();
    QDataStream out(&streamed, QIODevice::WriteOnly);
    out << doc;
  });
  QVariant baseBack;
  const double baseReadMs = bestMs(reps, [&] {
    QDataStream in(streamed);
    in >> baseBack;
  });

  std::printf("keyed archive, 1,000 dictionaries x 30 keys: %lld bytes (QDataStream %lld bytes)\n",
              static_cast<long long>(archive.size()), static_cast<long long>(streamed.size()));
  std::printf("write: %8.2f ms   baseline %8.2f ms   ratio %.2f   (target under 20 ms)\n", writeMs, baseWriteMs,
              writeMs / baseWriteMs);
  std::printf("read:  %8.2f ms   baseline %8.2f ms   ratio %.2f   (target under 20 ms)\n", readMs, baseReadMs,
              readMs / baseReadMs);
  return 0;
}

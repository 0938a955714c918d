// The keyed-archive reader's worst accepted input against a plain archive of
// the same file size: peak memory and time of one read, each in a fresh child
// process, at 1 MB, 8 MB and the archive ceiling (64 MiB).
//
// The worst input is a list repeating one reference as often as the reference
// budget allows (every element becomes a value of its own), padded to the size
// with data nothing refers to. The plain archive is a list of distinct strings
// of the same size.
//
// Usage: bench_hostile_archive
// Prints per case: file size, peak MiB, seconds, and both as ratios to the
// plain archive of that size.

#include "../ChildMeasure.h"

#include "platform/archive/BinaryPropertyList.h"
#include "platform/archive/KeyedArchiveFormat.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace tessaly;
using Ref = bplist::BinaryPlistWriter::Ref;

namespace {

// A keyed archive whose root is a list of `count` references to one string.
QByteArray repeatingList(qint64 count, qint64 padding) {
  bplist::BinaryPlistWriter w;
  const auto str = [&](const char* s) { return w.addString(QString::fromLatin1(s)); };
  const std::vector<Ref> repeated(size_t(count), w.addUid(2));
  const Ref list = w.addArray(repeated);
  const Ref array = w.addDict({str("NS.objects"), str("$class")}, {list, w.addUid(3)});
  const Ref classDict = w.addDict({str("$classname"), str("$classes")},
                                  {str("NSArray"), w.addArray({str("NSArray"), str("NSObject")})});
  const Ref objects = w.addArray({str("$null"), array, str("again"), classDict});
  const Ref top = w.addDict({str("root")}, {w.addUid(1)});
  if (padding > 0) w.addData(QByteArray(padding, 'x'));
  return w.finish(w.addDict({str("$archiver"), str("$version"), str("$top"), str("$objects")},
                            {str("NSKeyedArchiver"), w.addInt(100000), top, objects}));
}

QByteArray worstOf(qint64 size) {
  // With fewer than 2^16 objects each reference takes two bytes at most.
  const qint64 count = std::min<qint64>(archive_format::kMaxArchiveReferences - 16, (size - 400) / 2);
  const QByteArray bare = repeatingList(count, 0);
  return repeatingList(count, std::max<qint64>(0, size - bare.size() - 16));
}

QByteArray plainOf(qint64 size) {
  QVariantList strings;
  for (qint64 i = 0, bytes = 0; bytes < size; ++i) {
    strings.append(QStringLiteral("photo %1 of the show").arg(i));
    bytes += 50;  // what one such string costs in the archive
  }
  return KeyedArchiver::archivedData(strings);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && QByteArray(argv[1]) == "--read") {
    QString error;
    const QVariant read = KeyedUnarchiver::unarchiveFile(QString::fromLocal8Bit(argv[2]), &error);
    if (!error.isEmpty()) std::fprintf(stderr, "refused: %s\n", qPrintable(error));
    return read.isValid() ? 0 : 2;
  }
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const struct {
    const char* name;
    std::function<QByteArray(qint64)> make;
  } cases[] = {{"distinct strings (baseline)", plainOf}, {"one reference repeated", worstOf}};
  bench::printCaseHeader();
  for (qint64 size : {1LL << 20, 8LL << 20, archive_format::kMaxArchiveFileSize}) {
    bench::ChildCost base;
    for (const auto& c : cases) {
      const bench::ChildCost cost =
          bench::measureFileCase(c.name, dir.filePath("case.dat"), c.make(size), "--read", &c == &cases[0] ? nullptr : &base);
      if (&c == &cases[0]) base = cost;
    }
  }
  return 0;
}

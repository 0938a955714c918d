// Decoding in the bounded helper processes against decoding in this process,
// side by side in one run:
//   - importing 24 photos of 24 megapixels as the application does (the
//     thumbnails on one thread, the slide pictures and blurred backgrounds on
//     another, both at once);
//   - export_bench's 1080p show (export_bench --photos N --size 3), run as a
//     child with and without --helpers;
//   - the 1080p clip show: export_bench's show of 4 photos with a 20 s 1080p
//     H.264 clip with sound between them (--clip 20), its clip read through
//     a stream helper or in process.
// The two ways take turns round by round, so that the machine's load falls
// on both alike; the best round of each counts. Prints both times and the
// ratio helpers / in process (target: at most 1.10; the clip show 1.05). The
// helpers are started before the first round, as the application starts
// them once and reuses them.
//
// Usage: decode_helper_bench [--rounds R] [--photos N] [--no-export] [--no-clip]
//   --rounds   rounds of each row (default 3)
//   --photos   photos of the export's show (default 12)
//   --no-export  the import row only
//   --no-clip  no clip show row
// The export row needs a display (e.g. under xvfb-run).

#include "platform/decode/InProcessDecoding.h"
#include "platform/decode/IsolatedDecoding.h"
#include "platform/image/ImageConstants.h"
#include "platform/image/PhotoImportImages.h"

#include "BenchPhoto.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <thread>

using namespace tessaly;

namespace {

constexpr int kImportPhotos = 24;
constexpr int kClipShowPhotos = 4;
constexpr int kClipSeconds = 20;

// Seconds to import every photo into dir, or -1 (the reason printed).
double importPhotos(const QStringList& photos, const QString& dir) {
  QElapsedTimer timer;
  timer.start();
  QString thumbError, error;
  std::thread thumbnails([&] {
    for (int i = 0; i < photos.size() && thumbError.isEmpty(); ++i)
      PhotoImportImages::writeThumbnail(photos[i], QString("%1/thumb_%2.jpg").arg(dir).arg(i), &thumbError);
  });
  for (int i = 0; i < photos.size() && error.isEmpty(); ++i)
    PhotoImportImages::writeSlidePictureAndBackground(photos[i], QString("%1/qmr_%2.jpg").arg(dir).arg(i),
                                                      QString("%1/qmr_bk_%2.jpg").arg(dir).arg(i),
                                                      image::kSlidePictureMaxSide, &error);
  thumbnails.join();
  if (!thumbError.isEmpty() || !error.isEmpty()) {
    std::fprintf(stderr, "import failed: %s\n", qPrintable(thumbError.isEmpty() ? error : thumbError));
    return -1;
  }
  return double(timer.nsecsElapsed()) / 1e9;
}

// The export's wall seconds as export_bench reports them, or -1.
double exportShow(int photos, bool helpers, int clipSeconds = 0) {
  QStringList args{"--photos", QString::number(photos), "--size", "3", "--export-only"};
  if (clipSeconds > 0) args << "--clip" << QString::number(clipSeconds);
  if (helpers) args << "--helpers";
  QProcess bench;
  bench.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  bench.start(QStringLiteral(EXPORT_BENCH), args);
  if (!bench.waitForFinished(-1) || bench.exitStatus() != QProcess::NormalExit || bench.exitCode() != 0) {
    std::fprintf(stderr, "export_bench %s failed\n", qPrintable(args.join(' ')));
    return -1;
  }
  const QString out = QString::fromUtf8(bench.readAllStandardOutput());
  const QRegularExpressionMatch m = QRegularExpression(R"(export: \d+ frames in ([0-9.]+) s)").match(out);
  return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

void report(const char* row, double inProcess, double helpers, double target = 1.10) {
  std::printf("%s: in process %.3f s, helpers %.3f s, ratio helpers / in process %.3f (target <= %.2f: %s)\n",
              row, inProcess, helpers, helpers / inProcess, target, helpers / inProcess <= target ? "met" : "MISSED");
  std::fflush(stdout);
}

// The best export time of each side over `rounds` rounds taken in turns.
bool bestExports(int rounds, int photos, int clipSeconds, double* inProcess, double* helpers) {
  *inProcess = *helpers = std::numeric_limits<double>::max();
  for (int r = 0; r < rounds; ++r) {
    const bool helpersFirst = r % 2 == 1;
    for (const bool viaHelpers : {helpersFirst, !helpersFirst}) {
      const double seconds = exportShow(photos, viaHelpers, clipSeconds);
      if (seconds < 0) return false;
      double& best = viaHelpers ? *helpers : *inProcess;
      best = std::min(best, seconds);
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Pictures and clips decode in this process (the application decodes them
  // in helper processes only).
  tessaly::installInProcessDecoding();
  QCoreApplication app(argc, argv);
  int rounds = 3, showPhotos = 12;
  bool exportRow = true, clipRow = true;
  for (int i = 1; i < argc; ++i) {
    const QByteArray a(argv[i]);
    if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    else if (a == "--photos" && i + 1 < argc) showPhotos = std::max(2, std::atoi(argv[++i]));
    else if (a == "--no-export") exportRow = false;
    else if (a == "--no-clip") clipRow = false;
    else {
      std::fprintf(stderr, "usage: decode_helper_bench [--rounds R] [--photos N] [--no-export] [--no-clip]\n");
      return 2;
    }
  }

  QTemporaryDir dir;
  const QString original = dir.filePath("photo_0.jpg");
  if (!bench::writePhoto24MP(original)) {
    std::fprintf(stderr, "cannot write the test photo\n");
    return 1;
  }
  QStringList photos{original};
  for (int i = 1; i < kImportPhotos; ++i) {
    photos << dir.filePath(QString("photo_%1.jpg").arg(i));
    if (!QFile::copy(original, photos.last())) return 1;
  }

  // One round: with the helpers, a fresh pool whose helpers are started by
  // an unmeasured import of two photos first, as the application's are
  // running before an import.
  const auto importRound = [&](bool helpers) {
    std::optional<IsolatedDecoding> isolated;
    if (helpers) {
      isolated.emplace();
      if (importPhotos(photos.mid(0, 2), dir.path()) < 0) return -1.0;
    }
    return importPhotos(photos, dir.path());
  };
  // An unmeasured round first: the files are cached.
  if (importRound(false) < 0) return 1;
  double bestHere = std::numeric_limits<double>::max(), bestHelpers = bestHere;
  for (int r = 0; r < rounds; ++r) {
    const bool helpersFirst = r % 2 == 0;
    for (const bool helpers : {helpersFirst, !helpersFirst}) {
      const double seconds = importRound(helpers);
      if (seconds < 0) return 1;
      double& best = helpers ? bestHelpers : bestHere;
      best = std::min(best, seconds);
    }
  }
  report("import of 24 photos of 24 megapixels (best round)", bestHere, bestHelpers);

  if (exportRow) {
    if (!bestExports(rounds, showPhotos, 0, &bestHere, &bestHelpers)) return 1;
    report(qPrintable(QString("export of the 1080p show of %1 photos (best round)").arg(showPhotos)), bestHere,
           bestHelpers);
  }
  if (clipRow) {
    if (!bestExports(rounds, kClipShowPhotos, kClipSeconds, &bestHere, &bestHelpers)) return 1;
    report(qPrintable(QString("export of the 1080p show of %1 photos and a %2 s 1080p clip with sound (best round)")
                          .arg(kClipShowPhotos)
                          .arg(kClipSeconds)),
           bestHere, bestHelpers, 1.05);
  }
  return 0;
}

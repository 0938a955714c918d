// Times the import of one 24-megapixel JPEG: its slide picture (1280 pixels,
// JPEG 0.98), its blurred background (640 pixels, blur 4, JPEG 0.9) and its
// timeline thumbnail (80 x 70 from at most 256 pixels, JPEG 1.0), against
// ImageMagick's convert making the same three files in the same run.
//
// Usage: image_import_bench [runs]   (default 5; the best run of each counts)
// Prints both times and, last, the ratio ours / convert (below 1: faster).
// Target: our three files in at most 0.5 s.

#include "platform/decode/InProcessDecoding.h"
#include "platform/image/ImageConstants.h"
#include "platform/image/PhotoImportImages.h"

#include "BenchPhoto.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <limits>

using namespace tessaly;

namespace {

double ours(const QString& src, const QString& dir) {
  QElapsedTimer t;
  t.start();
  QString error;
  if (!PhotoImportImages::writeThumbnail(src, dir + "/thumb.jpg", &error) ||
      !PhotoImportImages::writeSlidePictureAndBackground(src, dir + "/qmr.jpg", dir + "/qmr_bk.jpg",
                                                         image::kSlidePictureMaxSide, &error)) {
    std::fprintf(stderr, "import failed: %s\n", qPrintable(error));
    return -1;
  }
  return t.nsecsElapsed() / 1e9;
}

double imageMagick(const QString& src, const QString& dir) {
  const QList<QStringList> commands = {
      {src, "-auto-orient", "-resize", "1280x1280>", "-quality", "98", dir + "/im_qmr.jpg"},
      {src, "-auto-orient", "-resize", "640x640>", "-gaussian-blur", "0x4", "-quality", "90",
       dir + "/im_qmr_bk.jpg"},
      {src, "-auto-orient", "-thumbnail", "256x256>", "-gravity", "center", "-resize", "80x70^",
       "-extent", "80x70", "-quality", "100", dir + "/im_thumb.jpg"},
  };
  QElapsedTimer t;
  t.start();
  for (const QStringList& args : commands) {
    QProcess convert;
    convert.start("convert", args);
    if (!convert.waitForFinished(120000) || convert.exitStatus() != QProcess::NormalExit ||
        convert.exitCode() != 0) {
      std::fprintf(stderr, "convert failed: %s\n", convert.readAllStandardError().constData());
      return -1;
    }
  }
  return t.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  // Pictures and clips decode in this process (the application decodes them
  // in helper processes only).
  tessaly::installInProcessDecoding();
  QCoreApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  QTemporaryDir dir;
  const QString src = dir.filePath("photo.jpg");
  if (!bench::writePhoto24MP(src)) {
    std::fprintf(stderr, "cannot write the test photo\n");
    return 1;
  }
  double best = std::numeric_limits<double>::max(), bestIm = best;
  for (int i = 0; i < runs; ++i) {
    const double a = ours(src, dir.path());
    const double b = imageMagick(src, dir.path());
    if (a < 0 || b < 0) return 1;
    best = std::min(best, a);
    bestIm = std::min(bestIm, b);
  }
  std::printf("24-megapixel JPEG -> slide picture, blurred background, thumbnail (best of %d)\n", runs);
  std::printf("ours:    %.3f s (target <= 0.5 s: %s)\n", best, best <= 0.5 ? "met" : "MISSED");
  std::printf("convert: %.3f s\n", bestIm);
  std::printf("ratio ours/convert: %.3f\n", best / bestIm);
  return 0;
}

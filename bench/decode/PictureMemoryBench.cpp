// What a crafted picture costs the whole process tree, the application and
// every decode helper together, against a normal photo, one file and four at
// once: the memory target is at most 256 MiB more for the crafted files.
//
// The files, made here: a normal 24-megapixel photo (BenchPhoto), a crafted
// baseline JPEG of 11500 x 11500 pixels of one colour (2 MB; half a
// gigabyte of pixels at full size), one of 6928 x 6928, the most pixels a
// turn takes (image::kMaxEditPixelCount), and a progressive JPEG of
// 8000 x 8000 (64 megapixels: within the pixel checks, its turn past the
// turn's cap), whose reader holds every coefficient while it decodes, about
// 190 MiB whatever size is asked for: the large working set a file can need
// within every check. Each case runs in a
// fresh child process that decodes through the helpers (IsolatedDecoding)
// as the application does, the files' roads side by side on one thread
// each:
//   - the import: the thumbnail, the slide picture and the blurred
//     background;
//   - the show: the slide's finished picture, captioned and sepia-toned, as
//     the slide loader asks for it (2048 a side, texture pixels) and as the
//     still preview asks for it (1280);
// then, one file after another as the application's edit queue works, a
// quarter turn of the file at its full size (worked in a helper: the
// normal photo is turned; the crafted one is refused past the helper's
// bound).
// The child reports its own peak (VmHWM), the sum of its helpers' peaks
// (their VmHWM, read while they live, every 2 ms: an upper bound, as a
// helper ended by its bound is replaced by another, and the turns run one
// after another) and the peak of the tree's resident total sampled every
// 2 ms, the figure the target is about, and the most the helpers' shared
// memory budget counted them holding together (HelperMemoryBudget.h).
//
// The progressive files four at once run a second time with each helper
// bounded alone (no shared budget), as the helpers were before it.
//
// Usage: picture_memory_bench            (every case; release build)
//        picture_memory_bench --child normal|crafted|atcap|progressive COUNT DIR [alone]   (one case)

#include "model/ModelConstants.h"
#include "model/SlideItem.h"
#include "model/SlidePicture.h"
#include "platform/decode/IsolatedDecoding.h"
#include "platform/image/ImageConstants.h"
#include "platform/image/PhotoImportImages.h"
#include "platform/image/PictureDecodeRoute.h"
#include "platform/image/TexturePixels.h"

#include "BenchPhoto.h"
#include "ImageFixtures.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

using namespace tessaly;

namespace {

// A field of /proc/<pid>/status in MiB (VmRSS, VmHWM); 0 when gone.
double statusMiB(const QString& pid, const char* field) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return 0;
}

QString loadAverage() {
  QFile load(QStringLiteral("/proc/loadavg"));
  return load.open(QIODevice::ReadOnly) ? QString::fromLatin1(load.readAll()).section(' ', 0, 2) : QString("?");
}

// The roads one file takes in the application until it is shown; whether
// it was imported.
bool importAndShow(const QString& dir, const QString& name) {
  const QString path = dir + "/" + name;
  const ImageResult thumbnail = PhotoImportImages::makeThumbnail(path);
  const PhotoImportImages::LargePictures large =
      PhotoImportImages::makeSlidePictureAndBackground(path, image::kSlidePictureMaxSide);
  const bool imported = thumbnail.ok() && large.ok();
  if (!imported)
    std::fprintf(stderr, "  not imported: %s\n", qPrintable(thumbnail.ok() ? large.error : thumbnail.error));
  SlideItem stored;
  stored.setFileName(name);
  const std::shared_ptr<SlideItem> slide = stored.copyInFolder(dir);
  slide->setTextInfo({{model::kFontText, "A caption on the photo"}, {model::kFontSize, 120}});
  const QVariantMap theme{{model::kThemePhotoFilter, model::kFilterSepiaTone}};
  (void)TexturePixels::fromImage(SlidePicture::finishedPicture(*slide, theme, 0, image::kTextureMaxSide));
  (void)SlidePicture::finishedPicture(*slide, theme, 0, 1280);
  return imported;
}

int runChild(const QString& kind, int count, const QString& dir, bool alone) {
  DecodeHelperPool::Config config = DecodeHelperPool::defaultConfig();
  if (alone) config.memoryBudget = nullptr;
  IsolatedDecoding decoding(config);
  DecodeHelperPool& pool = decoding.pool();
  std::atomic<bool> done{false};
  double treePeak = 0;
  std::map<pid_t, double> helperPeaks;
  const QString self = QString::number(::getpid());
  // Sampling is the one way to see the tree's total at once: no event tells
  // of a peak.
  std::thread sampler([&] {
    while (!done.load()) {
      double total = statusMiB(self, "VmRSS:");
      for (pid_t pid : pool.helperProcessIds()) {
        const QString id = QString::number(pid);
        total += statusMiB(id, "VmRSS:");
        helperPeaks[pid] = std::max(helperPeaks[pid], statusMiB(id, "VmHWM:"));
      }
      treePeak = std::max(treePeak, total);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  std::vector<std::thread> roads;
  std::atomic<int> imported{0};
  for (int i = 0; i < count; ++i)
    roads.emplace_back([&, i] {
      if (importAndShow(dir, QString("%1%2.jpg").arg(kind).arg(i))) ++imported;
    });
  for (std::thread& road : roads) road.join();
  int turned = 0;
  QString refusal;
  for (int i = 0; i < count; ++i) {
    const EditedPicture edited =
        PictureDecodeRoute::editFile(QString("%1/%2%3.jpg").arg(dir, kind).arg(i), PictureEdit::quarterTurn());
    if (edited.ok() && edited.writeTo(QString("%1/turned-%2%3.jpg").arg(dir, kind).arg(i))) ++turned;
    else refusal = edited.error();
  }
  done.store(true);
  sampler.join();
  double helpers = 0;
  for (const auto& [pid, peak] : helperPeaks) helpers += peak;
  const double budget = pool.memoryBudget() ? double(pool.memoryBudget()->peakBytes()) / (1024 * 1024) : -1;
  std::printf("app=%.0f helpers=%.0f tree=%.0f helpercount=%zu turned=%d budget=%.0f started=%d imported=%d\n",
              statusMiB(self, "VmHWM:"), helpers, treePeak, helperPeaks.size(), turned, budget, pool.helpersStarted(),
              imported.load());
  if (!refusal.isEmpty()) std::fprintf(stderr, "  turn refused: %s\n", qPrintable(refusal));
  return 0;
}

struct Figures {
  double app = -1, helpers = -1, tree = -1;
  int turned = 0;
  double budget = -1;
  int started = 0;
  int imported = 0;
};

Figures runCase(const QString& kind, int count, const QString& dir, bool alone = false) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QStringList args{"--child", kind, QString::number(count), dir};
  if (alone) args << "alone";
  child.start(QCoreApplication::applicationFilePath(), args + QStringList{"-platform", "offscreen"});
  Figures f;
  if (!child.waitForFinished(-1) || child.exitCode() != 0) return f;
  const QRegularExpressionMatch m =
      QRegularExpression(
          R"(app=(\d+) helpers=(\d+) tree=(\d+) helpercount=\d+ turned=(\d+) budget=(-?\d+) started=(\d+) imported=(\d+))")
          .match(QString::fromUtf8(child.readAllStandardOutput()));
  if (!m.hasMatch()) return f;
  return {m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
          m.captured(4).toInt(),    m.captured(5).toDouble(), m.captured(6).toInt(), m.captured(7).toInt()};
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() >= 5 && args[1] == "--child")
    return runChild(args[2], args[3].toInt(), args[4], args.size() >= 6 && args[5] == "alone");

  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  std::printf("making the files...\n");
  if (!bench::writePhoto24MP(dir.filePath("normal0.jpg"))) return 1;
  const QByteArray crafted = test::flatJpeg(11500, 11500, QColor(90, 120, 60));
  const QByteArray atCap = test::flatJpeg(6928, 6928, QColor(90, 120, 60));
  const QByteArray progressive = [] {
    QImage picture(8000, 8000, QImage::Format_RGB32);
    picture.fill(QColor(90, 120, 60));
    return test::jpegOf(picture, true);
  }();
  for (int i = 0; i < 4; ++i) {
    if (i > 0 && !QFile::copy(dir.filePath("normal0.jpg"), dir.filePath(QString("normal%1.jpg").arg(i)))) return 1;
    for (const auto& [kind, bytes] :
         {std::pair{"crafted", crafted}, std::pair{"atcap", atCap}, std::pair{"progressive", progressive}}) {
      QFile file(dir.filePath(QString("%1%2.jpg").arg(kind).arg(i)));
      if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return 1;
    }
  }
  std::printf("normal photo %lld KB, crafted JPEG 11500 x 11500 %lld KB, 6928 x 6928 %lld KB, progressive "
              "8000 x 8000 %lld KB; load average %s\n",
              QFile(dir.filePath("normal0.jpg")).size() / 1024, qint64(crafted.size()) / 1024,
              qint64(atCap.size()) / 1024, qint64(progressive.size()) / 1024, qPrintable(loadAverage()));
  std::printf("%-12s %5s %8s %12s %9s %8s %6s %11s %8s\n", "file", "files", "app MiB", "helpers MiB", "tree MiB",
              "imported", "turned", "budget MiB", "started");
  bool within = true;
  for (int count : {1, 4}) {
    std::map<QString, Figures> row;
    for (const QString kind : {"normal", "crafted", "atcap", "progressive"}) {
      const Figures f = runCase(kind, count, dir.path());
      row[kind] = f;
      std::printf("%-12s %5d %8.0f %12.0f %9.0f %8d %6d %11.0f %8d\n", qPrintable(kind), count, f.app, f.helpers,
                  f.tree, f.imported, f.turned, f.budget, f.started);
    }
    for (const QString kind : {"crafted", "atcap", "progressive"}) {
      const double treeMore = row[kind].tree - row["normal"].tree;
      std::printf("  %s - normal, %d at once: tree %+.0f MiB (target: at most +256)\n", qPrintable(kind), count,
                  treeMore);
      within = within && treeMore <= 256 && row[kind].app >= 0 && row["normal"].app >= 0;
    }
  }
  const Figures alone = runCase("progressive", 4, dir.path(), true);
  std::printf("%-12s %5d %8.0f %12.0f %9.0f %8d %6d %11s %8d   (each helper bounded alone)\n", "progressive", 4,
              alone.app, alone.helpers, alone.tree, alone.imported, alone.turned, "-", alone.started);
  std::printf("load average at the end %s\n", qPrintable(loadAverage()));
  return within ? 0 : 2;
}

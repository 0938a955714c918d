// The clip reader's worst accepted clips against a plain 1080p clip: peak
// memory and time of opening, reading two frames and taking a still, each in
// a fresh child process. The clips are made by the ffmpeg tool from its own
// sources.
//
// Worst accepted: a QuickTime RLE clip (24-bit, no reduced decoding) whose
// two held pictures just fit the clip budget, and a 4:4:4 Motion JPEG clip at
// the picture cap, which is decoded at half size. Refused within the budget:
// a 4:4:4 10-bit H.264 clip of 4000 x 4000 declaring 16 reference pictures.
//
// Usage: bench_hostile_clip
// Prints per case: file size, peak MiB, seconds, and both as ratios to the
// plain clip.

#include "../ChildMeasure.h"

#include "platform/Task.h"
#include "platform/TemporaryDirectory.h"
#include "platform/media/ClipReader.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

using namespace tessaly;

namespace {

// The child: open, two frames, a still. Exit code 0 when all were read.
int readClip(const QString& path) {
  QString error;
  auto reader = ClipReader::open(path, &error);
  if (!reader) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 2;
  }
  ClipFrame frame;
  for (int i = 0; i < 2; ++i)
    if (!reader->readNextFrame(&frame)) return 3;
  return reader->imageAt(0.5).isNull() ? 4 : 0;
}

QString makeClip(const QString& name, const QString& input, const QStringList& codec) {
  const QString path = TemporaryDirectory() + "/" + name;
  const auto made = Task::run(Task::findExecutable("ffmpeg"),
                              QStringList{"-loglevel", "error", "-y", "-f", "lavfi", "-i", input} + codec +
                                  QStringList{path},
                              600000);
  if (!made.ok()) {
    std::fprintf(stderr, "cannot make %s: %s\n", qPrintable(name), made.standardError.constData());
    return {};
  }
  return path;
}

bench::ChildCost measure(const char* name, const QString& path, const bench::ChildCost* base) {
  const bench::ChildCost cost =
      bench::runChild(QCoreApplication::applicationFilePath(), {QStringLiteral("--read"), path});
  const bench::ChildCost& b = base ? *base : cost;
  std::printf("%-40s %12lld %10.1f %8.2f %10.2f %10.2f%s\n", name, static_cast<long long>(QFileInfo(path).size()),
              cost.peakMiB, cost.seconds, cost.peakMiB / b.peakMiB, cost.seconds / b.seconds,
              cost.exitCode == 0 ? "" : "  (refused)");
  std::fflush(stdout);
  return cost;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "--read") == 0) return readClip(QString::fromLocal8Bit(argv[2]));

  // 6680 x 6680 x 3 bytes, twice: just within the budget.
  const QString plain = makeClip("bench_plain_1080p.mp4", "testsrc2=size=1920x1080:rate=30:duration=2",
                                 {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"});
  const QString rle = makeClip("bench_worst_rle.mov", "testsrc2=size=6680x6680:rate=2:duration=1.5", {"-c:v", "qtrle"});
  const QString mjpeg = makeClip("bench_worst_mjpeg.avi", "testsrc2=size=12240x12240:rate=2:duration=1.5",
                                 {"-c:v", "mjpeg", "-pix_fmt", "yuvj444p", "-q:v", "5"});
  const QString refs = makeClip("bench_refs16_4000.mp4", "color=c=gray:size=4000x4000:rate=10:duration=2.5",
                                {"-c:v", "libx264", "-preset", "ultrafast", "-x264-params", "ref=16:keyint=100",
                                 "-pix_fmt", "yuv444p10le"});
  if (plain.isEmpty() || rle.isEmpty() || mjpeg.isEmpty() || refs.isEmpty()) return 1;
  bench::printCaseHeader();
  const bench::ChildCost base = measure("plain 1080p H.264", plain, nullptr);
  measure("QuickTime RLE 6680 x 6680 (budget)", rle, &base);
  measure("Motion JPEG 4:4:4 12240 x 12240 (cap)", mjpeg, &base);
  measure("H.264 4:4:4 10-bit 4000 x 4000, 16 refs", refs, &base);
  for (const QString& path : {plain, rle, mjpeg, refs}) QFile::remove(path);
  return 0;
}

// The application's memory after its roads: the whole application (its
// main window shown, pictures and sounds decoded in the helpers, as the
// program runs) makes a show of generated photos, then exports it as a
// movie N times and makes M disc images of it, one after another, each as
// the person's OK starts it, and prints the process's memory once the
// application is idle again after each run.
//
// Each line: resident size, its ratio to the resident size once the show
// was made, its anonymous part, the heap in use and the heap free in the
// allocator (mallinfo2, every arena; free pages given back to the system
// still count there), the allocator's arenas and the threads; then the
// resident size after this bench's own malloc_trim(0) and the time that
// trim took. What the trim gives back was freed heap the allocator kept;
// what stays is held. A road that keeps nothing levels off: its later runs
// add nothing. That trim also gives back, before the next run, what the
// application itself would have kept; with --no-trim the bench leaves the
// allocator alone (the last two columns then show "-"), so each line is
// what a person's session holds after the same runs.
//
// With --maps, the process's mappings (/proc/self/smaps) are copied into
// that folder at each line, as "<n>-<when>.smaps" (before the trim), so
// two of them show which mappings a run left bigger:
// bench/memory/smaps_diff.py A B.
//
// Usage: app_memory_bench [--photos P] [--exports N] [--images M] [--size 0|1|2|3] [--maps DIR] [--no-trim]
//                        [--idle S]
//   --photos  photos of the show (at least 3; default 3), 1280 x 853
//   --exports movie exports (default 5)
//   --images  disc images after them (default 3; needs ffmpeg, dvdauthor,
//             spumux, mkisofs and pngquant on PATH)
//   --size    the movie's size: 0 640x360, 1 960x540, 2 1280x720 (default), 3 1920x1080
//   --idle    seconds the application is left idle after a run before its line (default 1.5)
// Needs a display (e.g. under xvfb-run) and a D-Bus session.

#include "BenchShow.h"
#include "ScratchHome.h"

#include "app/AppDelegate.h"
#include "app/ApplicationMain.h"
#include "app/SlideshowMainObject.h"
#include "dvd/DVDAuthorObject.h"
#include "dvd/DVDMPEGIICreateObject.h"
#include "dvd/MyBurnObject.h"
#include "encode/EncoderController.h"
#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "platform/NotificationCenter.h"
#include "platform/burn/Burner.h"
#include "views/ViewsConstants.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>

using namespace tessaly;

namespace {

struct Options {
  int photos = 3;
  int exports = 5;
  int images = 3;
  int size = 2;
  QString maps;
  bool trim = true;
  double idle = 1.5;
};

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const bool more = i + 1 < argc;
    if (!std::strcmp(argv[i], "--photos") && more) o->photos = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--exports") && more) o->exports = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--images") && more) o->images = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--size") && more) o->size = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--maps") && more) o->maps = QString::fromLocal8Bit(argv[++i]);
    else if (!std::strcmp(argv[i], "--no-trim")) o->trim = false;
    else if (!std::strcmp(argv[i], "--idle") && more) o->idle = std::atof(argv[++i]);
    else return false;
  }
  return o->photos >= 3 && o->exports >= 0 && o->images >= 0 && o->size >= 0 && o->size <= 3 &&
         o->idle >= 0;
}

struct Memory {
  double rss = 0, anon = 0;  // MiB
  int threads = 0;
};

Memory processMemory() {
  Memory m;
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return m;
  for (const QByteArray& line : status.readAll().split('\n')) {
    const auto kib = [&line](int from) { return line.mid(from).trimmed().split(' ').value(0).toDouble() / 1024.0; };
    if (line.startsWith("VmRSS:")) m.rss = kib(6);
    else if (line.startsWith("RssAnon:")) m.anon = kib(8);
    else if (line.startsWith("Threads:")) m.threads = line.mid(8).trimmed().toInt();
  }
  return m;
}

// The allocator's arenas, counted in its own report.
int arenas() {
  char* text = nullptr;
  std::size_t length = 0;
  std::FILE* out = open_memstream(&text, &length);
  if (!out) return -1;
  malloc_info(0, out);
  std::fclose(out);
  int count = 0;
  for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at) ++count;
  std::free(text);
  return count;
}

void printHeader() {
  std::printf("%-16s %8s %6s %8s %9s %9s %8s %6s %7s | %12s %8s\n", "when idle after", "RSS MiB", "ratio", "anon",
              "heap used", "heap free", "mmapped", "arenas", "threads", "RSS trimmed", "trim ms");
}

// The resident size once the show is made: the baseline of the ratios.
double g_baseline = 0;
// Where the mappings are copied at each line ("" for nowhere), and how many were.
QString g_maps;
int g_mapsWritten = 0;
// Whether each line ends with this bench's own trim.
bool g_trim = true;
// How long the application is left idle before a line.
int g_idleMs = 1500;

void copyMappings(const QString& label) {
  if (g_maps.isEmpty()) return;
  QFile in("/proc/self/smaps");
  QString name = label;
  name.replace(QLatin1Char(' '), QLatin1Char('-'));
  QFile out(QString("%1/%2-%3.smaps").arg(g_maps).arg(++g_mapsWritten, 2, 10, QLatin1Char('0')).arg(name));
  if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) || out.write(in.readAll()) < 0)
    std::fprintf(stderr, "app_memory_bench: cannot copy the mappings to %s\n", qPrintable(out.fileName()));
}

void printLine(const QString& label) {
  copyMappings(label);
  const Memory before = processMemory();
  if (label == QLatin1String("show made")) g_baseline = before.rss;
  const struct mallinfo2 heap = mallinfo2();
  const int count = arenas();
  char trimmed[16] = "-", trimMs[16] = "-";
  if (g_trim) {
    QElapsedTimer trim;
    trim.start();
    malloc_trim(0);
    std::snprintf(trimMs, sizeof trimMs, "%.1f", double(trim.nsecsElapsed()) / 1e6);
    std::snprintf(trimmed, sizeof trimmed, "%.1f", processMemory().rss);
  }
  char ratio[16] = "-";
  if (g_baseline > 0) std::snprintf(ratio, sizeof ratio, "%.2f", before.rss / g_baseline);
  std::printf("%-16s %8.1f %6s %8.1f %9.1f %9.1f %8.1f %6d %7d | %12s %8s\n", qPrintable(label), before.rss,
              ratio, before.anon, double(heap.uordblks) / 1048576.0, double(heap.fordblks) / 1048576.0,
              double(heap.hblkhd) / 1048576.0, count, before.threads, trimmed, trimMs);
  std::fflush(stdout);
}

// Runs `step` once `ready` holds, looking every 50 ms (this bench drives
// the window from outside and has no event of its own to wait on); gives
// up after `minutes`.
void when(std::function<bool()> ready, std::function<void()> step, const char* what, int minutes = 10) {
  auto* timer = new QTimer(qApp);
  const QDeadlineTimer deadline{std::chrono::minutes(minutes)};
  QObject::connect(timer, &QTimer::timeout, [timer, ready, step, what, deadline] {
    if (ready()) {
      timer->stop();
      timer->deleteLater();
      step();
    } else if (deadline.hasExpired()) {
      std::fprintf(stderr, "app_memory_bench: gave up waiting for %s\n", what);
      timer->stop();
      timer->deleteLater();
      QApplication::exit(3);
    }
  });
  timer->start(50);
}

// Once the application has been idle for a moment (deferred deletions
// and the last posts of a run handled), prints its memory; then `next`.
void measureWhenIdle(const QString& label, std::function<void()> next) {
  QTimer::singleShot(g_idleMs, qApp, [label, next] {
    printLine(label);
    next();
  });
}

class Runs {
 public:
  Runs(AppDelegate& delegate, const Options& options, QString scratch)
      : delegate_(delegate), o_(options), scratch_(std::move(scratch)) {}

  void start() {
    SlideshowMainObject* controller = delegate_.mainObject();
    when([controller] { return controller->directorObject() != nullptr; },
         [this] { measureWhenIdle("start", [this] { makeShow(); }); }, "the preview");
  }

 private:
  SlideshowMainObject* controller() const { return delegate_.mainObject(); }

  void makeShow() {
    QList<QUrl> photos;
    for (int i = 0; i < o_.photos; ++i) {
      const QString path = QString("%1/photo%2.jpg").arg(scratch_).arg(i);
      if (!bench::generatedPhoto(i).save(path, "JPG", 90)) {
        std::fprintf(stderr, "app_memory_bench: cannot write %s\n", qPrintable(path));
        QApplication::exit(1);
        return;
      }
      photos << QUrl::fromLocalFile(path);
    }
    controller()->importPhotos(photos, true);
    when(
        [this] {
          auto project = SlideshowProject::currentProject();
          return project && project->slideshowArray().size() == o_.photos && !controller()->isImporting() &&
                 controller()->thumbnailWorkers().running() == 0;
        },
        [this] {
          auto project = SlideshowProject::currentProject();
          project->shareOptionsDict().insert(views::kShareVideoSize, o_.size);
          const QString output = scratch_ + "/output";
          QDir().mkpath(output);
          SlideshowProject::setStrOutputVideoPath(output);
          measureWhenIdle("show made", [this] { next(); });
        },
        "the show");
  }

  void next() {
    if (exported_ < o_.exports) return exportMovie();
    if (imaged_ < o_.images) return makeImage();
    QApplication::exit(0);
  }

  void exportMovie() {
    const int run = ++exported_;
    const int copiesBefore = moviesCopied;
    // As the movie settings' OK does: its modal progress window runs inside.
    QTimer::singleShot(0, qApp, [] {
      SlideshowProject::currentProject()->shareOptionsDict().insert(model::kShareServiceName,
                                                                   views::kServicePhotoLibrary);
      NotificationCenter::defaultCenter().post(views::kNotifyVideoInfoEditDone);
    });
    when([this, copiesBefore] {
           return moviesCopied > copiesBefore && !controller()->encoderController() &&
                  controller()->roadWorkers().running() == 0;
         },
         [this, run] { measureWhenIdle(QString("export %1").arg(run), [this] { next(); }); }, "the movie export");
  }

  void makeImage() {
    const int run = ++imaged_;
    const QString image = QString("%1/output/disc%2.iso").arg(scratch_).arg(run);
    controller()->burnSetupRunner = [image](QWidget*) { return BurnSetup{{}, false, image}; };
    QTimer::singleShot(0, qApp, [this] { controller()->BurnDVDButtonClicked(); });
    // The image's end is told in a message box, which the person closes.
    when([this] {
           if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->reject();
           const auto burn = controller()->myburnObj();
           const auto author = controller()->dvdAuthorObj();
           return burn && burn->ended() && !QApplication::activeModalWidget() &&
                  burn->waitUntilThreadsEnd(std::chrono::milliseconds(0)) &&
                  (!author || author->waitUntilThreadsEnd(std::chrono::milliseconds(0))) &&
                  controller()->roadWorkers().running() == 0 && !controller()->dvdMpegIICreateObject();
         },
         [this, run, image] {
           if (!QFile::exists(image)) {
             std::fprintf(stderr, "app_memory_bench: no disc image was made\n");
             QApplication::exit(1);
             return;
           }
           QFile::remove(image);
           measureWhenIdle(QString("disc image %1").arg(run), [this] { next(); });
         },
         "the disc image");
  }

 public:
  int moviesCopied = 0;

 private:
  AppDelegate& delegate_;
  const Options o_;
  const QString scratch_;
  int exported_ = 0;
  int imaged_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: app_memory_bench [--photos P] [--exports N] [--images M] [--size 0|1|2|3] [--maps DIR] "
                 "[--no-trim] [--idle S]\n");
    return 2;
  }
  g_maps = options.maps;
  g_trim = options.trim;
  g_idleMs = int(options.idle * 1000);
  if (!g_maps.isEmpty() && !QDir().mkpath(g_maps)) {
    std::fprintf(stderr, "app_memory_bench: cannot make %s\n", qPrintable(g_maps));
    return 2;
  }
  // Keep everything the application writes out of the user's own folders.
  QTemporaryDir home;
  bench::useScratchHome(home.path());
  const QString scratch = home.path() + "/scratch";
  QDir().mkpath(scratch);

  SlideshowMainObject::setAudioDevice(AudioOutput::Device::Null);
  std::unique_ptr<Runs> runs;
  auto& prompts = ShellPrompts::shared();
  prompts.alert = [](QWidget*, const QString& title, const QString& message) {
    std::fprintf(stderr, "app_memory_bench: unexpected message: %s %s\n", qPrintable(title), qPrintable(message));
    QApplication::exit(3);
  };
  // "The movie is made; show it?": no. This is the export's last step.
  prompts.confirm = [&runs](QWidget*, const QString&, const QString&, const QString&, const QString&) {
    if (runs) ++runs->moviesCopied;
    return false;
  };
  printHeader();
  int appArgc = 1;  // the options are not bundles to open
  const int status = applicationMain(appArgc, argv, [&](AppDelegate& delegate) {
    runs = std::make_unique<Runs>(delegate, options, scratch);
    runs->start();
  });
  return status;
}

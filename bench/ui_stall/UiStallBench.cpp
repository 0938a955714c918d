// How long the window stops answering on the roads that do slow work: each
// road is driven in the real application objects while a probe thread posts
// an event to the GUI thread every 2 ms and measures how late it is handled.
// Prints the longest stall of each road in milliseconds and as a ratio to
// one 60 Hz frame (16.7 ms); the goal is no stall above 50 ms.
//
// The preview roads play a show through the real preview (NSGLView) in a
// shown window, so whatever of a frame's drawing and swap reaches the GUI
// thread counts; they also print the share of the 30 frames a second due
// that reached the screen (distinct frames of the show swapped / frames
// due: a frame swapped again counts once).
//
// Usage (needs a display and a Secret Service, as the tests have):
//   xvfb-run dbus-run-session -- scripts/with-keyring ui_stall_bench [road ...]
// Roads: dvd-start, dvd-burn, keyring, clip-preview, background (a show
// over 4000 px slide backgrounds that lag behind the slides), show-default, show-maximised (photos with transitions), theme-4000 (the
// project's own 4000 px background), photo-24mp (a show starting at a
// 24-megapixel photo), clip-1080 (a 1080p clip between photos), clip-show
// (a 20 s 1080p H.264 clip with sound between photos, played whole through
// the decode helpers and in this process, rounds alternating, the best
// round of each side printed as two rows, each with the share of the clip's
// own pictures drawn, distinct, besides the show's frames).
// "--stacks" prints, for each stall past the goal, the GUI thread's stack
// sampled while the probe's event waited (what held the thread).
// The application's roads run in the whole main window (the delegate, its
// controller and preview), driven as a person's action reaches the code:
// add-clip (a 1080p clip added, until its slide is in with its pictures),
// open-clips (a bundle of five clips opened, until the preview shows its
// first slide), click-24mp (a click on a 6000 x 4000 photo's cell, until the
// preview shows it), choose-theme-4000 (a theme chosen whose background is
// 4000 px wide, then Play, until the preview draws over it),
// navigate-default and navigate-maximised (the preview's first / previous /
// next / last buttons pushing from slide to slide and bouncing at the ends,
// until each animation has ended on the slide's finished still), in the
// window at its default size and maximised; adjust-color-drag (Adjust
// Color's saturation slider dragged through 12 values on a 6000 x 4000
// photo's slide, until the preview shows the last value's sample) and
// rotate-24mp (that slide turned, until its three files are written and the
// preview shows its turned still). These two also print, as their baseline
// in the same run, what the same work costs when done on the calling
// thread: one slider step's sample, one turn. busy-helpers: every decode
// helper held by a slow file, then clicks on slides' cells, Next and Arrange
// Slides, until the helpers are free and every picture asked for is shown;
// busy-panzoom: the same with Edit > Pan and Zoom opened first, until the
// panel also draws the slide selected last; busy-sounds: the same helpers
// held, then the music options' Play, the DVD pane's menu song read and a
// new one chosen, until the song plays and the pane shows the new song.

#include "ScratchHome.h"

#include "app/AppConstants.h"
#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/MainWindowPopovers.h"
#include "app/StillFrames.h"
#include "app/SlideshowMainObject.h"
#include "dvd/DVDConstants.h"
#include "dvd/DVDMPEGIICreateObject.h"
#include "dvd/DVDMenuTemplateItem.h"
#include "dvd/MyBurnObject.h"
#include "gdata/oauth2/HFOAuth2Authentication.h"
#include "gdata/oauth2/HFOAuth2Constants.h"
#include "gdata/oauth2/HFOAuth2SignIn.h"
#include "gdata/oauth2/HFOAuth2WindowController.h"
#include "model/ModelConstants.h"
#include "model/MusicItem.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowProjectManager.h"
#include "model/SlideshowThemeManager.h"
#include "model/VideoSlideItem.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/Task.h"
#include "platform/UserDefaults.h"
#include "platform/decode/IsolatedDecoding.h"
#include "platform/decode/InProcessDecoding.h"
#include "platform/image/PictureDecodeRoute.h"
#include "platform/gl/GLContext.h"
#include "render/PBufferRenderer.h"
#include "render/GLHeaders.h"
#include "platform/gl/DisplayLink.h"
#include "render/NSGLView.h"
#include "render/PreviewMainObject.h"
#include "render/RenderHooks.h"
#include "render/ShaderPrograms.h"
#include "render/SlideshowDirector.h"
#include "render/StageBackground.h"
#include "sharing/FacebookUploaderObject.h"
#include "sharing/SharingConstants.h"
#include "sharing/YouTubeUploaderObject.h"
#include "views/ViewsConstants.h"
#include "views/dialogs/ArrangeOrderWndController.h"
#include "views/dialogs/DVDMenuViewController.h"
#include "views/dialogs/ImageBrowserObject.h"
#include "views/dialogs/ThumbnailBrowserView.h"
#include "views/dialogs/VideoPlaybackViewController.h"
#include "views/panels/BKMusicOptionsController.h"
#include "views/panels/ColorAdjustObject.h"
#include "views/panels/PanZoomObject.h"
#include "views/panels/SlideThemeViewController.h"

#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QMainWindow>
#include <QScreen>
#include <QSlider>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

using namespace tessaly;

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;
constexpr double kGoalMs = 50.0;

// The GUI thread's stack, taken by a signal the probe sends it while its
// event waits (`--stacks`): what holds the thread during a stall.
constexpr int kStackDepth = 48;
void* g_stackFrames[kStackDepth];
std::atomic<int> g_stackDepth{0};
std::atomic<bool> g_stackTaken{false};
const int kStackSignal = SIGRTMIN + 5;

void takeStack(int) {
  // backtrace() was called once before the handler was installed, so its
  // unwinder is loaded and it allocates nothing here.
  g_stackDepth.store(backtrace(g_stackFrames, kStackDepth));
  g_stackTaken.store(true);
}

// One address as "function (file:line)" or "library(symbol+offset)".
QString describeFrame(void* address, std::map<QString, QStringList>* resolved) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || !info.dli_fname) return QString::asprintf("%p", address);
  const QString module = QString::fromLocal8Bit(info.dli_fname);
  if (info.dli_sname) {
    int status = 0;
    char* plain = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    const QString name = status == 0 && plain ? QString::fromUtf8(plain) : QString::fromUtf8(info.dli_sname);
    std::free(plain);
    return QFileInfo(module).fileName() + ": " + name.left(160);
  }
  // Symbols the program keeps to itself: its debug line tables, through addr2line.
  const quintptr offset = reinterpret_cast<quintptr>(address) - reinterpret_cast<quintptr>(info.dli_fbase);
  const QString key = module + QString::asprintf("@%llx", static_cast<unsigned long long>(offset));
  auto found = resolved->find(key);
  if (found == resolved->end()) {
    const auto r = Task::run(Task::findExecutable("addr2line"),
                             {"-f", "-C", "-e", module, QString::asprintf("0x%llx", static_cast<unsigned long long>(offset))},
                             10000);
    found = resolved->emplace(key, QString::fromLocal8Bit(r.standardOutput).split('\n', Qt::SkipEmptyParts)).first;
  }
  const QStringList& lines = found->second;
  if (lines.size() >= 2) return lines.at(0).left(160) + " (" + QFileInfo(lines.at(1)).fileName() + ")";
  return QFileInfo(module).fileName() + "+" + QString::number(offset, 16);
}

// A thread's processor time and its time waiting for a processor, in ns
// (the kernel's schedstat), so a stall can be told apart as work done on the
// GUI thread, a processor it waited for, or a wait of its own.
struct ThreadTimes {
  qint64 runNs = 0;
  qint64 queuedNs = 0;
};

ThreadTimes threadTimes(pid_t tid) {
  ThreadTimes times;
  QFile file(QString("/proc/self/task/%1/schedstat").arg(tid));
  if (!file.open(QIODevice::ReadOnly)) return times;
  const QList<QByteArray> fields = file.readAll().simplified().split(' ');
  if (fields.size() >= 2) {
    times.runNs = fields.at(0).toLongLong();
    times.queuedNs = fields.at(1).toLongLong();
  }
  return times;
}

// Posts an event to the GUI thread every 2 ms (one at a time) and keeps the
// longest time one waited to be handled while a road was being measured.
// With `stacks`, each event that waits past 30 ms has the GUI thread's stack
// taken every 10 ms until it is handled; those of events handled past the
// goal are printed when the road's window closes.
class LatencyProbe {
 public:
  explicit LatencyProbe(bool stacks = false) : stacks_(stacks), gui_(pthread_self()), guiTid_(gettid()) {
    if (stacks_) {
      void* warm[2];
      backtrace(warm, 2);
      struct sigaction action {};
      action.sa_handler = takeStack;
      action.sa_flags = SA_RESTART;
      sigemptyset(&action.sa_mask);
      sigaction(kStackSignal, &action, nullptr);
    }
    thread_ = std::thread([this] { run(); });
  }
  ~LatencyProbe() {
    stop_ = true;
    thread_.join();
  }
  void begin() {
    settle();
    std::lock_guard lock(mutex_);
    longestNs_ = 0;
    measuring_ = true;
    windowStartNs_ = clock_.nsecsElapsed();
    stalls_.clear();
  }
  // Lets the loop handle the probe's waiting event, so the next one is
  // posted from now on (an event left waiting by the bench's own set-up
  // would otherwise hide a stall that follows).
  void settle() {
    const QDeadlineTimer limit(100);
    while (pending_.load() && !limit.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  // Setting-up work of the bench between measured steps: not counted.
  void pause() {
    std::lock_guard lock(mutex_);
    measuring_ = false;
  }
  void resume() {
    settle();
    std::lock_guard lock(mutex_);
    measuring_ = true;
    windowStartNs_ = clock_.nsecsElapsed();
  }
  double endMs() {
    // A road that held the thread to its very end left the probe's event
    // waiting: let it be handled (and counted) before the window closes.
    settle();
    std::vector<Stall> stalls;
    double longest = 0;
    {
      std::lock_guard lock(mutex_);
      measuring_ = false;
      longest = longestNs_ / 1e6;
      stalls.swap(stalls_);
    }
    printStalls(stalls);
    return longest;
  }

 private:
  using Stack = std::vector<void*>;
  struct Stall {
    double ms = 0;
    double runMs = 0;     // the GUI thread on a processor meanwhile
    double queuedMs = 0;  // the GUI thread ready but waiting for a processor
    std::vector<std::pair<double, Stack>> samples;  // waited so far, stack
  };

  void run() {
    qint64 lastSampleNs = 0;
    while (!stop_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (pending_.load()) {
        if (stacks_) {
          const qint64 now = clock_.nsecsElapsed();
          const qint64 waited = now - postedNs_.load();
          if (waited > 30'000'000 && now - lastSampleNs >= 10'000'000) {
            lastSampleNs = now;
            sampleGuiStack(waited);
          }
        }
        continue;  // the last one is still waiting
      }
      pending_ = true;
      const ThreadTimes before = stacks_ ? threadTimes(guiTid_) : ThreadTimes{};
      const qint64 posted = clock_.nsecsElapsed();
      postedNs_ = posted;
      QMetaObject::invokeMethod(
          qApp,
          [this, posted, before] {
            const qint64 late = clock_.nsecsElapsed() - posted;
            const ThreadTimes after = stacks_ ? threadTimes(guiTid_) : ThreadTimes{};
            {
              std::lock_guard lock(mutex_);
              // Only events posted while measuring count: one posted during
              // the bench's own set-up is not the road's stall.
              const bool counted = measuring_ && posted >= windowStartNs_;
              if (counted) longestNs_ = std::max(longestNs_, late);
              if (counted && late > kGoalMs * 1e6)
                stalls_.push_back({late / 1e6, (after.runNs - before.runNs) / 1e6,
                                   (after.queuedNs - before.queuedNs) / 1e6, std::move(samples_)});
              samples_.clear();
            }
            pending_ = false;
          },
          Qt::QueuedConnection);
    }
  }

  void sampleGuiStack(qint64 waitedNs) {
    g_stackTaken = false;
    if (pthread_kill(gui_, kStackSignal) != 0) return;
    const QDeadlineTimer limit(200);
    while (!g_stackTaken.load() && !limit.hasExpired()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    if (!g_stackTaken.load()) return;
    Stack stack(g_stackFrames, g_stackFrames + g_stackDepth.load());
    std::lock_guard lock(mutex_);
    samples_.emplace_back(waitedNs / 1e6, std::move(stack));
  }

  static void printStalls(const std::vector<Stall>& stalls) {
    std::map<QString, QStringList> resolved;
    for (const Stall& stall : stalls) {
      std::fprintf(stderr, "stall of %.1f ms: the GUI thread ran %.1f ms, waited %.1f ms for a processor; its stack:\n",
                   stall.ms, stall.runMs, stall.queuedMs);
      for (const auto& [waited, stack] : stall.samples) {
        std::fprintf(stderr, "  at %.1f ms:\n", waited);
        // The first two frames are the handler and the signal's return.
        for (size_t i = 2; i < stack.size(); ++i)
          std::fprintf(stderr, "    %s\n", qPrintable(describeFrame(stack[i], &resolved)));
      }
    }
  }

  struct Clock {
    Clock() { timer.start(); }
    qint64 nsecsElapsed() const { return timer.nsecsElapsed(); }
    QElapsedTimer timer;
  } clock_;
  const bool stacks_;
  const pthread_t gui_;
  const pid_t guiTid_;
  std::mutex mutex_;
  qint64 longestNs_ = 0;
  qint64 windowStartNs_ = 0;
  bool measuring_ = false;
  std::vector<std::pair<double, Stack>> samples_;  // of the event waiting now
  std::vector<Stall> stalls_;
  std::atomic<qint64> postedNs_{0};
  std::atomic<bool> pending_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Runs the event loop until `done` or the time is up.
bool spinUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Runs the event loop until everything queued to the GUI thread so far (the
// paints asked for among it) has been handled.
bool drainGuiQueue() {
  auto done = std::make_shared<bool>(false);
  QMetaObject::invokeMethod(qApp, [done] { *done = true; }, Qt::QueuedConnection);
  return spinUntil([done] { return *done; }, 30000);
}

QImage gradient(const QColor& a, const QColor& b, int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient g(0, 0, w, h);
  g.setColorAt(0, a);
  g.setColorAt(1, b);
  painter.fillRect(image.rect(), g);
  for (int i = 0; i < 40; ++i) painter.fillRect((i * 97) % w, (i * 61) % h, w / 12, h / 12, QColor::fromHsv(i * 9 % 360, 180, 220));
  return image;
}

bool runTool(const QString& name, const QStringList& args) {
  const auto r = Task::run(Task::findExecutable(name), args, 300000);
  if (!r.ok()) std::fprintf(stderr, "%s failed: %s\n", qPrintable(name), r.standardError.constData());
  return r.ok();
}

// A bundle project of `count` photos (1920 x 1080), the open project.
SlideshowProjectPtr makeShow(int count, bool backgrounds, int backgroundSide) {
  QString error;
  auto project = SlideshowProject::createNewBundleProject(QStringLiteral("Stall Bench %1").arg(QDateTime::currentMSecsSinceEpoch()), &error);
  if (!project) {
    std::fprintf(stderr, "no project: %s\n", qPrintable(error));
    return nullptr;
  }
  SlideshowProject::retainProject(project);
  const QString contents = project->strMacProjectBundleContentsPath();
  for (int i = 0; i < count; ++i) {
    const QString name = QString("qmr_%1.jpg").arg(i);
    gradient(QColor::fromHsv(i * 40 % 360, 200, 120), Qt::white, 1920, 1080).save(contents + "/" + name, "JPG", 92);
    auto slide = std::make_shared<SlideItem>();
    slide->setFileName(name);
    if (backgrounds) {
      const QString background = QString("qmr_bk_%1.jpg").arg(i);
      gradient(Qt::black, QColor::fromHsv(i * 40 % 360, 200, 200), backgroundSide, backgroundSide * 2 / 3)
          .save(contents + "/" + background, "JPG", 95);
      slide->setBackgroudImageFileName(background);
    }
    slide->setFSecPhotoDuration(0.5f);
    slide->setFSecTransitionDuration(0.25f);
    project->themeManger()->setSlideItemFromCurrentTheme(*slide);
    project->slideshowArray().append(slide);
  }
  return project;
}

std::vector<QString> g_alerts;

// ---- the roads: each returns false when it could not be driven ----

bool roadDvdStart(LatencyProbe& probe, double* stall) {
  auto project = makeShow(8, false, 0);
  if (!project) return false;
  installDVDMenuTemplateFactory();
  auto manager = SlideshowProjectManager::defaultSlideshowProjectManager();
  manager->setBUseDVDMenu(true);
  manager->setNCurrentDVDMenuSelected(1);
  manager->loadDVDMenuTemplate();
  manager->setDvdTitle("Bench");
  auto controller = SlideshowMainObject::create();
  g_alerts.clear();
  probe.begin();
  const bool started = controller->startDVDStreams();
  const bool reached = started && spinUntil([&] { return controller->dvdMpegIICreateObject() || !g_alerts.empty(); }, 300000);
  *stall = probe.endMs();
  if (!g_alerts.empty()) std::fprintf(stderr, "dvd-start: %s\n", qPrintable(g_alerts.front()));
  if (auto encoder = controller->dvdMpegIICreateObject()) {
    project->setBExportProgressCancelButtonClicked(true);
    spinUntil([&] { return encoder->runFinished(); }, 120000);
  }
  // The encoder holds its controller: without this the controller would
  // outlive the road and answer the next road's notifications (the
  // keyring road's sign-in would open its upload window and wait there).
  controller->setDvdMpegIICreateObject(nullptr);
  controller.reset();
  SlideshowProject::waitForPendingSaves();
  SlideshowProject::retainProject(nullptr);
  return reached;
}

bool roadDvdBurn(LatencyProbe& probe, const QString& scratch, double* stall) {
  // A small authored DVD-Video folder (mkisofs reads it for the size).
  const QString stream = scratch + "/burn.mpg";
  const QString folder = scratch + "/burn_dvd";
  if (!runTool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=720x480:rate=30000/1001:duration=20",
                          "-f", "lavfi", "-i", "sine=frequency=440:duration=20", "-target", "ntsc-dvd", stream}))
    return false;
  QDir(folder).removeRecursively();
  qputenv("VIDEO_FORMAT", "NTSC");
  if (!runTool("dvdauthor", {"-o", folder, "-t", stream}) || !runTool("dvdauthor", {"-o", folder, "-T"})) return false;
  auto burn = std::make_shared<MyBurnObject>();
  burn->setBurnObject({"stdio:" + scratch + "/disc.iso", false});
  burn->setStrInputDVDFolder(folder);
  burn->setStrDVDLabel(dvd::kDiscLabel);
  bool ended = false, ok = false;
  burn->setFinishedHandler([&](bool good, const QString& message) {
    ended = true;
    ok = good;
    if (!good) std::fprintf(stderr, "dvd-burn: %s\n", qPrintable(message));
  });
  probe.begin();
  burn->BurnDisc();
  spinUntil([&] { return ended; }, 300000);
  *stall = probe.endMs();
  return ended && ok;
}

bool roadKeyring(LatencyProbe& probe, double* stall) {
  auto project = SlideshowProject::mainProject();
  // A stored video-service token: the share click looks it up.
  auto stored = HFOAuth2Authentication::authenticationWithServiceProvider(
      kHFOAuth2ServiceProviderGoogle, QUrl("https://accounts.example.test/token"), QString(), "id", "secret");
  stored->setRefreshToken("bench-refresh-token");
  if (!HFOAuth2WindowController::saveAuthToKeychainForName(youtube::kKeychainItemName, stored)) {
    std::fprintf(stderr, "keyring: no Secret Service\n");
    return false;
  }
  YouTubeUploaderObject youtube;
  youtube.awakeFromNib();
  youtube.setAlertPresenter([](const UploadAlert& alert) { g_alerts.push_back(alert.title + ": " + alert.message); });
  youtube.setBrowserOpener([](const QUrl&) { return true; });
  FacebookUploaderObject facebook;
  facebook.awakeFromNib();
  facebook.setAlertPresenter([](const UploadAlert& alert) { g_alerts.push_back(alert.title + ": " + alert.message); });
  facebook.setBrowserOpener([](const QUrl&) { return true; });
  int signedIn = 0;
  auto& center = NotificationCenter::defaultCenter();
  ObserverGuard guard(center, center.addObserver(views::kNotifyUploadSigninSuccess, [&](const Notification&) { ++signedIn; }));
  const QString gate = HFOAuth2WindowController::prefsKeyForName(youtube::kKeychainItemName);
  probe.begin();
  bool reached = true;
  for (int round = 0; round < 5; ++round) {
    if (round > 0) {
      probe.pause();
      HFOAuth2WindowController::saveAuthToKeychainForName(youtube::kKeychainItemName, stored);
      QCoreApplication::processEvents();
      probe.resume();
    }
    const int before = signedIn;
    center.post(views::kNotifyShareOptionButtonClick, 1);  // the share click: stored tokens looked up
    reached = reached && spinUntil([&] { return signedIn > before; }, 30000);
    center.post(views::kNotifySignoutYoutube);   // sign-out: the item removed
    center.post(views::kNotifySignoutFacebook);
    // The social service's share click looks its cached token up, then opens its sign-in.
    center.post(views::kNotifyShareOptionButtonClick, 2);
    spinUntil([&] { return facebook.fb() && facebook.fb()->windowController(); }, 30000);
    if (facebook.fb() && facebook.fb()->windowController()) facebook.fb()->windowController()->cancelSigningIn();
    // The sign-out has reached the keyring before the next round stores again.
    spinUntil([&] { return !UserDefaults::standard().hasKey(gate); }, 30000);
  }
  *stall = probe.endMs();
  return reached;
}

// A 1080p clip of `seconds` written to `path`, with a tone as its sound
// when `sound`.
bool make1080pClip(const QString& path, int seconds, bool sound = false) {
  QStringList args{"-v", "error", "-y", "-f", "lavfi", "-i",
                   QString("testsrc2=size=1920x1080:rate=30:duration=%1").arg(seconds)};
  if (sound) args << "-f" << "lavfi" << "-i" << QString("sine=frequency=440:duration=%1").arg(seconds) << "-c:a" << "aac";
  args << "-c:v" << "libx264" << "-preset" << "veryfast" << "-pix_fmt" << "yuv420p" << path;
  return runTool("ffmpeg", args);
}

bool roadClipPreview(LatencyProbe& probe, const QString& scratch, double* stall) {
  const QString clip = scratch + "/clip1080.mp4";
  if (!make1080pClip(clip, 2)) return false;
  QString error;
  auto slide = VideoSlideItem::makeWithClip(clip, &error);
  if (!slide) {
    std::fprintf(stderr, "clip-preview: %s\n", qPrintable(error));
    return false;
  }
  // The preview's ticks: 30 frames a second of the show from a timer on the
  // GUI thread, the clip's frame 0 again every 1.5 s (a loop, a slide start).
  QElapsedTimer wall;
  wall.start();
  quint64 tick = 0;
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const quint64 frame = tick++ % 45;
    slide->loadFrameAtShowTime(frame, wall.nsecsElapsed() / 1e9, false);
  });
  probe.begin();
  timer.start(33);
  spinUntil([] { return false; }, 6000);
  timer.stop();
  *stall = probe.endMs();
  slide->resetVideoItem();
  return tick > 0;
}

// ---- the preview roads: a show played through the preview widget ----

// The controller as the preview sees it: plays while told to.
class BenchPreviewOwner : public PreviewMainObject {
 public:
  bool m_bPlaying() const override { return playing; }
  void setDirector(std::shared_ptr<SlideshowDirector> d) override { director = std::move(d); }
  void setOpengGLView(NSGLView*) override {}
  void setDisplayLink(DisplayLink*) override {}
  void clearOpenGLWindow() override {}
  void refreshUIForOpenProject() override {}
  bool playing = false;
  std::shared_ptr<SlideshowDirector> director;
};

struct ShowResult {
  double stall = 0;
  double drawnShare = 0;  // distinct frames swapped / frames due at 30 a second
  // Distinct pictures of the clip drawn / the clip's pictures (-1: no clip
  // counted): a preview that shows one picture of the clip again and again
  // draws every show frame but few of the clip's.
  double clipShare = -1;
  double drawMs = 0;      // one frame drawn and swapped by the view (finished), mean
  double frameMs = 0;     // the same with the events it raised handled
};

// The cost of one frame: the next 60 frames are drawn one by one, each
// drawn and swapped by the view, then finished (glFinish), and the events
// it raised handled, with a clock
// that moves one frame period per frame so the pacing never skips one.
void measureFrameCost(NSGLView* view, SlideshowDirector& director, ShowResult* result) {
  // From the show's start, with pacing that starts again at this clock.
  director.resetDirector();
  double now = 0;
  director.setClock([&now] { return now; });
  double draw = 0, total = 0;
  int frames = 0;
  QElapsedTimer limit;
  limit.start();
  while (frames < 60 && limit.elapsed() < 60000) {
    now += 1.0 / 30.0;  // one tick a frame period
    const quint64 before = director.nCurrentFrame();
    QElapsedTimer timer;
    timer.start();
    view->drawView();
    view->makeCurrent();
    glFinish();
    view->doneCurrent();
    const double drawn = timer.nsecsElapsed() / 1e6;
    // Whatever the frame asked of the window is handled now.
    QCoreApplication::processEvents();
    if (director.nCurrentFrame() != before + 1) {
      // Held (the slide is being loaded) or paced: nothing drawn this time.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    draw += drawn;
    total += timer.nsecsElapsed() / 1e6;
    ++frames;
  }
  director.setClock({});
  if (frames > 0) {
    result->drawMs = draw / frames;
    result->frameMs = total / frames;
  }
}

// Plays `slides` of the open project for `seconds` in a window of `size`
// (empty: the whole screen) holding the preview widget.
// With `clip`, also counts the distinct pictures of that clip slide drawn,
// against `clipPictures` (its pictures played whole).
bool playThroughView(LatencyProbe& probe, const QList<SlideItemPtr>& slides, QSize size, double seconds,
                     ShowResult* result, std::shared_ptr<VideoSlideItem> clip = nullptr, int clipPictures = 0) {
  BenchPreviewOwner owner;
  QMainWindow window;
  auto* view = new NSGLView(&window);
  view->setSlideshowMainObj(&owner);
  window.setCentralWidget(view);
  if (size.isEmpty())
    window.setGeometry(QGuiApplication::primaryScreen()->geometry());
  else
    window.resize(size);
  window.show();
  if (!spinUntil([&] { return owner.director != nullptr && view->isVisible(); }, 30000)) {
    std::fprintf(stderr, "preview: the view never prepared its context\n");
    return false;
  }
  // Distinct frames of the show that reached the screen: the still the view
  // draws when it is first shown is swapped too (before the show's first
  // frame), and a frame of the show swapped again (the pacing stepped back
  // to it) or drawn faster than its time counts once. A lap of the
  // repeating show counts its frames again. Counted on the drawing thread,
  // where the swap follows the frame drawn (the director's counter names
  // the next one).
  std::atomic<int> swapped{0};
  std::mutex countMutex;  // the frame cost's swaps come on the GUI thread
  quint64 highest = 0;
  bool anyPlayed = false;
  // The clip's pictures drawn: the number of the picture its texture holds
  // at each swap changes with every new picture drawn (numbers only grow).
  std::atomic<int> clipDrawn{0};
  std::atomic<bool> countingClip{true};
  quint64 clipPicture = 0;
  QObject::connect(
      view, &NSGLView::frameSwapped, view,
      [&] {
        if (view->shows() != NSGLView::Shows::PlayedFrame || !owner.director) return;
        std::lock_guard lock(countMutex);
        if (clip && countingClip.load()) {
          const quint64 picture = clip->videoTextureGeneration();
          if (picture != 0 && picture != clipPicture) {
            clipPicture = picture;
            ++clipDrawn;
          }
        }
        const quint64 next = owner.director->nCurrentFrame();
        if (next == 0) return;
        const quint64 frame = next - 1;
        const bool newLap = anyPlayed && frame < highest && highest - frame > owner.director->nTotalFrames() / 2;
        if (anyPlayed && frame <= highest && !newLap) return;
        anyPlayed = true;
        highest = frame;
        ++swapped;
      },
      Qt::DirectConnection);
  auto project = SlideshowProject::mainProject();
  project->setBPlayLoop(true);
  owner.director->SlideshowThemeChanged(project->themeManger()->currentThemeDict());
  probe.begin();
  owner.playing = true;
  owner.director->setSlideshowArray(slides);
  // Frames count from the first one drawn (the first slide's pictures are
  // being loaded until then).
  spinUntil([&] { return swapped.load() > 0; }, 30000);
  const int first = swapped.load();
  QElapsedTimer wall;
  wall.start();
  spinUntil([] { return false; }, static_cast<int>(seconds * 1000));
  const double elapsed = wall.nsecsElapsed() / 1e9;
  const int drawn = swapped.load() - first;
  countingClip.store(false);
  result->stall = probe.endMs();
  result->drawnShare = drawn / (elapsed * 30.0);
  if (clip && clipPictures > 0) result->clipShare = clipDrawn.load() / static_cast<double>(clipPictures);
  view->displayLink()->stop();
  measureFrameCost(view, *owner.director, result);
  owner.playing = false;
  owner.director->stop();
  return drawn > 0;
}

bool roadShow(LatencyProbe& probe, QSize size, ShowResult* result) {
  auto project = makeShow(8, true, 1920);
  if (!project) return false;
  project->themeManger()->setCurrentThemeID(0);  // each slide's blurred picture behind it
  for (const SlideItemPtr& slide : project->slideshowArray()) {
    slide->setFSecPhotoDuration(1.0f);
    slide->setFSecTransitionDuration(1.0f);
    slide->setTransitionInfo({{"category", "Blend"}, {"index", 1}});
  }
  const bool ok = playThroughView(probe, project->slideshowArray(), size, 8.0, result);
  SlideshowProject::waitForPendingSaves();
  SlideshowProject::retainProject(nullptr);
  return ok;
}

// Large blurred backgrounds (4000 px), so the background loader lags
// behind slides of half a second, played through the preview.
bool roadBackground(LatencyProbe& probe, ShowResult* result) {
  auto project = makeShow(6, true, 4000);
  if (!project) return false;
  project->themeManger()->setCurrentThemeID(0);
  const bool ok = playThroughView(probe, project->slideshowArray(), QSize(1280, 800), 8.0, result);
  SlideshowProject::waitForPendingSaves();
  SlideshowProject::retainProject(nullptr);
  return ok;
}

bool roadPhoto24mp(LatencyProbe& probe, ShowResult* result) {
  auto project = makeShow(3, false, 0);
  if (!project) return false;
  // The show starts at a 6000 x 4000 photo (as after a click on its cell).
  const QString name = "qmr_24mp.jpg";
  gradient(Qt::darkGreen, Qt::white, 6000, 4000).save(project->strMacProjectBundleContentsPath() + "/" + name, "JPG", 92);
  project->slideshowArray().first()->setFileName(name);
  const bool ok = playThroughView(probe, project->slideshowArray(), QSize(1280, 800), 4.0, result);
  SlideshowProject::waitForPendingSaves();
  SlideshowProject::retainProject(nullptr);
  return ok;
}

bool roadTheme4000(LatencyProbe& probe, const QString& scratch, ShowResult* result) {
  auto project = makeShow(4, false, 0);
  if (!project) return false;
  const QString own = scratch + "/own4000.jpg";
  gradient(Qt::darkBlue, Qt::yellow, 4000, 2666).save(own, "JPG", 92);
  project->setStrThemeBackground(own);
  const bool ok = playThroughView(probe, project->slideshowArray(), QSize(1280, 800), 4.0, result);
  project->setStrThemeBackground({});
  SlideshowProject::waitForPendingSaves();
  SlideshowProject::retainProject(nullptr);
  return ok;
}

bool roadClip1080(LatencyProbe& probe, const QString& scratch, ShowResult* result) {
  const QString clip = scratch + "/clip1080v.mp4";
  if (!make1080pClip(clip, 4)) return false;
  auto project = makeShow(2, false, 0);
  if (!project) return false;
  QString error;
  auto slide = VideoSlideItem::makeWithClip(clip, &error);
  if (!slide) {
    std::fprintf(stderr, "clip-1080: %s\n", qPrintable(error));
    return false;
  }
  project->slideshowArray().insert(1, slide);
  // Played from the clip's slide.
  QList<SlideItemPtr> slides = project->slideshowArray();
  const bool ok = playThroughView(probe, slides, QSize(1280, 800), 5.0, result);
  slide->resetVideoItem();
  SlideshowProject::waitForPendingSaves();
  SlideshowProject::retainProject(nullptr);
  return ok;
}

constexpr int kClipShowSeconds = 20;
constexpr int kClipShowRate = 30;  // make1080pClip's pictures a second

// The clip show: two photos with a 20 s 1080p H.264 clip with sound between
// them, played through the preview for as long as the show lasts. With
// `helpers` the clip's checks, stills and frames come from the decode
// helpers (made for the round, as the application makes them at start);
// otherwise they are decoded in this process.
bool roadClipShowOnce(LatencyProbe& probe, const QString& clip, bool helpers, ShowResult* result) {
  std::optional<IsolatedDecoding> isolated;
  if (helpers) isolated.emplace();
  auto project = makeShow(2, false, 0);
  if (!project) return false;
  QString error;
  auto slide = VideoSlideItem::makeWithClip(clip, &error);
  if (!slide) {
    std::fprintf(stderr, "clip-show: %s\n", qPrintable(error));
    return false;
  }
  project->slideshowArray().insert(1, slide);
  const double seconds = project->slideshowTotalDuration();
  const bool ok = playThroughView(probe, project->slideshowArray(), QSize(1280, 800), seconds, result, slide,
                                  kClipShowSeconds * kClipShowRate);
  slide->resetVideoItem();
  SlideshowProject::waitForPendingSaves();
  SlideshowProject::retainProject(nullptr);
  return ok;
}

// The clip show through the helpers and in process, `rounds` of each taken
// in turns so the machine's load falls on both alike. Each side keeps its
// best figures over its rounds: the highest share of frames drawn, the
// shortest longest stall, the cheapest frame.
bool roadClipShow(LatencyProbe& probe, const QString& scratch, int rounds, ShowResult* viaHelpers,
                  ShowResult* inProcess) {
  const QString clip = scratch + "/clipshow1080.mp4";
  if (!QFileInfo::exists(clip) && !make1080pClip(clip, kClipShowSeconds, true)) return false;
  bool firstHelpers = true, firstHere = true;
  for (int r = 0; r < rounds; ++r) {
    const bool helpersFirst = r % 2 == 0;
    for (const bool helpers : {helpersFirst, !helpersFirst}) {
      ShowResult round;
      if (!roadClipShowOnce(probe, clip, helpers, &round)) return false;
      std::printf("%-17s round %d: longest stall %.1f ms, frames drawn %.2f, clip pictures drawn %.2f\n",
                  helpers ? "clip-show helpers" : "clip-show here", r + 1, round.stall, round.drawnShare,
                  round.clipShare);
      std::fflush(stdout);
      ShowResult& best = helpers ? *viaHelpers : *inProcess;
      bool& first = helpers ? firstHelpers : firstHere;
      if (first) {
        best = round;
        first = false;
        continue;
      }
      best.drawnShare = std::max(best.drawnShare, round.drawnShare);
      best.clipShare = std::max(best.clipShare, round.clipShare);
      best.stall = std::min(best.stall, round.stall);
      best.drawMs = std::min(best.drawMs, round.drawMs);
      best.frameMs = std::min(best.frameMs, round.frameMs);
    }
  }
  return true;
}

// ---- the application's roads: the whole window, driven as a person's
// actions reach the code ----

// The application as its start-up makes it: the delegate with its window
// shown, the launch finished and the preview's director ready. The end runs
// the quit's order (the controller's threads, the open project, the window).
class ShownApplication {
 public:
  bool start(bool maximised = false) {
    delegate_ = std::make_unique<AppDelegate>();
    delegate_->awakeFromNib();
    if (maximised) {
      delegate_->window()->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
      delegate_->window()->showMaximized();
    } else {
      delegate_->window()->show();
    }
    if (!spinUntil([&] { return controller()->directorObject() != nullptr; }, 60000)) {
      std::fprintf(stderr, "application: the preview never prepared its context\n");
      return false;
    }
    QObject::connect(delegate_.get(), &AppDelegate::projectOpened, [this](const QString&, bool ok) {
      ++opened_;
      openedOk_ = ok;
    });
    delegate_->applicationDidFinishLaunching();
    // The last project reopens at launch (on a worker, a placeholder open
    // meanwhile): the roads start from it.
    if (!spinUntil([this] { return !delegate_->isReopeningLastProject(); }, 120000)) {
      std::fprintf(stderr, "application: the last project never reopened\n");
      return false;
    }
    // Frames are swapped on the preview's drawing thread; the count is kept
    // on the GUI thread, where the controller's state may be read.
    QObject::connect(controller()->opengGLView(), &NSGLView::frameSwapped, delegate_.get(), [this] {
      ++swapped_;
      // The still is finished before the paint that draws it is asked for.
      swappedStill_ = controller()->stillIsFinished() ? controller()->stillSlide() : nullptr;
    });
    opened_ = 0;
    return true;
  }
  ~ShownApplication() {
    if (!delegate_) return;
    delegate_->applicationWillTerminate();
    delegate_->closeOpenProjectAtExit();
    delegate_.reset();
    // The next road's application starts as a new process would: no open
    // project (the exit leaves an empty one in its place).
    SlideshowProject::retainProject(nullptr);
    QCoreApplication::processEvents();
  }
  AppDelegate& delegate() { return *delegate_; }
  SlideshowMainObject* controller() { return delegate_->mainObject(); }
  int swapped() const { return swapped_; }
  // Opens a bundle through the Open command, its panel answering `path`.
  void openBundle(const QString& path) {
    opened_ = 0;
    auto& prompt = AppDelegate::projectBundlePrompt();
    const auto panel = prompt;
    prompt = [path](QWidget*, const QString&) { return path; };
    delegate_->openProjectFile();
    prompt = panel;
  }
  bool opened() const { return opened_ > 0 && openedOk_; }
  bool openEnded() const { return opened_ > 0; }
  // The preview shows the slide's finished still: a frame holding it
  // reached the screen.
  bool showsStillOf(const SlideItemPtr& slide) const { return slide && swappedStill_ == slide; }

 private:
  std::unique_ptr<AppDelegate> delegate_;
  int swapped_ = 0;
  SlideItemPtr swappedStill_;
  int opened_ = 0;
  bool openedOk_ = false;
};

// A new bundle project of that kind, not the open project.
SlideshowProjectPtr newBundle(const QString& kind) {
  QString error;
  auto project = SlideshowProject::createNewBundleProject(
      QStringLiteral("Stall %1 %2").arg(kind).arg(QDateTime::currentMSecsSinceEpoch()), &error);
  if (!project) std::fprintf(stderr, "no bundle: %s\n", qPrintable(error));
  return project;
}

// The bundle's path once its project is saved; "" when it could not be.
QString savedBundle(SlideshowProject& project) {
  QString error;
  if (project.saveProjectToFile(&error)) return project.strMacProjectBundleFullPath();
  std::fprintf(stderr, "bundle not saved: %s\n", qPrintable(error));
  return {};
}

// A saved bundle, not the open project, of `count` 1920 x 1080 photos with
// their thumbnails (and blurred backgrounds, a quarter of the photo's size,
// when asked); photo `large` (if any) is 6000 x 4000.
QString writePhotoBundle(int count, int large, bool backgrounds = false) {
  auto project = newBundle("Photos");
  if (!project) return {};
  const QString contents = project->strMacProjectBundleContentsPath();
  for (int i = 0; i < count; ++i) {
    const QSize size = i == large ? QSize(6000, 4000) : QSize(1920, 1080);
    const QImage photo = gradient(QColor::fromHsv(i * 50 % 360, 200, 120), Qt::white, size.width(), size.height());
    const QString name = QString("qmr_%1.jpg").arg(i);
    const QString thumb = QString("thumb_%1.jpg").arg(i);
    photo.save(contents + "/" + name, "JPG", 92);
    photo.scaled(80, 70, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(contents + "/" + thumb, "JPG", 90);
    auto slide = std::make_shared<SlideItem>();
    slide->setFileName(contents + "/" + name);
    slide->setStrThumbFileName(contents + "/" + thumb);
    if (backgrounds) {
      const QString background = contents + QString("/bk_%1.jpg").arg(i);
      photo.scaled(size / 4, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(background, "JPG", 90);
      slide->setBackgroudImageFileName(background);
    }
    project->themeManger()->setSlideItemFromCurrentTheme(*slide);
    project->slideshowArray().append(slide);
  }
  return savedBundle(*project);
}

// A saved bundle, not the open project, of `count` copies of a 1080p clip
// with sound, each prepared as an added clip is (its still pictures written).
QString writeClipBundle(const QString& scratch, int count) {
  const QString clip = scratch + "/bundled1080.mp4";
  if (!make1080pClip(clip, 3, true)) return {};
  auto project = newBundle("Clips");
  if (!project) return {};
  QString error;
  const QString contents = project->strMacProjectBundleContentsPath();
  for (int i = 0; i < count; ++i) {
    const QString copy = project->createVideoFilePathInProjectFromSource(scratch + QString("/clip_%1.mp4").arg(i));
    if (!QFile::copy(clip, copy)) return {};
    auto item = VideoSlideItem::makeWithClipAndPictures(copy, contents, &error);
    if (!item) {
      std::fprintf(stderr, "clip bundle: %s\n", qPrintable(error));
      return {};
    }
    item->resetVideoItem();
    project->themeManger()->setSlideItemFromCurrentTheme(*item);
    project->slideshowArray().append(item);
  }
  return savedBundle(*project);
}

// Opens `bundle` in the shown application (not measured) and waits until the
// preview shows its first slide.
bool openAndShowFirst(ShownApplication& shown, const QString& bundle) {
  shown.openBundle(bundle);
  if (!spinUntil([&] { return shown.openEnded(); }, 120000) || !shown.opened()) {
    std::fprintf(stderr, "application: %s did not open\n", qPrintable(bundle));
    return false;
  }
  const SlideItemPtr first = SlideshowProject::mainProject()->slideshowArray().value(0);
  return spinUntil([&] { return shown.showsStillOf(first); }, 60000);
}

// A 1080p clip added through the menu's "Add Video Clip..." (its open panel
// answers the clip): copied, prepared on its worker under the copy's
// progress window and inserted, until its slide is in the project with its
// pictures.
bool roadAddClip(LatencyProbe& probe, const QString& scratch, double* stall) {
  const QString clip = scratch + "/added1080.mp4";
  if (!make1080pClip(clip, 4, true)) return false;
  ShownApplication shown;
  if (!shown.start()) return false;
  auto project = SlideshowProject::mainProject();
  const auto added = [&] {
    for (const SlideItemPtr& slide : project->slideshowArray()) {
      if (slide->itemType() == SlideItem::kItemTypeVideo && slide->iSItemReady() &&
          QFileInfo::exists(slide->strThumbFileName()) && QFileInfo::exists(slide->backgroudImageFileName()))
        return true;
    }
    return false;
  };
  const auto panel = ShellPrompts::shared().openFiles;
  ShellPrompts::shared().openFiles = [&clip](QWidget*, const QString&, const QStringList&, bool, const QString&) {
    return QStringList{clip};
  };
  g_alerts.clear();
  probe.begin();
  shown.controller()->AddVideoItem_1();
  bool reached = spinUntil([&] { return !g_alerts.empty() || (!shown.controller()->isAddingClips() && added()); }, 300000);
  // The paints the insertion asked for (the timeline's new cell) are handled too.
  reached = reached && drainGuiQueue();
  *stall = probe.endMs();
  ShellPrompts::shared().openFiles = panel;
  if (!g_alerts.empty()) std::fprintf(stderr, "add-clip: %s\n", qPrintable(g_alerts.front()));
  return reached && g_alerts.empty();
}

// A bundle of five clips opened through the Open command (read and its clips
// prepared on a worker under the open's progress window), until it is the
// open project and the preview shows its first slide.
bool roadOpenClips(LatencyProbe& probe, const QString& scratch, double* stall) {
  const QString bundle = writeClipBundle(scratch, 5);
  if (bundle.isEmpty()) return false;
  ShownApplication shown;
  if (!shown.start()) return false;
  g_alerts.clear();
  probe.begin();
  const bool reached = openAndShowFirst(shown, bundle);
  *stall = probe.endMs();
  if (!g_alerts.empty()) std::fprintf(stderr, "open-clips: %s\n", qPrintable(g_alerts.front()));
  return reached && g_alerts.empty();
}

// A click on the cell of a 6000 x 4000 photo in the timeline (the cell's
// notification: selection, then the still loader), until the preview shows
// that photo.
bool roadClick24mp(LatencyProbe& probe, double* stall) {
  const QString bundle = writePhotoBundle(4, 2);
  if (bundle.isEmpty()) return false;
  ShownApplication shown;
  if (!shown.start() || !openAndShowFirst(shown, bundle)) return false;
  const SlideItemPtr large = SlideshowProject::mainProject()->slideshowArray().value(2);
  probe.begin();
  NotificationCenter::defaultCenter().post(views::kNotifyTimelineCellClicked, 2);
  const bool reached = spinUntil([&] { return shown.showsStillOf(large); }, 60000);
  *stall = probe.endMs();
  return reached;
}

// A double click in the theme pop-over's list on a theme whose fixed
// background picture is 4000 px wide (the bench's resources hold such a
// cloth picture), then the Play button, until the preview draws over that
// picture.
bool roadChooseTheme4000(LatencyProbe& probe, double* stall) {
  const QImageReader cloth(Bundle::main().pathForResource("bk_cloth", "jpg", "backgrounds"));
  if (cloth.size().width() != 4000) {
    std::fprintf(stderr, "choose-theme-4000: the cloth background is not the bench's own\n");
    return false;
  }
  const QString bundle = writePhotoBundle(4, -1);
  if (bundle.isEmpty()) return false;
  ShownApplication shown;
  if (!shown.start() || !openAndShowFirst(shown, bundle)) return false;
  const QList<QVariantMap>& themes = SlideshowProject::mainProject()->themeManger()->themeArray();
  const auto row = std::find_if(themes.begin(), themes.end(), [](const QVariantMap& theme) {
    return theme.value(model::kThemeBackgroundID).toInt() == StageBackground::kCloth;
  }) - themes.begin();
  SlideshowMainObject* controller = shown.controller();
  controller->themeButtonClicked();
  SlideThemeViewController* picker = nullptr;
  spinUntil(
      [&] {
        picker = qobject_cast<SlideThemeViewController*>(controller->popovers().viewController(MainWindowPopovers::Theme));
        return picker && picker->isVisible();
      },
      30000);
  if (!picker || row >= themes.size() || !controller->outlets().playButton) {
    std::fprintf(stderr, "choose-theme-4000: no theme pop-over, no cloth theme in it, or no Play button\n");
    return false;
  }
  std::shared_ptr<SlideshowDirector> director = controller->directorObject();
  int loaded = -1;
  probe.begin();
  picker->listViewRowDoubleClicked(picker->listView(), static_cast<quint64>(row));
  controller->outlets().playButton->click();
  const bool reached = spinUntil(
      [&] {
        if (loaded < 0 && director->backgroundRender().holdsFixedPicture()) loaded = shown.swapped();
        return loaded >= 0 && shown.swapped() > loaded + 1;
      },
      60000);
  *stall = probe.endMs();
  controller->stop();
  return reached;
}

// The preview's navigation buttons, as their notification reaches the
// controller: Next three times (pushes) and once more on the last slide (the
// bounce), First (a push back over three slides), Previous on the first (the
// bounce); each until its animation has ended and the preview shows the
// selected slide's finished still.
bool roadNavigate(LatencyProbe& probe, bool maximised, double* stall) {
  const QString bundle = writePhotoBundle(4, -1);
  if (bundle.isEmpty()) return false;
  ShownApplication shown;
  if (!shown.start(maximised) || !openAndShowFirst(shown, bundle)) return false;
  SlideshowMainObject* controller = shown.controller();
  NSGLView* view = controller->opengGLView();
  const QList<SlideItemPtr> slides = SlideshowProject::mainProject()->slideshowArray();
  const char* presses[] = {app::kButtonNext, app::kButtonNext, app::kButtonNext,
                           app::kButtonNext, app::kButtonFirst, app::kButtonPrevious};
  bool reached = true;
  probe.begin();
  for (const char* button : presses) {
    NotificationCenter::defaultCenter().post(app::kNotifyFullScreenOperBtnClicked, {},
                                             {{app::kButtonKey, QString::fromLatin1(button)}});
    const SlideItemPtr selected = slides.value(controller->nCurrentSlideshowItemIndex());
    reached = spinUntil(
        [&] {
          return !view->isAnimating() && view->shows() == NSGLView::Shows::Still && shown.showsStillOf(selected);
        },
        60000);
    if (!reached) {
      std::fprintf(stderr, "navigate: \"%s\" never ended on its slide's still\n", button);
      break;
    }
  }
  *stall = probe.endMs();
  return reached;
}

// Edit > Adjust Color on a 6000 x 4000 photo's slide: the saturation slider
// moved to 12 values, one every frame as a drag moves it, until the preview
// shows the sample of the last. *baselineMs: one sample made on this thread
// (the picture decoded, recoloured and fitted into the preview).
bool roadAdjustColorDrag(LatencyProbe& probe, double* stall, double* baselineMs) {
  const QString bundle = writePhotoBundle(2, 0);
  if (bundle.isEmpty()) return false;
  ShownApplication shown;
  if (!shown.start() || !openAndShowFirst(shown, bundle)) return false;
  SlideshowMainObject* controller = shown.controller();
  auto* window = qobject_cast<MainWindow*>(shown.delegate().window());
  ColorAdjustWindowController* colours = window ? window->colorAdjustObj()->colorWndController() : nullptr;
  if (!colours) return false;
  const SlideItemPtr large = SlideshowProject::mainProject()->slideshowArray().value(0);
  QElapsedTimer timer;
  timer.start();
  const QImage sample = large->adjustColor({{model::kAdjustSaturation, 0.5}});
  const QImage frame = composeStillFrame(controller->opengGLView()->size() * controller->opengGLView()->devicePixelRatio(), sample);
  *baselineMs = timer.nsecsElapsed() / 1e6;
  if (frame.isNull()) return false;
  NotificationCenter::defaultCenter().post(views::kNotifyToolboxButtonClicked, QString::fromLatin1(views::kToolColorAdjust));
  drainGuiQueue();
  probe.begin();
  for (int i = 1; i <= 12; ++i) {
    colours->slider1()->setValue(100 - i * 8);
    spinUntil([] { return false; }, 16);
  }
  bool reached = spinUntil([&] { return controller->colorSampleShown() == controller->colorSamplesAsked(); }, 60000);
  reached = reached && drainGuiQueue();
  *stall = probe.endMs();
  colours->close();
  return reached && g_alerts.empty();
}

// Edit > Rotate on a 6000 x 4000 photo's slide, until its picture,
// thumbnail and background are written turned and the preview shows its
// turned still. *baselineMs: the same turn of a copy of its files on this
// thread.
bool roadRotate24mp(LatencyProbe& probe, double* stall, double* baselineMs) {
  const QString bundle = writePhotoBundle(2, 0, true);
  if (bundle.isEmpty()) return false;
  ShownApplication shown;
  if (!shown.start() || !openAndShowFirst(shown, bundle)) return false;
  SlideshowMainObject* controller = shown.controller();
  const SlideItemPtr large = SlideshowProject::mainProject()->slideshowArray().value(0);
  auto copy = std::make_shared<SlideItem>();
  // The slide's file names are kept relative to its bundle: the copies are made there.
  const QString contents = SlideshowProject::mainProject()->strMacProjectBundleContentsPath();
  const QString names[] = {contents + "/turn.jpg", contents + "/turn_th.jpg", contents + "/turn_bk.jpg"};
  for (const QString& name : names) QFile::remove(name);
  if (!QFile::copy(large->fileName(), names[0]) || !QFile::copy(large->strThumbFileName(), names[1]) ||
      !QFile::copy(large->backgroudImageFileName(), names[2])) {
    std::fprintf(stderr, "rotate-24mp: the slide's files could not be copied (%s)\n",
                 qPrintable(large->backgroudImageFileName()));
    return false;
  }
  copy->setFileName(names[0]);
  copy->setStrThumbFileName(names[1]);
  copy->setBackgroudImageFileName(names[2]);
  QElapsedTimer timer;
  timer.start();
  QString error;
  if (!copy->rotateSlideItem(-90, &error)) {
    std::fprintf(stderr, "rotate-24mp: %s\n", qPrintable(error));
    return false;
  }
  *baselineMs = timer.nsecsElapsed() / 1e6;
  g_alerts.clear();
  probe.begin();
  controller->rotateImageButtonClicked();
  bool reached = spinUntil([&] { return !controller->isEditingPictures(); }, 120000);
  const int swappedAtEnd = shown.swapped();
  reached = reached && spinUntil(
                           [&] {
                             return controller->stillIsFinished() && shown.swapped() > swappedAtEnd &&
                                    shown.showsStillOf(large);
                           },
                           60000);
  *stall = probe.endMs();
  const bool turned = QImageReader(large->fileName()).size() == QSize(4000, 6000);
  if (!g_alerts.empty()) std::fprintf(stderr, "rotate-24mp: %s\n", qPrintable(g_alerts.front()));
  return reached && turned && g_alerts.empty();
}

// Every decode helper busy on a slow file (the helper's "stall" test fault:
// each waits on its file's gate until the bench opens it), as during a large
// import. The gates are opened as soon as the road says the window has made
// its asks (asked()), or after 5 s should the window be held in them, which
// the stall measured then shows.
class HeldHelpers {
 public:
  // False when a gate could not be made or opened.
  bool hold(const QString& scratch) {
    DecodeHelperPool::Config config = DecodeHelperPool::defaultConfig();
    config.bounds.seconds = 600;  // the gates end the stalls, not the watchdog
    config.executable = QStringLiteral(TESSALY_DECODE_HELPER_FAULTS);  // the tests' helper, with its faults
    config.extraEnvironment << "TESSALY_DECODE_HELPER_FAULT=stall:slow";
    isolated_.emplace(config);
    // As many slow files as there are helpers, each read on a thread of its
    // own, as an import's stages and loaders would.
    for (int i = 0; i < config.helpers; ++i) {
      slow_.push_back(scratch + QString("/slow_%1.jpg").arg(i));
      gradient(Qt::gray, Qt::white, 640, 480).save(slow_.back(), "JPG", 90);
      const QByteArray gate = QFile::encodeName(slow_.back() + ".gate");
      ::unlink(gate.constData());
      if (::mkfifo(gate.constData(), 0600) != 0) return false;
      readers_.emplace_back([path = slow_.back()] { PictureDecodeRoute::decodeFile(path, {}); });
    }
    // Each open returns once its helper waits on the gate: all are held.
    for (const QString& path : slow_)
      gates_.push_back(::open(QFile::encodeName(path + ".gate").constData(), O_WRONLY | O_CLOEXEC));
    releaser_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      releaseWanted_.wait_for(lock, std::chrono::seconds(5), [this] { return asked_; });
      for (const int gate : gates_)
        if (gate >= 0) ::close(gate);
    });
    return std::all_of(gates_.begin(), gates_.end(), [](int gate) { return gate >= 0; });
  }
  void asked() {
    {
      std::lock_guard lock(mutex_);
      asked_ = true;
    }
    releaseWanted_.notify_all();
  }
  ~HeldHelpers() {
    asked();
    if (releaser_.joinable()) releaser_.join();
    for (std::thread& reader : readers_) reader.join();
    isolated_.reset();
  }

 private:
  std::optional<IsolatedDecoding> isolated_;
  std::vector<QString> slow_;
  std::vector<std::thread> readers_;
  std::vector<int> gates_;
  std::mutex mutex_;
  std::condition_variable releaseWanted_;
  bool asked_ = false;
  std::thread releaser_;
};

// Every helper held (HeldHelpers), then a person's clicks on four slides'
// cells, the Next button (a push) and Arrange Slides. Each ask of the
// window's thread for a picture returns at once; the road ends when the
// helpers are free again and the arrange window and the preview show every
// picture asked for. With `panZoom` the pan-and-zoom panel is opened first:
// the preview then waits for the panel's picture of each slide.
bool roadBusyHelpers(LatencyProbe& probe, const QString& scratch, double* stall, bool panZoom = false) {
  const QString bundle = writePhotoBundle(8, -1);
  if (bundle.isEmpty()) return false;
  ShownApplication shown;
  if (!shown.start() || !openAndShowFirst(shown, bundle)) return false;
  SlideshowMainObject* controller = shown.controller();
  HeldHelpers held;
  if (!held.hold(scratch)) return false;
  const QList<SlideItemPtr> slides = SlideshowProject::mainProject()->slideshowArray();
  probe.begin();
  if (panZoom) controller->menuItemPanZoomClicked();
  for (const int cell : {3, 5, 2, 6}) {
    NotificationCenter::defaultCenter().post(views::kNotifyTimelineCellClicked, cell);
    spinUntil([] { return false; }, 100);
  }
  NotificationCenter::defaultCenter().post(app::kNotifyFullScreenOperBtnClicked, {},
                                           {{app::kButtonKey, QString::fromLatin1(app::kButtonNext)}});
  spinUntil([] { return false; }, 100);
  controller->ArrangeSlideOrder();
  auto* arrange = shown.delegate().window()->findChild<ArrangeOrderWndController*>();
  spinUntil([] { return false; }, 200);
  held.asked();
  const SlideItemPtr selected = slides.value(controller->nCurrentSlideshowItemIndex());
  const auto everyPicture = [&] {
    if (!arrange) return false;
    for (int row = 0; row < arrange->imageBrowser()->count(); ++row)
      if (!arrange->imageBrowser()->showsPictureAt(row)) return false;
    return arrange->imageBrowser()->count() == slides.size();
  };
  const auto drawn = [&] {
    if (!panZoom) return shown.showsStillOf(selected);
    return controller->panelPictureOf() && controller->panelPictureOf() == controller->panZoomTempItem() &&
           !controller->panelPicture().isNull();
  };
  const bool reached = spinUntil([&] { return everyPicture() && drawn(); }, 120000);
  *stall = probe.endMs();
  if (arrange) arrange->close();
  if (panZoom && controller->outlets().panZoomObj) controller->outlets().panZoomObj->panzoomPanel()->hide();
  return reached && selected == slides.value(7);
}

// A 44.1 kHz stereo WAV of a tone, `seconds` long.
bool writeSong(const QString& path, int seconds) {
  return runTool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                            QString("sine=frequency=440:duration=%1").arg(seconds), "-ac", "2", "-ar", "44100", path});
}

// Every helper held (HeldHelpers), then the music options' Play on a song of
// the project and the DVD pane shown again (its menu song read) and a new
// menu song chosen. Each returns at once; the road ends when the helpers are
// free again, the song plays and the pane shows the chosen song.
bool roadBusySounds(LatencyProbe& probe, const QString& scratch, double* stall) {
  const QString bundle = writePhotoBundle(4, -1);
  if (bundle.isEmpty()) return false;
  ShownApplication shown;
  if (!shown.start() || !openAndShowFirst(shown, bundle)) return false;
  auto project = SlideshowProject::mainProject();
  const QString contents = project->strMacProjectBundleContentsPath();
  const QString chosen = scratch + "/chosen song.wav";
  if (!writeSong(contents + "/show song.wav", 20) || !writeSong(contents + "/menu song.wav", 20) ||
      !writeSong(chosen, 20))
    return false;
  auto song = std::make_shared<MusicItem>();
  // As an imported song is: its length read then.
  song->setDictFileMediaItem(
      {{model::kMusicPureFileName, "show song.wav"}, {model::kMusicTitle, "Show song"}, {model::kMusicDuration, 20.0}});
  project->musicArray() = {song};
  const auto settings = SlideshowProjectManager::defaultSlideshowProjectManager();
  settings->setDvdBackgroundMusicPath(contents + "/menu song.wav");
  auto* window = qobject_cast<MainWindow*>(shown.delegate().window());
  DVDMenuViewController* pane = window ? window->imageBrowser()->dvdMenuViewController() : nullptr;
  if (!pane) return false;
  BKMusicOptionsController options(shown.delegate().window(), AudioOutput::Device::Null);
  options.selectRow(0);
  HeldHelpers held;
  if (!held.hold(scratch)) return false;
  probe.begin();
  options.buttonPlay()->click();
  spinUntil([] { return false; }, 100);
  pane->loadDVDMmenu();
  spinUntil([] { return false; }, 100);
  pane->AddDVDMenuBackgroundMusic({chosen});
  spinUntil([] { return false; }, 200);
  held.asked();
  const bool reached = spinUntil(
      [&] {
        return options.isPlaying() && !pane->isReadingSong() &&
               settings->dvdBackgroundMusicPath().startsWith(contents + "/chosen song");
      },
      120000);
  *stall = probe.endMs();
  options.stop();
  return reached && g_alerts.empty();
}

// Points the resources at `folder`: links to every resource but the cloth
// background, which is drawn there 4000 px wide. The bench runs from the
// build tree, so its resources are $TESSALY_RESOURCES or the source tree's.
bool useResourcesWithLargeCloth(const QString& folder) {
  const QString real = qEnvironmentVariable("TESSALY_RESOURCES", QStringLiteral(TESSALY_RESOURCES_DIR));
  QDirIterator it(real, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    const QString relative = QDir(real).relativeFilePath(file);
    if (relative == "backgrounds/bk_cloth.jpg") continue;
    QDir().mkpath(QFileInfo(folder + "/" + relative).path());
    if (!QFile::link(file, folder + "/" + relative)) return false;
  }
  QDir().mkpath(folder + "/backgrounds");
  if (!gradient(Qt::darkRed, Qt::cyan, 4000, 2250).save(folder + "/backgrounds/bk_cloth.jpg", "JPG", 92)) return false;
  qputenv("TESSALY_RESOURCES", folder.toLocal8Bit());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Pictures and clips decode in this process (the application decodes them
  // in helper processes only).
  tessaly::installInProcessDecoding();
  QTemporaryDir home;
  tessaly::bench::useScratchHome(home.path());
  QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // The main window's clip player needs its media back-end chosen first.
  VideoPlaybackViewController::chooseMediaBackend();
  QApplication app(argc, argv);
  ShellPrompts::shared().alert = [](QWidget*, const QString& title, const QString& message) {
    g_alerts.push_back(title + ": " + message);
  };
  QStringList roads = app.arguments().mid(1);
  // "--stacks": the GUI thread's stack during each stall past the goal.
  const bool stacks = roads.removeAll("--stacks") > 0;
  // "--rounds R": the rounds of each side of the clip show (default 3).
  int clipShowRounds = 3;
  if (const int at = roads.indexOf("--rounds"); at >= 0 && at + 1 < roads.size()) {
    clipShowRounds = std::max(1, roads.at(at + 1).toInt());
    roads.remove(at, 2);
  }
  if (roads.isEmpty())
    roads = {"dvd-start", "dvd-burn", "keyring", "clip-preview", "background",
             "show-default", "show-maximised", "theme-4000", "photo-24mp", "clip-1080", "clip-show",
             "add-clip", "open-clips", "click-24mp", "choose-theme-4000", "navigate-default",
             "navigate-maximised", "adjust-color-drag", "rotate-24mp", "busy-helpers", "busy-panzoom",
             "busy-sounds"};
  // The theme road's cloth background, 4000 px wide, in a copy of the
  // resources (links to the rest); read from there before any resource is.
  if (roads.contains("choose-theme-4000") && !useResourcesWithLargeCloth(home.path() + "/resources")) return 1;
  const QString scratch = home.path() + "/scratch";
  QDir().mkpath(scratch);

  LatencyProbe probe(stacks);
  // The probe's own floor: an idle event loop.
  probe.begin();
  spinUntil([] { return false; }, 1000);
  const double idle = probe.endMs();

  std::printf("%-17s %16s %18s %6s %14s\n", "road", "longest stall ms", "ratio to 16.7 ms", "goal", "frames drawn");
  std::printf("%-17s %16.1f %18.2f %6s\n", "(idle loop)", idle, idle / kFrameMs, idle <= kGoalMs ? "ok" : "over");
  int failures = 0;
  const auto printShow = [](const char* name, const ShowResult& show, bool driven) {
    char share[32] = "";
    std::snprintf(share, sizeof share, "%.2f (%s)", show.drawnShare, show.drawnShare >= 0.95 ? "ok" : "under");
    std::printf("%-17s %16.1f %18.2f %6s %14s%s\n", name, show.stall, show.stall / kFrameMs,
                show.stall <= kGoalMs ? "ok" : "over", share, driven ? "" : "  (road not completed)");
    std::printf("%-17s one frame: %.1f ms drawn and swapped, %.1f ms with its events (%.2f of 16.7 ms)\n", "",
                show.drawMs, show.frameMs, show.frameMs / kFrameMs);
    if (show.clipShare >= 0)
      std::printf("%-17s clip pictures drawn (distinct): %.2f (%s)\n", "", show.clipShare,
                  show.clipShare >= 0.95 ? "ok" : "under");
    std::fflush(stdout);
  };
  for (const QString& road : roads) {
    if (road == "clip-show") {
      ShowResult viaHelpers, inProcess;
      const bool driven = roadClipShow(probe, scratch, clipShowRounds, &viaHelpers, &inProcess);
      if (!driven) ++failures;
      printShow("clip-show helpers", viaHelpers, driven);
      printShow("clip-show here", inProcess, driven);
      continue;
    }
    double stall = 0;
    double baseline = -1;
    bool driven = false;
    ShowResult show;
    show.drawnShare = -1;
    if (road == "dvd-start") driven = roadDvdStart(probe, &stall);
    else if (road == "dvd-burn") driven = roadDvdBurn(probe, scratch, &stall);
    else if (road == "keyring") driven = roadKeyring(probe, &stall);
    else if (road == "clip-preview") driven = roadClipPreview(probe, scratch, &stall);
    else if (road == "background") driven = roadBackground(probe, &show);
    else if (road == "show-default") driven = roadShow(probe, QSize(1280, 800), &show);
    else if (road == "show-maximised") driven = roadShow(probe, QSize(), &show);
    else if (road == "theme-4000") driven = roadTheme4000(probe, scratch, &show);
    else if (road == "photo-24mp") driven = roadPhoto24mp(probe, &show);
    else if (road == "clip-1080") driven = roadClip1080(probe, scratch, &show);
    else if (road == "add-clip") driven = roadAddClip(probe, scratch, &stall);
    else if (road == "open-clips") driven = roadOpenClips(probe, scratch, &stall);
    else if (road == "click-24mp") driven = roadClick24mp(probe, &stall);
    else if (road == "choose-theme-4000") driven = roadChooseTheme4000(probe, &stall);
    else if (road == "navigate-default") driven = roadNavigate(probe, false, &stall);
    else if (road == "navigate-maximised") driven = roadNavigate(probe, true, &stall);
    else if (road == "adjust-color-drag") driven = roadAdjustColorDrag(probe, &stall, &baseline);
    else if (road == "rotate-24mp") driven = roadRotate24mp(probe, &stall, &baseline);
    else if (road == "busy-helpers") driven = roadBusyHelpers(probe, scratch, &stall);
    else if (road == "busy-panzoom") driven = roadBusyHelpers(probe, scratch, &stall, true);
    else if (road == "busy-sounds") driven = roadBusySounds(probe, scratch, &stall);
    else {
      std::fprintf(stderr, "unknown road %s\n", qPrintable(road));
      return 2;
    }
    if (!driven) ++failures;
    if (show.drawnShare >= 0) stall = show.stall;
    char share[32] = "";
    if (show.drawnShare >= 0) std::snprintf(share, sizeof share, "%.2f (%s)", show.drawnShare, show.drawnShare >= 0.95 ? "ok" : "under");
    std::printf("%-17s %16.1f %18.2f %6s %14s%s\n", qPrintable(road), stall, stall / kFrameMs, stall <= kGoalMs ? "ok" : "over",
                share, driven ? "" : "  (road not completed)");
    if (baseline >= 0)
      std::printf("%-17s the same work on the GUI thread: %.1f ms (%.1f times the stall)\n", "", baseline,
                  stall > 0 ? baseline / stall : 0.0);
    if (show.drawnShare >= 0)
      std::printf("%-17s one frame: %.1f ms drawn and swapped, %.1f ms with its events (%.2f of 16.7 ms)\n", "",
                  show.drawMs, show.frameMs, show.frameMs / kFrameMs);
    std::fflush(stdout);
  }
  return failures == 0 ? 0 : 1;
}

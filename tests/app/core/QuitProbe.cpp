// The whole application, driven as a person would, then ended. Run by
// QuitTest in a process of its own, whose exit status is the result: the
// end of the program (the application object going, then the program's
// static objects) must not crash. Scripts:
//   play          a clip is added, its cell clicked, the show played until
//                 the clip has been drawn, stopped, and the main window closed;
//   clip-window   the application quits while a clip being added is made
//                 ready under its progress window, a second clip waiting: the
//                 quit goes through, no message comes up, and the clips leave
//                 nothing in the project's videos folder;
//   open-window   the application quits while a project is being opened
//                 under its progress window: the quit goes through;
//   startup-window (after open-window, in its home) the application quits
//                 while the last project, reopened at start, is being opened
//                 under its progress window: the quit goes through and the
//                 project's bundle is left as it was.
// In the three last, the worker is held until the quit has begun.
// The runs, each on a show of three slides:
//   export-quit   the application quits while a movie is being exported
//                 under its progress window;
//   export-close  the main window is closed (its close box, File > Quit and
//                 Ctrl+Q do this) while a movie is being exported;
//   dvd-streams   the main window is closed while a disc image run makes
//                 its streams (as the tool starts);
//   dvd-author    the same while the run authors the DVD folder.
// Each must end the program, cancel the run as its Cancel does (no movie or
// image, no work file in the private temporary folder or the project, the
// project as it was) and leave none of the run's threads running.
//   songs-quit    the application quits as a long song is being copied in,
//                 a first one in the show (its waveform row decoding): no
//                 copy of the second stays in the project, and no song
//                 import, thumbnail or waveform thread runs at the end.
//   songs-copied-quit the same, but the second song's import has ended and
//                 handed its song to the main thread, unseen yet, as the
//                 quit comes: the song does not join the project the person
//                 left, and its copy goes.
//   photos-quit   the main window is closed as photos are imported: the
//                 first photo's slide is listed (its pictures not written
//                 yet) and the step that lists the second is queued for the
//                 main thread, unseen yet: no slide is listed after the quit
//                 is decided, and the bundle keeps no file of a slide the
//                 saved project does not hold (every slide it holds has its
//                 files).
// The last waits, each on a thread held as a disk that stops answering
// would hold it (its first picture decode waits, never let go): the
// program must end all the same, by the quit's one deadline, with the
// project saved (its title changed just before the quit) and nothing freed
// under the held thread:
//   edit-stalled  a slide's turn is held on the picture-edits worker: the
//                 slide's three files are as they were;
//   thumbnails-stalled the timeline thumbnails' thread is held reading a
//                 cell's thumbnail;
//   menu-slides-stalled a disc image run's menu-slides worker is held making a
//                 menu slide's pictures: the run leaves none of its files;
//   import-stalled a second photo's import is held writing its slide's
//                 pictures: the saved project holds the first slide alone,
//                 its files as they were, and no file of the second stays;
//   song-import-stalled a song's import is held reading its tags: no copy of
//                 it stays in the project;
//   waveform-stalled a song's waveform row is held opening the song;
//   decode-helper-stalled the timeline thumbnails' read is held inside the
//                 decode helpers' pool, which the program's end then ends;
//   cell-pictures-stalled the timeline's drawing asks its cell pictures'
//                 queue for the slide's thumbnail again (the file written
//                 anew, same bytes), and that read is held inside the pool;
//   pool-task-stalled a playing clip's reader is held in a decode: its join,
//                 handed to the shared pool, is what the program's end
//                 waits for (after the checks below, so the thread is not
//                 said to be left there).
// A held thread let go by its hang guard ends the probe at once with
// status 9: the quit waited for it.
//   picture-reads (run by PictureReadsTest with the picture-read recorder
//                 leading Qt's plugin path) first decodes four pictures of
//                 its own outside the resources (a JPEG, a PNG, the same PNG
//                 without a suffix, a BMP) as a check that the recorder sees
//                 them, writes "--- roads ---" to the recorder's log, then
//                 imports two photos and a clip, plays the show, saves and
//                 opens the project again (its timeline drawn, thumbnails
//                 answered) and exports a movie, quitting as it is written.
//
// Usage: app_quit_probe <clip> <folder for two photos> [script]. Exit status 0
// when the application ended cleanly, 3 when the script could not get as far
// as the quit (or the quit did not end the application), 4 when the clip's
// files stayed, 5 when the reopened project's bundle changed, 6 when a run
// left a file or a thread, 7 when a song's copy or a project worker stayed,
// 8 when a photo's slide joined after the quit or a slide's file stayed
// without its slide, 9 when a held thread held the quit, was not left
// running, or the saved project or the slide's files were not as they
// should be.

#include "app/AppDelegate.h"
#include "app/ApplicationMain.h"
#include "app/ProjectOpenProgressWindow.h"
#include "app/SlideshowMainObject.h"
#include "dvd/DVDAuthorObject.h"
#include "dvd/DVDMPEGIICreateObject.h"
#include "dvd/DVDMenuTemplateItem.h"
#include "dvd/MyBurnObject.h"
#include "encode/EncoderController.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowProjectManager.h"
#include "model/VideoSlideItem.h"
#include "model/ModelConstants.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/Task.h"
#include "platform/TemporaryDirectory.h"
#include "platform/decode/DecodeHelperPool.h"
#include "platform/image/PictureDecodeRoute.h"
#include "platform/media/ClipFrameQueue.h"
#include "platform/media/MediaProbeRoute.h"
#include "platform/media/SoundStreamRoute.h"
#include "render/SlideshowDirector.h"
#include "views/ViewsConstants.h"
#include "views/dialogs/CopyFileProgressWindowController.h"
#include "views/ThumbnailStore.h"
#include "views/timeline/TimeLineCellViewController.h"
#include "views/timeline/TimelineContentView.h"
#include "views/timeline/WaveSampleProvider.h"

#include "../../platform/gl/GLDriverPin.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMap>
#include <QSaveFile>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <string>
#include <utility>

namespace {

using namespace tessaly;

// Runs `step` once `ready` holds, looking every 50 ms; gives up (status 3)
// after a minute, which only a broken application takes, saying what it
// waited for and, where `state` is given, what it saw last.
void when(std::function<bool()> ready, std::function<void()> step, const char* what,
          std::function<QString()> state = {}) {
  auto* timer = new QTimer(qApp);
  const QDeadlineTimer deadline(test::hangGuardMs(60000));
  QObject::connect(timer, &QTimer::timeout, [timer, ready, step, what, state, deadline] {
    if (ready()) {
      timer->stop();
      timer->deleteLater();
      step();
    } else if (deadline.hasExpired()) {
      std::fprintf(stderr, "quit probe: gave up waiting for %s%s\n", what,
                   state ? qPrintable(" (" + state() + ")") : "");
      timer->stop();
      timer->deleteLater();
      QApplication::exit(3);
    }
  });
  timer->start(50);
}

// The clip's slide and its index, or null and -1.
std::shared_ptr<VideoSlideItem> clipSlide(int* index = nullptr) {
  auto project = SlideshowProject::currentProject();
  const QList<SlideItemPtr> slides = project ? project->slideshowArray() : QList<SlideItemPtr>();
  for (int i = 0; i < slides.size(); ++i) {
    if (auto clip = std::dynamic_pointer_cast<VideoSlideItem>(slides.at(i))) {
      if (index) *index = i;
      return clip;
    }
  }
  if (index) *index = -1;
  return nullptr;
}

// Holds the clip preparation's `step` on its worker until released; the
// quit releases it (once the application object exists).
class HeldStep {
 public:
  explicit HeldStep(const char* step) : step_(step) {
    VideoSlideItem::setPreparationStepObserver([this](const char* now) {
      if (step_ != now) return;
      std::unique_lock lock(mutex_);
      held_ = true;
      released_.wait(lock, [this] { return release_; });
    });
    if (qApp) releaseAtQuit();
  }
  void releaseAtQuit() {
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [this] { release(); });
  }
  ~HeldStep() {
    release();
    VideoSlideItem::setPreparationStepObserver(nullptr);
  }
  bool held() {
    const std::lock_guard lock(mutex_);
    return held_;
  }
  void release() {
    const std::lock_guard lock(mutex_);
    release_ = true;
    released_.notify_all();
  }

 private:
  std::string step_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  bool release_ = false;
};

// Stands in for a disk that stops answering under one thread of the
// application (named `thread`): that thread's first call that matches waits
// there. Where: its reads through the decode routes (a picture decode or
// edit of a file whose name starts with `namePrefix`, when one is given; a
// sound's probe or stream), a request inside the decode helpers' pool (as
// a helper held in the system, which ending does not end, would hold its
// caller), or a clip reader's decode. Only a hang guard lets it go, which a
// quit that keeps to its deadline never reaches: the program has ended by
// then; should the guard be reached, the probe ends there with status 9.
class StalledThread {
 public:
  enum class At { Reads, PoolRequest, ClipDecode };

  StalledThread(const char* thread, QString namePrefix = {}, At at = At::Reads) : state_(std::make_shared<State>()) {
    state_->thread = thread;
    state_->namePrefix = std::move(namePrefix);
    const std::shared_ptr<State> state = state_;
    if (at == At::PoolRequest) {
      DecodeHelperPool::setRequestHookForTesting([state] { state->hold({}); });
      return;
    }
    if (at == At::ClipDecode) {
      ClipFrameQueue::setDecodeObserverForTesting([state] { state->hold({}); });
      return;
    }
    auto decoders = std::make_shared<PictureDecodeRoute::Decoders>();
    decoders->file = [state](const QString& path, const DecodeOptions& options) {
      state->hold(path);
      return state->pictures->file(path, options);
    };
    decoders->data = [state](const QByteArray& bytes, const DecodeOptions& options, const QString& hint) {
      state->hold(hint);
      return state->pictures->data(bytes, options, hint);
    };
    decoders->edit = [state](const QString& path, const QByteArray& bytes, const QString& hint,
                             const PictureEdit& edit) {
      state->hold(path.isEmpty() ? hint : path);
      return state->pictures->edit(path, bytes, hint, edit);
    };
    auto probes = std::make_shared<MediaProbeRoute::Probes>();
    probes->clip = [state](const QString& path, QString* error) {
      state->hold(path);
      return state->probes->clip(path, error);
    };
    probes->sound = [state](const QString& path, QString* error) {
      state->hold(path);
      return state->probes->sound(path, error);
    };
    auto sounds = std::make_shared<SoundStreamRoute::Streams>();
    sounds->sound = [state](const QString& path, AudioReadFormat format, QString* error,
                            const std::shared_ptr<ReadingInterrupt>& interrupt) {
      state->hold(path);
      return state->sounds->sound(path, format, error, interrupt);
    };
    sounds->prepare = [state] {
      if (state->sounds->prepare) state->sounds->prepare();
    };
    // The application's own routes go on serving every other call; the
    // application's end puts back the ones before them.
    const std::lock_guard lock(state_->mutex);
    state_->pictures = PictureDecodeRoute::install(std::move(decoders));
    state_->probes = MediaProbeRoute::install(std::move(probes));
    state_->sounds = SoundStreamRoute::install(std::move(sounds));
  }
  ~StalledThread() {
    DecodeHelperPool::setRequestHookForTesting({});
    ClipFrameQueue::setDecodeObserverForTesting({});
    const std::lock_guard lock(state_->mutex);
    state_->released = true;
    state_->changed.notify_all();
  }
  bool held() const {
    const std::lock_guard lock(state_->mutex);
    return state_->held;
  }

 private:
  struct State {
    std::string thread;
    QString namePrefix;
    mutable std::mutex mutex;
    std::condition_variable changed;
    // The routes the application installed, which the held thread's other
    // calls and every other thread's go on to (set before any call comes).
    std::shared_ptr<const PictureDecodeRoute::Decoders> pictures;
    std::shared_ptr<const MediaProbeRoute::Probes> probes;
    std::shared_ptr<const SoundStreamRoute::Streams> sounds;
    bool held = false;
    bool released = false;

    // Holds the thread's first call that matches.
    void hold(const QString& path) {
      char name[16] = {};
      pthread_getname_np(pthread_self(), name, sizeof name);
      std::unique_lock lock(mutex);
      if (held || thread.compare(0, 15, name) != 0 ||
          (!namePrefix.isEmpty() && !QFileInfo(path).fileName().startsWith(namePrefix)))
        return;
      held = true;
      if (!changed.wait_for(lock, test::hangGuard(std::chrono::minutes(1)), [this] { return released; })) {
        // Whatever waited for this thread waited too long.
        std::fprintf(stderr, "quit probe: the quit waited for the held %s thread\n", thread.c_str());
        std::fflush(nullptr);
        std::_Exit(9);
      }
    }
  };
  std::shared_ptr<State> state_;
};

// The first action of the main window's menus named `text`.
QAction* menuAction(AppDelegate& delegate, const QString& text) {
  for (QAction* action : delegate.window()->findChildren<QAction*>())
    if (action->text() == text) return action;
  return nullptr;
}

// Every file directly in `folder` with its bytes.
QMap<QString, QByteArray> folderBytes(const QString& folder) {
  QMap<QString, QByteArray> bytes;
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    QFile file(folder + "/" + name);
    if (file.open(QIODevice::ReadOnly)) bytes.insert(name, file.readAll());
  }
  return bytes;
}

template <typename Window>
Window* shownWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* window = qobject_cast<Window*>(widget); window && window->isVisible()) return window;
  }
  return nullptr;
}

// What an open under its progress window had come to: the window, the
// open's worker at the held step, and the shared pool the worker runs on.
QString openState(HeldStep& held) {
  const QThreadPool* pool = &Dispatch::globalPool();
  return QStringLiteral("progress window shown: %1; the open's worker held at the clip: %2; shared pool: %3 of %4 "
                        "threads busy")
      .arg(shownWindow<ProjectOpenProgressWindow>() ? "yes" : "no", held.held() ? "yes" : "no")
      .arg(pool->activeThreadCount())
      .arg(pool->maxThreadCount());
}

// The application quits as the desktop asks it to (every window is asked
// to close first); it must then end by itself.
void quitAndWatch() {
  QCoreApplication::quit();
  when([] { return false; }, [] {}, "the quit to end the application");
}

// The main window closes as its close box closes it; the application must
// then end by itself.
void closeAndWatch(AppDelegate& delegate) {
  delegate.window()->close();
  when([] { return false; }, [] {}, "the close to end the application");
}

// Everything below `roots`, for a comparison before and after a run.
// The decode helpers' sanitizer report files (sanitizer builds only) are
// the helpers' own: each lives as long as its helper, whatever the run does.
QStringList listing(const QStringList& roots) {
  QStringList all;
  for (const QString& root : roots) {
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      if (!it.fileName().startsWith(QLatin1String("decode-helper-report."))) all << path;
    }
  }
  all.sort();
  return all;
}

// The run's objects as the quit began: each must have no thread left.
struct RunOwners {
  std::shared_ptr<EncoderController> encoder;
  std::shared_ptr<DVDMPEGIICreateObject> streams;
  std::shared_ptr<DVDAuthorObject> author;
  std::shared_ptr<MyBurnObject> burn;
  std::atomic<bool> menuWorkers{false};  // the controller's road workers had all ended

  void take(SlideshowMainObject& controller) {
    encoder = controller.encoderController();
    streams = controller.dvdMpegIICreateObject();
    author = controller.dvdAuthorObj();
    burn = controller.myburnObj();
  }
  // Names of the owners whose threads still run.
  QStringList running() const {
    QStringList names;
    const std::chrono::milliseconds now(0);
    if (encoder && !encoder->waitUntilThreadsEnd(now)) names << "movie export";
    if (streams && !streams->waitUntilThreadsEnd(now)) names << "DVD streams";
    if (author && !author->waitUntilThreadsEnd(now)) names << "DVD authoring";
    if (burn && !burn->waitUntilThreadsEnd(now)) names << "disc image";
    if (!menuWorkers) names << "road workers";
    return names;
  }
};

// A show of three slides (two photos and the clip), imported; then `next`.
void makeShow(SlideshowMainObject* controller, const QString& clip, const QString& photoFolder,
              std::function<void()> next) {
  QList<QUrl> photos;
  for (int i = 0; i < 2; ++i) {
    QImage photo(320, 180, QImage::Format_RGB32);
    photo.fill(QColor(40 + 80 * i, 90, 160));
    const QString path = QString("%1/photo%2.jpg").arg(photoFolder).arg(i);
    photo.save(path);
    photos << QUrl::fromLocalFile(path);
  }
  controller->importPhotos(photos, true);
  controller->addVideoToProject({QUrl::fromLocalFile(clip)}, 0);
  when(
      [controller] {
        auto project = SlideshowProject::currentProject();
        return project->slideshowArray().size() == 3 && !controller->isImporting() && !controller->isAddingClips();
      },
      std::move(next), "the slides");
}

// A 16-bit stereo WAV file of `seconds` of a quiet tone.
bool writeToneWav(const QString& path, int seconds) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const quint32 frames = quint32(seconds) * 44100;
  const quint32 bytes = frames * 4;
  auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
  auto le16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
  QByteArray header = "RIFF" + le32(36 + bytes) + "WAVEfmt " + le32(16) + le16(1) + le16(2) + le32(44100) +
                      le32(44100 * 4) + le16(4) + le16(16) + "data" + le32(bytes);
  file.write(header);
  QByteArray second(44100 * 4, '\0');
  for (int i = 0; i < 44100; ++i) {
    const qint16 v = qint16(2000 * ((i / 50) % 2 ? 1 : -1));
    std::memcpy(second.data() + 4 * i, &v, 2);
    std::memcpy(second.data() + 4 * i + 2, &v, 2);
  }
  for (int i = 0; i < seconds; ++i) file.write(second);
  return file.error() == QFileDevice::NoError;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const QString clip = QString::fromLocal8Bit(argv[1]);
  const QString photoFolder = QString::fromLocal8Bit(argv[2]);
  const QString script = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("play");
  std::unique_ptr<HeldStep> held;
  QStringList runRoots;  // where a run leaves its files, and what was there before it
  QStringList runBefore;
  RunOwners owners;
  QElapsedTimer quitClock;  // from the quit to the program's end, told for the record
  QString videos;  // the project's videos folder, once known
  QString songContents;  // songs-quit: the project's Contents folder
  std::atomic<bool> songWorkersEnded{false}, thumbnailWorkersEnded{false};
  // photos-quit: the project's bundle and Contents folder, the picture
  // names of its slides as the quit was decided, and the import's hold.
  QString photoBundle, photoContents;
  QStringList slidesAtQuit;
  struct PhotoImportHold {
    std::mutex mutex;
    std::condition_variable changed;
    bool listed = false;    // the first slide is listed, its import held
    bool released = false;
    bool armed = false;     // from now on a queued step is noted
    bool stepQueued = false;
    QStringList listedLater;  // slides listed after the first: after the quit
  };
  const auto photoHold = std::make_shared<PhotoImportHold>();
  QString reopened;  // the bundle reopened at start, and its archives then
  QByteArray reopenedBytes;
  // The *-stalled scripts: the held thread, the title the project takes
  // just before the quit, its bundle, and the slide's files then.
  std::unique_ptr<StalledThread> stalled;
  QString stalledTitle, stalledBundle;
  QString slideFolder;
  QMap<QString, QByteArray> slideFilesAtQuit;
  // The new last-wait rows: the project's Contents folder, and the files
  // that must not stay there (a held song import's copy).
  QString stalledContents, heldSongs;
  std::unique_ptr<TimeLineCellViewController> cell;
  const auto archives = [](const QString& bundle) {
    QByteArray bytes;
    for (const char* name : {"/SlideshowProject.dat", "/SlideshowProjectManager.dat"}) {
      QFile file(bundle + name);
      if (file.open(QIODevice::ReadOnly)) bytes += file.readAll();
    }
    return bytes;
  };
  // The reopen starts as the launch finishes: its clip is held from the start.
  if (script == "startup-window") held = std::make_unique<HeldStep>("open");
  SlideshowMainObject::setAudioDevice(AudioOutput::Device::Null);
  // No message may wait for a person: one that comes up is printed and ends
  // the run.
  ShellPrompts::shared().alert = [](QWidget*, const QString& title, const QString& message) {
    std::fprintf(stderr, "quit probe: unexpected message: %s %s\n", qPrintable(title), qPrintable(message));
    QApplication::exit(3);
  };
  int appArgc = 1;  // the arguments are not bundles to open
  const int status = applicationMain(appArgc, argv, [&](AppDelegate& delegate) {
    SlideshowMainObject* controller = delegate.mainObject();
    // The GL driver stays mapped to the end, so the leak check can name
    // what it keeps.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { test::pinGLDriver(); });
    if (script == "clip-window") {
      when([controller] { return controller->directorObject() != nullptr; },
           [&, controller] {
             videos = SlideshowProject::currentProject()->strProjectVideoFileDirectory();
             held = std::make_unique<HeldStep>("picture");
             // A second clip waits its turn; the quit ends its run too.
             const QString second = photoFolder + "/second.mp4";
             QFile::copy(clip, second);
             controller->addVideoToProject({QUrl::fromLocalFile(clip), QUrl::fromLocalFile(second)}, 0);
             when(
                 [&] {
                   auto* window = shownWindow<CopyFileProgressWindowController>();
                   return window && window->isPreparing() && held->held();
                 },
                 quitAndWatch, "the clip's progress window");
           },
           "the preview");
      return;
    }
    if (script == "songs-quit" || script == "songs-copied-quit") {
      const bool copied = script == "songs-copied-quit";
      when([controller] { return controller->directorObject() != nullptr; },
           [&, controller, copied] {
             const QString first = photoFolder + "/first song.wav";
             const QString second = photoFolder + "/second song.wav";
             if (!writeToneWav(first, 60) || !writeToneWav(second, copied ? 5 : 240)) QApplication::exit(3);
             controller->addMusicToProject({QUrl::fromLocalFile(first)});
             when([controller] {
                    auto project = SlideshowProject::currentProject();
                    return !controller->isAddingMusic() && project && !project->musicArray().isEmpty() &&
                           !project->musicArray().first()->isBundleDefaultMusic();
                  },
                  [&, controller, second, copied] {
                    songContents = SlideshowProject::currentProject()->strMacProjectBundleContentsPath();
                    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&, controller] {
                      controller->songImportWorkers().notifyWhenEnded([&] { songWorkersEnded = true; });
                      controller->thumbnailWorkers().notifyWhenEnded([&] { thumbnailWorkersEnded = true; });
                    });
                    controller->addMusicToProject({QUrl::fromLocalFile(second)});
                    // The main thread is held until the import has handed
                    // its song over: the quit then finds it queued.
                    const auto guard = test::hangGuard(std::chrono::minutes(1));
                    if (copied && !controller->songImportWorkers().waitUntilEnded(guard)) QApplication::exit(3);
                    quitAndWatch();
                  },
                  "the first song");
           },
           "the preview");
      return;
    }
    if (script == "photos-quit") {
      when([controller] { return controller->directorObject() != nullptr; },
           [&, controller] {
             QList<QUrl> photos;
             for (int i = 0; i < 4; ++i) {
               QImage photo(640, 480, QImage::Format_RGB32);
               photo.fill(QColor(60 * i, 120, 200 - 40 * i));
               const QString path = QString("%1/import%2.jpg").arg(photoFolder).arg(i);
               if (!photo.save(path)) QApplication::exit(3);
               photos << QUrl::fromLocalFile(path);
             }
             auto project = SlideshowProject::currentProject();
             photoBundle = project->strMacProjectBundleFullPath();
             photoContents = project->strMacProjectBundleContentsPath();
             // The import waits once its first slide is listed, until the
             // main thread is ready to be held.
             controller->setThumbnailObserverForTesting([photoHold](const SlideItemPtr& slide) {
               std::unique_lock lock(photoHold->mutex);
               if (photoHold->listed) {
                 photoHold->listedLater << QFileInfo(slide->fileName()).fileName();
                 return;
               }
               photoHold->listed = true;
               photoHold->changed.notify_all();
               photoHold->changed.wait(lock, [&] { return photoHold->released; });
             });
             controller->setMainStepQueuedObserverForTesting([photoHold] {
               std::lock_guard lock(photoHold->mutex);
               if (!photoHold->armed) return;
               photoHold->stepQueued = true;
               photoHold->changed.notify_all();
             });
             // No picture is written: at the quit the first slide still
             // waits for its own.
             controller->holdResizeThread(true);
             controller->importPhotos(photos, true);
             when(
                 [photoHold] {
                   std::lock_guard lock(photoHold->mutex);
                   return photoHold->listed;
                 },
                 [&] {
                   {
                     // The main thread is held until the import has queued
                     // its next step, the one that lists the second photo:
                     // the quit then finds it waiting.
                     std::unique_lock lock(photoHold->mutex);
                     photoHold->armed = photoHold->released = true;
                     photoHold->changed.notify_all();
                     if (!photoHold->changed.wait_for(lock, test::hangGuard(std::chrono::minutes(1)),
                                                      [&] { return photoHold->stepQueued; })) {
                       std::fprintf(stderr, "quit probe: the import queued no step for the second photo\n");
                       QApplication::exit(3);
                       return;
                     }
                   }
                   for (const SlideItemPtr& slide : SlideshowProject::currentProject()->slideshowArray())
                     slidesAtQuit << QFileInfo(slide->fileName()).fileName();
                   closeAndWatch(delegate);
                 },
                 "the first photo's slide");
           },
           "the preview");
      return;
    }
    if (script == "startup-window") {
      held->releaseAtQuit();
      reopened = SlideshowProject::strLastProjectBundlePath();
      reopenedBytes = archives(reopened);
      when([&] { return shownWindow<ProjectOpenProgressWindow>() && held->held(); }, quitAndWatch,
           "the reopen's progress window", [&] { return openState(*held); });
      return;
    }
    if (script.startsWith("export-") || script.startsWith("dvd-")) {
      // The run's own places: the private temporary folder, the project's
      // bundle and the output folder, listed once the show is made.
      when([controller] { return controller->directorObject() != nullptr; },
           [&, controller] {
             makeShow(controller, clip, photoFolder, [&, controller] {
               auto project = SlideshowProject::currentProject();
               project->saveProjectToFile();
               SlideshowProject::waitForPendingSaves();
               const QString output = photoFolder + "/output";
               QDir().mkpath(output);
               SlideshowProject::setStrOutputVideoPath(output);
               runRoots = {TemporaryDirectory(), project->strMacProjectBundleFullPath(), output};
               runBefore = listing(runRoots);
               const auto quit = [&, controller] {
                 owners.take(*controller);
                 quitClock.start();
                 // The road workers are waited for by the quit; once it has
                 // begun, a later look says whether they ended.
                 QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&, controller] {
                   controller->roadWorkers().notifyWhenEnded([&] { owners.menuWorkers = true; });
                 });
                 if (script == "export-quit") quitAndWatch();
                 else closeAndWatch(delegate);
               };
               if (script.startsWith("export-")) {
                 // As the movie settings' OK does, under the export's progress window.
                 project->shareOptionsDict().insert(model::kShareServiceName, views::kServicePhotoLibrary);
                 when([controller] {
                        const auto encoder = controller->encoderController();
                        return encoder && encoder->framesWritten() > 10;
                      },
                      quit, "the movie export");
                 NotificationCenter::defaultCenter().post(views::kNotifyVideoInfoEditDone);
               } else {
                 const char* tool = script == "dvd-streams" ? "ffmpeg" : "dvdauthor";
                 auto once = std::make_shared<std::atomic<bool>>(false);
                 Task::setLaunchObserverForTesting([quit, tool, once](const QString& program) {
                   if (QFileInfo(program).fileName() == tool && !once->exchange(true)) Dispatch::asyncMain(quit);
                 });
                 controller->burnSetupRunner = [output](QWidget*) { return BurnSetup{{}, false, output + "/Trip.iso"}; };
                 controller->BurnDVDButtonClicked();
               }
             });
           },
           "the preview");
      return;
    }
    if (script == "import-stalled" || script == "song-import-stalled" || script == "waveform-stalled" ||
        script == "decode-helper-stalled" || script == "cell-pictures-stalled" ||
        script == "pool-task-stalled") {
      // As the held thread waits, the title changes and the person quits.
      const auto quitPastTheHold = [&] {
        auto project = SlideshowProject::currentProject();
        stalledBundle = project->strMacProjectBundleFullPath();
        stalledContents = project->strMacProjectBundleContentsPath();
        stalledTitle = QStringLiteral("Saved past a stalled thread");
        project->setStrProjectTitle(stalledTitle);
        project->setBIsDirty(true);
        quitClock.start();
        quitAndWatch();
      };
      // The thread is held from now on; `start` sets it going.
      const auto holdThenQuit = [&, quitPastTheHold](std::unique_ptr<StalledThread> thread,
                                                     const std::function<void()>& start) {
        stalled = std::move(thread);
        start();
        when([&] { return stalled->held(); }, quitPastTheHold, "the held thread");
      };
      // A photo imported in full, its slide's files noted; then `next`.
      const auto firstPhoto = [&](SlideshowMainObject* controller, std::function<void(const SlideItemPtr&)> next) {
        QImage photo(640, 480, QImage::Format_RGB32);
        photo.fill(QColor(200, 120, 40));
        const QString path = photoFolder + "/first.jpg";
        if (!photo.save(path)) QApplication::exit(3);
        controller->importPhotos({QUrl::fromLocalFile(path)}, true);
        when(
            [controller] {
              auto project = SlideshowProject::currentProject();
              if (project->slideshowArray().size() != 1 || controller->isImporting()) return false;
              const SlideItemPtr slide = project->slideshowArray().first();
              return QFileInfo::exists(slide->fileName()) && QFileInfo::exists(slide->strThumbFileName()) &&
                     QFileInfo::exists(slide->backgroudImageFileName());
            },
            [&, next] {
              const SlideItemPtr slide = SlideshowProject::currentProject()->slideshowArray().first();
              slideFolder = QFileInfo(slide->fileName()).absolutePath();
              const QMap<QString, QByteArray> contents = folderBytes(slideFolder);
              for (const QString& file : {slide->fileName(), slide->strThumbFileName(), slide->backgroudImageFileName()})
                slideFilesAtQuit.insert(QFileInfo(file).fileName(), contents.value(QFileInfo(file).fileName()));
              next(slide);
            },
            "the first photo's slide");
      };
      when([controller] { return controller->directorObject() != nullptr; },
           [&, controller, holdThenQuit, firstPhoto] {
             if (script == "song-import-stalled" || script == "waveform-stalled") {
               // The song's probe on its import's worker; or, once the song
               // is in, its waveform row's decode.
               const QString song = photoFolder + "/held song.wav";
               if (!writeToneWav(song, 20)) QApplication::exit(3);
               if (script == "song-import-stalled") heldSongs = QStringLiteral("held song*");
               holdThenQuit(std::make_unique<StalledThread>(script == "waveform-stalled" ? "waveform" : "song import"),
                            [controller, song] { controller->addMusicToProject({QUrl::fromLocalFile(song)}); });
               return;
             }
             if (script == "pool-task-stalled") {
               // A clip's reader held in a decode as the show plays: the
               // reader's join, handed to the shared pool as it goes, waits.
               makeShow(controller, clip, photoFolder, [controller, holdThenQuit] {
                 holdThenQuit(std::make_unique<StalledThread>("clip-decode", QString(), StalledThread::At::ClipDecode),
                              [controller] {
                                int index = -1;
                                clipSlide(&index);
                                NotificationCenter::defaultCenter().post(views::kNotifyTimelineCellClicked, index);
                                controller->play();
                              });
               });
               return;
             }
             firstPhoto(controller, [&, controller, holdThenQuit](const SlideItemPtr& slide) {
               if (script == "import-stalled") {
                 // A second photo's import, held writing its slide's
                 // pictures: that slide does not join the saved project.
                 QImage photo(640, 480, QImage::Format_RGB32);
                 photo.fill(QColor(40, 120, 200));
                 const QString path = photoFolder + "/second.jpg";
                 if (!photo.save(path)) QApplication::exit(3);
                 slidesAtQuit = {QFileInfo(slide->fileName()).fileName()};
                 holdThenQuit(std::make_unique<StalledThread>("photo resize"),
                              [controller, path] { controller->importPhotos({QUrl::fromLocalFile(path)}, true); });
                 return;
               }
               if (script == "cell-pictures-stalled") {
                 // The thumbnail written anew and its change told: the
                 // timeline's cell pictures ask for it again (or for the
                 // first time, should the cell not have been drawn yet).
                 holdThenQuit(std::make_unique<StalledThread>("timeline cells", QString(),
                                                              StalledThread::At::PoolRequest),
                              [slide] {
                                const QString thumb = slide->strThumbFileName();
                                QFile file(thumb);
                                QByteArray bytes;
                                if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
                                file.close();
                                QSaveFile again(thumb);
                                if (bytes.isEmpty() || !again.open(QIODevice::WriteOnly) ||
                                    again.write(bytes) != bytes.size() || !again.commit())
                                  QApplication::exit(3);
                                NotificationCenter::defaultCenter().post(model::kNotifySlidePicturesChanged,
                                                                         QStringList{thumb});
                              });
                 return;
               }
               // decode-helper-stalled: the timeline thumbnails' read held
               // inside the decode helpers' pool.
               holdThenQuit(std::make_unique<StalledThread>("timeline thumbnails", QString(),
                                                            StalledThread::At::PoolRequest),
                            [&, controller, slide] {
                              cell = std::make_unique<TimeLineCellViewController>();
                              cell->setSItem(slide);
                              controller->timelineCellViewArray().append(cell.get());
                              controller->refreshUIForOpenProject();
                            });
             });
           },
           "the preview");
      return;
    }
    if (script.endsWith("-stalled")) {
      // As the held thread waits, the title changes and the person quits.
      const auto quitPastTheHold = [&, controller] {
        auto project = SlideshowProject::currentProject();
        stalledBundle = project->strMacProjectBundleFullPath();
        stalledTitle = QStringLiteral("Saved past a stalled thread");
        project->setStrProjectTitle(stalledTitle);
        project->setBIsDirty(true);
        quitClock.start();
        if (script == "menu-slides-stalled") closeAndWatch(delegate);
        else quitAndWatch();
      };
      const auto whenHeld = [&, quitPastTheHold] {
        when([&] { return stalled->held(); }, quitPastTheHold, "the held thread");
      };
      when([controller] { return controller->directorObject() != nullptr; },
           [&, controller, whenHeld] {
             if (script == "menu-slides-stalled") {
               makeShow(controller, clip, photoFolder, [&, controller, whenHeld] {
                 auto project = SlideshowProject::currentProject();
                 auto manager = SlideshowProjectManager::defaultSlideshowProjectManager();
                 const auto& templates = manager->dvdMenuTemplateArray();
                 for (int i = 0; i < templates.size(); ++i) {
                   if (templates[i]->folder() != "starlight") continue;
                   manager->setNCurrentDVDMenuSelected(i);
                   manager->setCurrentDVDMenuTemplate(templates[i]);
                   manager->setBUseDVDMenu(true);
                 }
                 project->saveProjectToFile();
                 SlideshowProject::waitForPendingSaves();
                 const QString output = photoFolder + "/output";
                 QDir().mkpath(output);
                 runRoots = {TemporaryDirectory(), project->strMacProjectBundleFullPath(), output};
                 runBefore = listing(runRoots);
                 // Held making the first menu slide's pictures from its background.
                 stalled = std::make_unique<StalledThread>("DVD menu slides", QStringLiteral("menu_bk_"));
                 // (The run's progress window holds this call until the run ends.)
                 whenHeld();
                 controller->burnSetupRunner = [output](QWidget*) { return BurnSetup{{}, false, output + "/Trip.iso"}; };
                 controller->BurnDVDButtonClicked();
               });
               return;
             }
             QImage photo(640, 480, QImage::Format_RGB32);
             photo.fill(QColor(200, 120, 40));
             const QString path = photoFolder + "/stalled.jpg";
             if (!photo.save(path)) QApplication::exit(3);
             controller->importPhotos({QUrl::fromLocalFile(path)}, true);
             when(
                 [controller] {
                   auto project = SlideshowProject::currentProject();
                   if (project->slideshowArray().size() != 1 || controller->isImporting()) return false;
                   const SlideItemPtr slide = project->slideshowArray().first();
                   return QFileInfo::exists(slide->fileName()) && QFileInfo::exists(slide->strThumbFileName()) &&
                          QFileInfo::exists(slide->backgroudImageFileName());
                 },
                 [&, controller, whenHeld] {
                   const SlideItemPtr slide = SlideshowProject::currentProject()->slideshowArray().first();
                   slideFolder = QFileInfo(slide->fileName()).absolutePath();
                   const QMap<QString, QByteArray> contents = folderBytes(slideFolder);
                   for (const QString& file : {slide->fileName(), slide->strThumbFileName(), slide->backgroudImageFileName()})
                     slideFilesAtQuit.insert(QFileInfo(file).fileName(), contents.value(QFileInfo(file).fileName()));
                   if (script == "edit-stalled") {
                     // The slide selected in the timeline and turned from the menu.
                     stalled = std::make_unique<StalledThread>("picture edits");
                     NotificationCenter::defaultCenter().post(views::kNotifyTimelineCellClicked, 0);
                     QAction* rotate = menuAction(delegate, "Rotate");
                     if (!rotate) {
                       std::fprintf(stderr, "quit probe: no Rotate action\n");
                       QApplication::exit(3);
                       return;
                     }
                     rotate->trigger();
                   } else {
                     // A timeline cell of the slide: its thumbnail is read on the thumbnails' thread.
                     stalled = std::make_unique<StalledThread>("timeline thumbnails");
                     cell = std::make_unique<TimeLineCellViewController>();
                     cell->setSItem(slide);
                     controller->timelineCellViewArray().append(cell.get());
                     controller->refreshUIForOpenProject();
                   }
                   whenHeld();
                 },
                 "the photo's slide");
           },
           "the preview");
      return;
    }
    if (script == "picture-reads") {
      when([controller] { return controller->directorObject() != nullptr; },
           [&, controller] {
             // Pictures of the probe's own, decoded here by Qt: each must be
             // in the recorder's log before the marker.
             QImage check(64, 48, QImage::Format_RGB32);
             check.fill(QColor(200, 60, 30));
             for (const auto& [name, format] : {std::pair{"check.jpg", "JPEG"}, std::pair{"check.png", "PNG"},
                                                std::pair{"check", "PNG"}, std::pair{"check.bmp", "BMP"}}) {
               const QString path = photoFolder + "/" + name;
               if (!check.save(path, format) || QImage(path).isNull()) {
                 std::fprintf(stderr, "quit probe: could not write and read %s\n", qPrintable(path));
                 QApplication::exit(3);
               }
             }
             QFile log(qEnvironmentVariable("TESSALY_PICTURE_READ_LOG"));
             if (!log.open(QIODevice::WriteOnly | QIODevice::Append) || log.write("--- roads ---\n") <= 0) {
               std::fprintf(stderr, "quit probe: could not write to the picture-read log\n");
               QApplication::exit(3);
             }
             log.close();
             makeShow(controller, clip, photoFolder, [&, controller] {
               // Played for a second of the show.
               NotificationCenter::defaultCenter().post(views::kNotifyTimelineCellClicked, 0);
               controller->play();
               when([controller] {
                      auto director = controller->directorObject();
                      return director && director->nCurrentFrame() > 30;
                    },
                    [&, controller] {
                      controller->stop();
                      auto before = SlideshowProject::currentProject();
                      before->saveProjectToFile();
                      SlideshowProject::waitForPendingSaves();
                      const QString bundle = before->strMacProjectBundleFullPath();
                      delegate.openProject(bundle);
                      auto* timeline = delegate.window()->findChild<TimelineContentView*>();
                      if (!timeline) {
                        std::fprintf(stderr, "quit probe: the main window has no timeline\n");
                        QApplication::exit(3);
                        return;
                      }
                      when([before, timeline] {
                             auto now = SlideshowProject::currentProject();
                             if (!now || now == before || now->slideshowArray().size() != 3 ||
                                 shownWindow<ProjectOpenProgressWindow>())
                               return false;
                             // Drawn now, asking for the opened bundle's thumbnails.
                             timeline->repaint();
                             return timeline->thumbnails().pending() == 0 && timeline->thumbnails().heldBytes() > 0;
                           },
                           [&, controller, timeline] {
                             timeline->repaint();
                             // Exported as the movie settings' OK does.
                             auto project = SlideshowProject::currentProject();
                             const QString output = photoFolder + "/output";
                             QDir().mkpath(output);
                             SlideshowProject::setStrOutputVideoPath(output);
                             project->shareOptionsDict().insert(model::kShareServiceName,
                                                                views::kServicePhotoLibrary);
                             when([controller] {
                                    const auto encoder = controller->encoderController();
                                    return encoder && encoder->framesWritten() > 10;
                                  },
                                  quitAndWatch, "the movie export");
                             NotificationCenter::defaultCenter().post(views::kNotifyVideoInfoEditDone);
                           },
                           "the opened project's thumbnails");
                    },
                    "the show to play");
             });
           },
           "the preview");
      return;
    }
    if (script == "open-window") {
      // A project with a clip is stored, then opened again: its clip is
      // opened on the open's worker, which is held there.
      when([controller] { return controller->directorObject() != nullptr; },
           [&, controller] {
             controller->addVideoToProject({QUrl::fromLocalFile(clip)}, 0);
             when([controller] { return clipSlide() != nullptr && !controller->isAddingClips(); },
                  [&] {
                    auto project = SlideshowProject::currentProject();
                    project->saveProjectToFile();
                    SlideshowProject::waitForPendingSaves();
                    held = std::make_unique<HeldStep>("open");
                    delegate.openProject(project->strMacProjectBundleFullPath());
                    when([&] { return shownWindow<ProjectOpenProgressWindow>() && held->held(); }, quitAndWatch,
                         "the open's progress window", [&] { return openState(*held); });
                  },
                  "the clip");
           },
           "the preview");
      return;
    }
    when([controller] { return controller->directorObject() != nullptr; },
         [controller, clip, photoFolder, &delegate] {
           // A show needs three slides: two photos and the clip.
           QList<QUrl> photos;
           for (int i = 0; i < 2; ++i) {
             QImage photo(320, 180, QImage::Format_RGB32);
             photo.fill(QColor(40 + 80 * i, 90, 160));
             const QString path = QString("%1/photo%2.jpg").arg(photoFolder).arg(i);
             photo.save(path);
             photos << QUrl::fromLocalFile(path);
           }
           controller->importPhotos(photos, true);
           controller->addVideoToProject({QUrl::fromLocalFile(clip)}, 0);
           when(
               [controller] {
                 auto project = SlideshowProject::currentProject();
                 return clipSlide() != nullptr && project->slideshowArray().size() == 3 &&
                        !controller->isImporting() && !controller->isAddingClips();
               },
               [controller, &delegate] {
                 int index = -1;
                 clipSlide(&index);
                 NotificationCenter::defaultCenter().post(views::kNotifyTimelineCellClicked, index);
                 controller->play();
                 // Played until the clip's picture is in its texture, and a
                 // second of the show has gone by.
                 when(
                     [controller] {
                       auto slide = clipSlide();
                       auto director = controller->directorObject();
                       return slide && slide->videoTexture() && director && director->nCurrentFrame() > 30;
                     },
                     [controller, &delegate] {
                       controller->stop();
                       delegate.window()->close();
                     },
                     "the clip to play");
               },
               "the slides");
         },
         "the preview");
  }, [&](AppDelegate& delegate, int status) {
    // The *-stalled scripts: the save is on disk, and the program ends next
    // (at once, with the held thread left running).
    if (!stalled || status != 0) return status;
    std::fprintf(stderr, "quit probe: the quit took %lld ms\n", quitClock.elapsed());
    QStringList faults;
    if (!stalled->held()) faults << "the thread was never held";
    // A pool task is left after this, by the program's end.
    if (script != "pool-task-stalled" && !delegate.threadsLeftAtQuit())
      faults << "the held thread was not left running";
    const auto saved = SlideshowProject::loadBundleProject(stalledBundle);
    if (!saved || saved->strProjectTitle() != stalledTitle) faults << "the project was not saved";
    const QMap<QString, QByteArray> contents = folderBytes(slideFolder);
    for (auto file = slideFilesAtQuit.cbegin(); file != slideFilesAtQuit.cend(); ++file)
      if (file.value().isEmpty() || contents.value(file.key()) != file.value()) faults << "changed: " + file.key();
    if (!runRoots.isEmpty() && listing(runRoots) != runBefore) faults << "the run left files or took some";
    if (!heldSongs.isEmpty())
      for (const QString& name : QDir(stalledContents).entryList({heldSongs}, QDir::Files | QDir::Hidden))
        faults << "the held song's copy stayed: " + name;
    if (script == "import-stalled" && saved) {
      // Only the first slide, with its files; no file of the held one.
      QStringList held;
      for (const SlideItemPtr& stored : saved->slideshowArray()) {
        const SlideItemPtr slide = stored->copyInFolder(stalledContents);
        if (!slidesAtQuit.contains(QFileInfo(slide->fileName()).fileName()))
          faults << "the held photo's slide was saved";
        for (const QString& file : {slide->fileName(), slide->strThumbFileName(), slide->backgroudImageFileName()})
          held << QFileInfo(file).fileName();
      }
      for (const QString& name : QDir(stalledContents).entryList({"qmr_*", "thumb_*"}, QDir::Files | QDir::Hidden))
        if (!held.contains(name)) faults << "left without its slide: " + name;
    }
    if (faults.isEmpty()) return status;
    std::fprintf(stderr, "quit probe: %s\n", qPrintable(faults.join("; ")));
    return 9;
  });
  held.reset();
  Task::setLaunchObserverForTesting({});
  if (quitClock.isValid() && !stalled)
    std::fprintf(stderr, "quit probe: the quit took %lld ms\n", quitClock.elapsed());
  if (status == 0 && !runRoots.isEmpty()) {
    const QStringList after = listing(runRoots);
    if (after != runBefore) {
      QStringList added, gone;
      for (const QString& path : after)
        if (!runBefore.contains(path)) added << path;
      for (const QString& path : runBefore)
        if (!after.contains(path)) gone << path;
      std::fprintf(stderr, "quit probe: the run left %s and took %s\n", qPrintable(added.join(", ")),
                   qPrintable(gone.join(", ")));
      return 6;
    }
    if (const QStringList running = owners.running(); !running.isEmpty()) {
      std::fprintf(stderr, "quit probe: threads still run: %s\n", qPrintable(running.join(", ")));
      return 6;
    }
  }
  if (status == 0 && !songContents.isEmpty()) {
    const QStringList copies = QDir(songContents).entryList({"second song*"}, QDir::Files | QDir::Hidden);
    if (!copies.isEmpty() || !songWorkersEnded || !thumbnailWorkersEnded ||
        WaveSampleProvider::decodesRunning() != 0) {
      std::fprintf(stderr, "quit probe: left: %s; song import ended %d, thumbnails ended %d, waveforms running %d\n",
                   qPrintable(copies.join(", ")), int(songWorkersEnded.load()), int(thumbnailWorkersEnded.load()),
                   WaveSampleProvider::decodesRunning());
      return 7;
    }
  }
  if (status == 0 && !photoBundle.isEmpty()) {
    QStringList faults;
    for (const QString& name : std::as_const(photoHold->listedLater)) faults << "listed after the quit: " + name;
    QStringList held;  // the files of the saved project's slides
    const auto saved = SlideshowProject::loadBundleProject(photoBundle);
    if (!saved) faults << "the saved project could not be read";
    for (const SlideItemPtr& stored : saved ? saved->slideshowArray() : QList<SlideItemPtr>()) {
      // Its names joined with its own bundle's folder (no project is open now).
      const SlideItemPtr slide = stored->copyInFolder(photoContents);
      const QString picture = QFileInfo(slide->fileName()).fileName();
      if (!slidesAtQuit.contains(picture)) faults << "joined after the quit: " + picture;
      for (const QString& name : {picture, QFileInfo(slide->strThumbFileName()).fileName(),
                                  QFileInfo(slide->backgroudImageFileName()).fileName()}) {
        held << name;
        if (!QFileInfo::exists(photoContents + "/" + name)) faults << "missing: " + name;
      }
    }
    for (const QString& name : QDir(photoContents).entryList({"qmr_*", "thumb_*"}, QDir::Files | QDir::Hidden))
      if (!held.contains(name)) faults << "left without its slide: " + name;
    if (!faults.isEmpty()) {
      std::fprintf(stderr, "quit probe: %s\n", qPrintable(faults.join("; ")));
      return 8;
    }
  }
  if (status == 0 && !reopened.isEmpty() && (reopenedBytes.isEmpty() || archives(reopened) != reopenedBytes)) {
    std::fprintf(stderr, "quit probe: the reopened bundle changed: %s\n", qPrintable(reopened));
    return 5;
  }
  if (status == 0 && !videos.isEmpty() && !QDir(videos).entryList(QDir::Files).isEmpty()) {
    std::fprintf(stderr, "quit probe: left in the videos folder: %s\n",
                 qPrintable(QDir(videos).entryList(QDir::Files).join(", ")));
    return 4;
  }
  return status;
}

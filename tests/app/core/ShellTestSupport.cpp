#include "ShellTestSupport.h"

#include "app/SlideshowMainObject.h"
#include "model/SlideshowProjectManager.h"
#include "platform/image/PictureDecodeRoute.h"
#include "TestGate.h"
#include "TestSupport.h"

#include "views/timeline/TimelineContentView.h"
#include "views/timeline/TimelineGeometry.h"
#include "views/timeline/TimelineScrollView.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QThread>

#include <condition_variable>

#include <map>
#include <mutex>
#include <vector>

namespace tessaly::test {

std::shared_ptr<SlideshowProject> openFreshProject(const QString& name) {
  SlideshowMainObject::setAudioDevice(AudioOutput::Device::Null);
  auto project = SlideshowProject::createNewBundleProject(name);
  EXPECT_TRUE(project);
  SlideshowProject::retainProject(project);
  SlideshowProjectManager::creatNewDefaultSlideshowProjectManager();
  SlideshowProject::setStrLastProjectBundlePath(project->strMacProjectBundleFullPath());
  // The default song is not wanted in these shows.
  project->musicArray().clear();
  return project;
}

QString writePhoto(const QString& path, QSize size, QColor colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  EXPECT_TRUE(image.save(path)) << path.toStdString();
  return path;
}

bool appendPhotos(QWidget* window, SlideshowMainObject* controller) {
  QPushButton* append = nullptr;
  // When several buttons share the text, the last one found is used.
  for (auto* button : window->findChildren<QPushButton*>())
    if (button->text() == "Append Photos") append = button;
  if (!append) return false;
  append->click();
  // True only if the import ends within 60 s and the main queue then drains; a timeout gives
  // false.
  return waitUntil([&] { return !controller->isImporting(); }, 60000) && drainMainQueue();
}

// The mutex guards the counter, the map of asked sides and the held path; hold() shuts the gate
// and release() opens it.
struct DecodeWatch::State {
  mutable std::mutex mutex;
  int guiDecodes = 0;
  std::map<QString, std::vector<int>> asked;
  QString held;
  Gate gate{true};  // where a decode of the held file waits
  // A decode on the GUI thread is only counted and never parked; only a decode of the held path on
  // another thread waits.
  void watch(const QString& path) {
    {
      std::lock_guard lock(mutex);
      if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        ++guiDecodes;
        return;
      }
      // An empty held path means nothing is held.
      if (held.isEmpty() || path != held) return;
    }
    // The gate is passed outside the lock, so hold(), release() and the readers are not blocked
    // while a decode waits.
    gate.pass();
  }
};

DecodeWatch::DecodeWatch() : state_(std::make_shared<State>()) {
  auto decoders = std::make_shared<PictureDecodeRoute::Decoders>();
  std::shared_ptr<State> state = state_;
  // The asked side is recorded before the possible wait, so a held decode is listed too.
  decoders->file = [state](const QString& path, const DecodeOptions& options) {
    {
      std::lock_guard lock(state->mutex);
      state->asked[path].push_back(options.maxSide);
    }
    state->watch(path);
    return ImageDecoder::decodeFile(path, options);
  };
  // A decode of bytes is matched by its hint, the file name the reader gives.
  decoders->data = [state](const QByteArray& bytes, const DecodeOptions& options, const QString& hint) {
    state->watch(hint);
    return ImageDecoder::decodeData(bytes, options, hint);
  };
  decoders->edit = [state](const QString& path, const QByteArray& bytes, const QString& hint,
                           const PictureEdit& edit) {
    // An edit of bytes is matched by its hint, an edit of a file by its path.
    state->watch(path.isEmpty() ? hint : path);
    return path.isEmpty() ? editDataHere(bytes, hint, edit) : editFileHere(path, edit);
  };
  // The route in place before is kept so the destructor can reinstall it.
  previous_ = PictureDecodeRoute::install(std::move(decoders));
}

DecodeWatch::~DecodeWatch() {
  // Released first so that no decode is left parked once the route is swapped back.
  release();
  PictureDecodeRoute::install(std::move(previous_));
}

std::vector<int> DecodeWatch::sidesAsked(const QString& path) const {
  std::lock_guard lock(state_->mutex);
  const auto it = state_->asked.find(path);
  // A copy; empty when `path` was never decoded.
  return it == state_->asked.end() ? std::vector<int>() : it->second;
}

int DecodeWatch::guiThreadDecodes() const {
  std::lock_guard lock(state_->mutex);
  return state_->guiDecodes;
}

// Only one path is held at a time; a second hold() replaces the first.
void DecodeWatch::hold(const QString& path) {
  std::lock_guard lock(state_->mutex);
  state_->held = path;
  state_->gate.shut();
}

bool DecodeWatch::holding() const { return state_->gate.waiting(); }

// The path is cleared before the gate opens, so a decode that arrives afterwards does not park
// again.
void DecodeWatch::release() {
  {
    std::lock_guard lock(state_->mutex);
    state_->held.clear();
  }
  state_->gate.open();
}

QString writeBrokenPhoto(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("\xff\xd8\xff\xe0 this is not a picture at all");
  return path;
}

QString writeClip(const QString& path) {
  // Needs the ffmpeg tool on the path; any exit code but 0 fails the test.
  EXPECT_EQ(QProcess::execute("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                         "testsrc=size=64x48:rate=10", "-t", "0.5", "-c:v", "mpeg4", path}),
            0);
  return path;
}

QAction* menuAction(QWidget* window, const QString& text) {
  for (QAction* action : window->findChildren<QAction*>()) {
    if (action->text() == text) return action;
  }
  return nullptr;
}

QPointF slideCellCentre(TimelineScrollView* timeline, int index) {
  auto project = SlideshowProject::currentProject();
  // Positions are recomputed first so the cell's rectangle is current.
  project->updateTimelineItemsPosition();
  const QPointF centre = project->slideshowArray().at(index)->timelineRect().center();
  TimelineContentView* content = timeline->contentView();
  // The timeline's rectangles are flipped on the content view's height into widget coordinates,
  // then mapped into the viewport.
  return QPointF(content->mapTo(timeline->viewport(),
                                TimelineGeometry::flipPoint(centre, content->height()).toPoint()));
}

PromptRecorder::PromptRecorder() {
  ShellPrompts& prompts = ShellPrompts::shared();
  // The whole prompt set is copied and restored by the destructor; confirm always answers no.
  saved_ = prompts;
  prompts.alert = [this](QWidget*, const QString& title, const QString& message) { alerts << title + "|" + message; };
  prompts.openFiles = [this](QWidget*, const QString&, const QStringList&, bool, const QString&) { return files; };
  prompts.confirm = [](QWidget*, const QString&, const QString&, const QString&, const QString&) { return false; };
  prompts.notice = [this](QWidget*, const QString& title, const QString& message, const QString& selectable) {
    alerts << title + "|" + message + "|" + selectable;
  };
}

PromptRecorder::~PromptRecorder() { ShellPrompts::shared() = saved_; }

struct HeldThumbnailWrite::State {
  std::mutex mutex;
  std::condition_variable changed;
  SlideItemPtr listed;
  bool released = false;
};

HeldThumbnailWrite::HeldThumbnailWrite(SlideshowMainObject* controller) : state_(std::make_shared<State>()) {
  // The observer keeps the state: an import that reaches it after this
  // goes finds it released.
  controller->setThumbnailObserverForTesting([state = state_](const SlideItemPtr& slide) {
    // The slide is published and waiters woken, then the import thread waits with the lock let go
    // until released.
    std::unique_lock lock(state->mutex);
    state->listed = slide;
    state->changed.notify_all();
    state->changed.wait(lock, [&] { return state->released; });
  });
}

HeldThumbnailWrite::~HeldThumbnailWrite() { letGo(); }

SlideItemPtr HeldThumbnailWrite::waitForListed() {
  // Uses waitUntil's default limit; if no slide is listed by then, null is returned.
  waitUntil([this] {
    std::lock_guard lock(state_->mutex);
    return state_->listed != nullptr;
  });
  std::lock_guard lock(state_->mutex);
  return state_->listed;
}

void HeldThumbnailWrite::letGo() {
  std::lock_guard lock(state_->mutex);
  // Released stays set, so any later thumbnail write passes the observer without waiting.
  state_->released = true;
  state_->changed.notify_all();
}

}  // namespace tessaly::test

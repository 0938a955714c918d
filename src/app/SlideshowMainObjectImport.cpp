// The photo import pipeline: a request's photos become slides at once (each
// listed, saved and given its timeline thumbnail), and one long-lived resize
// thread then writes every slide's large picture and blurred background, one
// photo at a time. Photos that cannot be read are taken out again and
// reported together.

#include "app/AppConstants.h"
#include "app/SlideshowMainObject.h"
#include "model/MediaFileNames.h"
#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowProjectManager.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/image/PhotoKinds.h"
#include "platform/image/PhotoImportImages.h"

#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>

#include <pthread.h>

#include <chrono>
#include <thread>

namespace tessaly {

// The resize queue and the resize thread's own state. Shared by pointer with
// the thread so neither outlives the other's use of it.
struct SlideshowMainObject::ImportState : std::enable_shared_from_this<ImportState> {
  mutable std::mutex lock;  // guards everything below
  std::condition_variable wake;
  std::deque<ImportQueueEntry> queue;
  // Photos not added, reported together once every import asked for has
  // placed its slides and the resize thread has worked through them.
  std::vector<ImportQueueEntry> failed;
  bool resizing = false;  // an entry is out of the queue and being worked on
  SlideItemPtr resizingItem;  // its slide
  ImportQueueEntry resizingEntry;  // its entry
  // Slides listed in the show whose entry is not queued yet (their
  // thumbnail is being written): they belong to the import already.
  // `first`: asked to go to the head of the queue once queued.
  struct Listed {
    SlideItemPtr item;
    bool first = false;
  };
  std::vector<Listed> listed;
  bool held = false;          // tests: take no entry
  bool stopping = false;
  bool resizeEnded = false;   // the resize thread has returned
  // The quit's deadline passed with the resize thread still writing the
  // slide `resizingItem`: that slide counts as unwritten (its entry is
  // `givenUpEntry`), and the thread removes what it writes should its call
  // ever return.
  bool givenUp = false;
  ImportQueueEntry givenUpEntry;
  // The quit has been decided: no photo of a request joins a project from
  // now on (the resize thread goes on until the controller's tear-down).
  bool requestsStopped = false;
  // Ends the wait of a request's step handed to the main thread (the step
  // has run or been dropped, or the requests are stopped).
  std::condition_variable mainStepEnded;
  std::thread thread;
  // The project an import request works for; its photos go nowhere else.
  std::weak_ptr<SlideshowProject> requestProject;
  quint64 requestImport = 0;  // its number in the preview state
  bool requestRunning = false;
  std::function<void()> mainStepQueuedObserver;  // tests

  // A request ends at once once stopped: at the quit, or as the controller goes.
  bool requestStopped() {
    std::lock_guard<std::mutex> guard(lock);
    return stopping || requestsStopped;
  }

  // Runs a request's step on the main thread and waits for it. The main
  // thread decides, as the step comes up, whether it runs: a step still
  // queued when the requests are stopped never runs, whatever events the
  // main thread runs after the stop (the quit's waits run them). False
  // when the step did not run; true when it did (inline on the main thread).
  bool callMain(const std::function<void()>& fn) {
    if (Dispatch::isMainThread()) {
      if (requestStopped()) return false;
      fn();
      return true;
    }
    enum class Step { Queued, Running, Ran, Dropped };
    // `fn` refers to the waiting thread's locals: it runs only while that
    // thread waits, never once the thread has dropped the step and gone on.
    auto step = std::make_shared<Step>(Step::Queued);
    Dispatch::asyncMain([state = shared_from_this(), step, fn] {
      {
        std::lock_guard<std::mutex> guard(state->lock);
        if (*step != Step::Queued) return;
        if (state->stopping || state->requestsStopped) {
          *step = Step::Dropped;
          state->mainStepEnded.notify_all();
          return;
        }
        *step = Step::Running;
      }
      fn();
      std::lock_guard<std::mutex> guard(state->lock);
      *step = Step::Ran;
      state->mainStepEnded.notify_all();
    });
    std::unique_lock<std::mutex> guard(lock);
    if (mainStepQueuedObserver) {
      const std::function<void()> observer = mainStepQueuedObserver;
      guard.unlock();
      observer();
      guard.lock();
    }
    // A step the main thread has begun is waited for; one it has not may be
    // given up once the requests are stopped (the main thread may never run
    // events again: the tear-down waits for this thread).
    mainStepEnded.wait(guard, [&] {
      return *step == Step::Ran || *step == Step::Dropped ||
             (*step == Step::Queued && (stopping || requestsStopped));
    });
    if (*step == Step::Queued) *step = Step::Dropped;
    return *step == Step::Ran;
  }
};

namespace {

QList<QUrl> urlsOfPaths(const QStringList& paths) {
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  return urls;
}

// Every extension the photo decoder reads, for the open panel.
QStringList readablePhotoExtensions() { return PhotoKinds::fileExtensions(); }

}  // namespace

// ---- Threads ----------------------------------------------------------------------------

void SlideshowMainObject::startResizeThread() {
  import_ = std::make_shared<ImportState>();
  importQueue_ = std::make_unique<SerialQueue>("import");
  import_->thread = std::thread([this, state = import_] {
    pthread_setname_np(pthread_self(), "photo resize");
    threadImageResizeAndProcess(state);
    {
      std::lock_guard<std::mutex> lock(state->lock);
      state->resizeEnded = true;
    }
    state->wake.notify_all();
  });
}

void SlideshowMainObject::stopPhotoImports() {
  if (!import_) return;
  {
    std::lock_guard<std::mutex> lock(import_->lock);
    import_->requestsStopped = true;
  }
  import_->mainStepEnded.notify_all();
}

bool SlideshowMainObject::stopImportThreads(std::optional<std::chrono::steady_clock::time_point> deadline) {
  if (!import_) return true;
  {
    std::lock_guard<std::mutex> lock(import_->lock);
    import_->stopping = true;
  }
  import_->wake.notify_all();
  import_->mainStepEnded.notify_all();
  // Requests still queued see the stop and end without touching anything;
  // one waiting for the main thread gives up its wait.
  bool ended = true;
  if (importQueue_) {
    if (!deadline || importQueue_->finishUntil(*deadline))
      importQueue_.reset();
    else
      ended = false;  // the queue stays, its thread on it, to the program's end
  }
  if (import_->thread.joinable()) {
    std::unique_lock<std::mutex> lock(import_->lock);
    // A thread not resizing returns as it wakes: the join waits for nothing else.
    const auto returned = [this] { return import_->resizeEnded || !import_->resizing; };
    if (!deadline || import_->wake.wait_until(lock, *deadline, returned)) {
      lock.unlock();
      import_->thread.join();
    } else {
      // Held in a disk call: its slide is dropped with the unwritten ones,
      // and the thread, let go, works only from the shared state.
      import_->givenUp = true;
      if (import_->resizing) import_->givenUpEntry = import_->resizingEntry;
      lock.unlock();
      import_->thread.detach();
      ended = false;
    }
  }
  dropUnwrittenSlides();
  return ended;
}

void SlideshowMainObject::dropUnwrittenSlides() {
  std::deque<ImportQueueEntry> unwritten;
  {
    std::lock_guard<std::mutex> lock(import_->lock);
    unwritten = std::exchange(import_->queue, {});
    if (import_->givenUp && import_->givenUpEntry.item) unwritten.push_front(import_->givenUpEntry);
  }
  // A project opened again drops a slide without its picture, and would
  // keep the files its import did write (the thumbnail) for ever: such a
  // slide goes now, with its files.
  std::vector<std::shared_ptr<SlideshowProject>> changed;
  for (const ImportQueueEntry& entry : unwritten) {
    for (const QString& path : {entry.thumbnailPath, entry.picturePath, entry.backgroundPath}) {
      if (!path.isEmpty()) QFile::remove(path);
    }
    const auto project = entry.project.lock();
    if (project && project->slideshowArray().removeAll(entry.item) > 0 &&
        std::find(changed.begin(), changed.end(), project) == changed.end())
      changed.push_back(project);
  }
  for (const auto& project : changed) {
    // A project closed since is written back into its own file.
    if (project == SlideshowProject::currentProject())
      project->setBIsDirty(true);
    else
      project->saveProjectToFile();
  }
}

void SlideshowMainObject::threadImageResizeAndProcess(const std::shared_ptr<ImportState>& state) {
  for (;;) {
    ImportQueueEntry entry;
    {
      // The thread sleeps until an entry is queued (or it is released, or
      // stopped); nothing here looks at the queue on a clock.
      std::unique_lock<std::mutex> lock(state->lock);
      state->wake.wait(lock, [&] { return state->stopping || (!state->held && !state->queue.empty()); });
      if (state->stopping) return;
      entry = std::move(state->queue.front());
      state->queue.pop_front();
      state->resizing = true;
      state->resizingItem = entry.item;
      state->resizingEntry = entry;
    }
    // Decoding and writing happen outside the lock: the import thread and
    // the main thread only ever wait for queue changes.
    const bool ok = loadAndResizeItem(entry, &entry.reason);
    {
      std::lock_guard<std::mutex> lock(state->lock);
      if (state->givenUp) {
        // The quit went on without this slide (it is not in the saved
        // project): what was written for it goes, and nothing is told.
        for (const QString& path : {entry.thumbnailPath, entry.picturePath, entry.backgroundPath})
          if (!path.isEmpty()) QFile::remove(path);
        return;
      }
      // The slide is ready now (it left the queue after its files were
      // written): whoever waits for it on the main thread hears it. Posted
      // before the import can be seen done (isImporting), so a turn pressed
      // meanwhile is queued by the time the main thread's queue is drained.
      if (ok && entry.item) {
        std::weak_ptr<int> alive = aliveForThreads_;
        Dispatch::asyncMain([this, alive, item = entry.item] {
          if (!alive.expired()) slidePicturesWrittenByImport(item);
        });
      }
      state->resizing = false;
      state->resizingItem.reset();
      state->resizingEntry = {};
      if (!ok) state->failed.push_back(entry);
      // Told before anyone can see the import done (isImporting).
      reportFailedPhotosWhenDone(*state);
    }
  }
}

void SlideshowMainObject::reportFailedPhotosWhenDone(ImportState& state) {
  // Still working: an import asked for or placing its slides, a photo
  // queued or being resized. Its end (the last of these events) reports.
  if (state.failed.empty() || pendingImportRequests_.load() > 0 || state.requestRunning || !state.queue.empty() ||
      state.resizing || !state.listed.empty())
    return;
  QVariantList failedEntries;
  for (const ImportQueueEntry& failed : state.failed) failedEntries << failed.toVariantMap();
  state.failed.clear();
  // Queued after the refused slides' removals (posted to the main thread
  // before), so the alert comes once they have left the show; queued from
  // the main thread too, since the alert must not wait with the lock held.
  Dispatch::asyncMain([failedEntries] {
    NotificationCenter::defaultCenter().post(app::kNotifyAddPhotoFailed, failedEntries);
  });
}

void SlideshowMainObject::reportFilesLeftOut(const std::vector<ImportQueueEntry>& entries) {
  if (entries.empty()) return;
  std::lock_guard<std::mutex> lock(import_->lock);
  import_->failed.insert(import_->failed.end(), entries.begin(), entries.end());
  // Told with the photos an import under way leaves out, else at once.
  reportFailedPhotosWhenDone(*import_);
}

void SlideshowMainObject::setMainStepQueuedObserverForTesting(std::function<void()> observer) {
  std::lock_guard<std::mutex> lock(import_->lock);
  import_->mainStepQueuedObserver = std::move(observer);
}

void SlideshowMainObject::holdResizeThread(bool hold) {
  {
    std::lock_guard<std::mutex> lock(import_->lock);
    import_->held = hold;
  }
  import_->wake.notify_all();
}

bool SlideshowMainObject::isInImportQueue(const SlideItemPtr& item) const {
  if (!item) return false;
  std::lock_guard<std::mutex> lock(import_->lock);
  if (import_->resizingItem == item) return true;
  if (std::any_of(import_->listed.begin(), import_->listed.end(),
                  [&](const ImportState::Listed& l) { return l.item == item; }))
    return true;
  return std::any_of(import_->queue.begin(), import_->queue.end(),
                     [&](const ImportQueueEntry& e) { return e.item == item; });
}

std::size_t SlideshowMainObject::resizeQueueLength() const {
  std::lock_guard<std::mutex> lock(import_->lock);
  return import_->queue.size();
}

bool SlideshowMainObject::isImporting() const {
  if (pendingImportRequests_.load() > 0) return true;
  std::lock_guard<std::mutex> lock(import_->lock);
  return !import_->queue.empty() || import_->resizing;
}

// ---- Doors -------------------------------------------------------------------------------

void SlideshowMainObject::AcceptFileDropped(const QStringList& paths, int index) {
  stop();
  QStringList photos, songs, clips;
  // Files of no kind imported are named, with the reason, in the message of
  // the photos not added: a drop never loses a file without a word.
  std::vector<ImportQueueEntry> leftOut;
  for (const QString& path : paths) {
    const QFileInfo info(path);
    const QString ext = info.suffix().toLower();
    if (info.isDir()) {
      leftOut.push_back({.sourcePath = path, .reason = localized(app::kTextDroppedFolder)});
    } else if (isPhotoFile(ext)) {
      photos << path;
    } else if (isMusicFile(ext)) {
      songs << path;
    } else if (isVideoFile(ext)) {
      clips << path;
    } else {
      leftOut.push_back({.sourcePath = path, .reason = localized(app::kTextNotAnImportedKind)});
    }
  }
  // A drop left of the first cell counts as slide 0.
  const quint64 at = static_cast<quint64>(std::max(index, 0));
  if (!photos.isEmpty()) {
    auto project = SlideshowProject::currentProject();
    const quint64 count = project ? static_cast<quint64>(project->slideshowArray().size()) : 0;
    importPhotos(urlsOfPaths(photos), at >= count, at);
  }
  if (!songs.isEmpty()) addMusicToProject(urlsOfPaths(songs));
  if (!clips.isEmpty()) addVideoToProject(urlsOfPaths(clips), index);
  // After the photos' request is asked for, so they are told together.
  reportFilesLeftOut(leftOut);
}

void SlideshowMainObject::buttonAddPhotoClicked() {
  stop();
  const QStringList picked = ShellPrompts::shared().openFiles(outlets_.mainWindow, app::kTextAddPhotos,
                                                             readablePhotoExtensions(), true, QString());
  if (picked.isEmpty()) return;
  // With no selection (-1) the index lies past the slides: the photos are
  // appended.
  const int selected = nCurrentSlideshowItemIndex();
  importPhotos(urlsOfPaths(picked), false,
               selected < 0 ? std::numeric_limits<quint64>::max() : static_cast<quint64>(selected));
}

void SlideshowMainObject::buttonAppendPhotoClicked() {
  stop();
  const QStringList picked = ShellPrompts::shared().openFiles(outlets_.mainWindow, app::kTextAddPhotos,
                                                             readablePhotoExtensions(), true, QString());
  if (picked.isEmpty()) return;
  importPhotos(urlsOfPaths(picked), true);
}

void SlideshowMainObject::importPhotos(const QList<QUrl>& urls, bool append, quint64 insertIndex) {
  if (urls.isEmpty() || !importQueue_) return;
  ++pendingImportRequests_;
  // A person's choice after this moment wins over the import's own
  // selection (see PreviewState).
  const quint64 token = preview_->importAsked();
  // Requests run one at a time, in order: two imports never interleave
  // their slides or race on the insert index.
  std::weak_ptr<SlideshowProject> project = SlideshowProject::mainProject();
  importQueue_->async([this, urls, append, insertIndex, project, token] {
    {
      std::lock_guard<std::mutex> lock(import_->lock);
      import_->requestProject = project;
      import_->requestRunning = true;
    }
    runImportRequest(urls, append, insertIndex, token);
    std::lock_guard<std::mutex> lock(import_->lock);
    import_->requestProject.reset();
    import_->requestImport = 0;
    import_->requestRunning = false;
    --pendingImportRequests_;
    // Photos refused meanwhile are told now if the resize thread has
    // nothing of this import left (else its last resize tells them).
    reportFailedPhotosWhenDone(*import_);
  });
}

// ---- Stage 1: the import thread -----------------------------------------------------

void SlideshowMainObject::runImportRequest(const QList<QUrl>& urls, bool append, quint64 insertIndex,
                                           quint64 token) {
  const std::shared_ptr<ImportState> state = import_;
  quint64 firstIndex = 0;
  QPoint scrollPosition;
  if (!state->callMain(
          [&] {
            auto project = SlideshowProject::currentProject();
            const quint64 count = project ? static_cast<quint64>(project->slideshowArray().size()) : 0;
            firstIndex = append ? count : std::min(insertIndex, count);
            setNSlideInsertIndex(firstIndex);
            if (outlets_.scrollView1)
              scrollPosition = {outlets_.scrollView1->horizontalScrollBar()->value(),
                                outlets_.scrollView1->verticalScrollBar()->value()};
            const quint64 import = preview_->importBegan(token);
            std::lock_guard<std::mutex> lock(state->lock);
            state->requestImport = import;
          }))
    return;

  // Each photo goes right after the one before: a slide the user adds or
  // removes meanwhile (a blank picture, a delete) never splits the photos
  // of this request or sends the rest elsewhere.
  quint64 next = firstIndex;
  SlideItemPtr previous;
  QList<SlideItemPtr> placedSlides;
  for (const QUrl& url : urls) {
    if (state->requestStopped()) return;
    quint64 placed = next;
    if (SlideItemPtr item = addImageToProjectAt(url, append, next, previous, &placed)) {
      previous = item;
      next = placed;
      placedSlides << item;
    }
    ++next;
    setNSlideInsertIndex(next);
  }
  if (!state->callMain([this] { layoutScrollImages(); })) return;

  // The import's end is told to the preview's owner, which selects and
  // shows the first slide unless the person chose one meanwhile.
  state->callMain(
      [&] {
        std::shared_ptr<SlideshowProject> requested;
        {
          std::lock_guard<std::mutex> lock(state->lock);
          requested = state->requestProject.lock();
        }
        if (!requested || requested != SlideshowProject::currentProject()) return;
        // Its first slide still in the show (photos refused meanwhile have
        // left it), or none.
        int first = -1;
        for (const SlideItemPtr& slide : std::as_const(placedSlides)) {
          first = static_cast<int>(requested->slideshowArray().indexOf(slide));
          if (first >= 0) break;
        }
        quint64 import = 0;
        {
          std::lock_guard<std::mutex> lock(state->lock);
          import = state->requestImport;
        }
        if (!preview_->imported(token, import, first)) return;
        if (append) {
          ensureCurrentSlideThumbnailVisible();
        } else if (outlets_.scrollView1) {
          outlets_.scrollView1->horizontalScrollBar()->setValue(scrollPosition.x());
          outlets_.scrollView1->verticalScrollBar()->setValue(scrollPosition.y());
        }
      });
}

SlideItemPtr SlideshowMainObject::addImageToProject_thread(const QUrl& url, bool bAppend) {
  return addImageToProjectAt(url, bAppend, std::nullopt, nullptr);
}

SlideItemPtr SlideshowMainObject::addImageToProjectAt(const QUrl& url, bool bAppend, std::optional<quint64> at,
                                                      const SlideItemPtr& after, quint64* placed,
                                                      QString* refusal) {
  const std::shared_ptr<ImportState> state = import_;
  std::shared_ptr<SlideshowProject> expected;
  bool fromRequest = false;
  quint64 import = 0;
  {
    std::lock_guard<std::mutex> lock(state->lock);
    if (state->requestRunning && importQueue_ && importQueue_->isCurrent()) {
      fromRequest = true;
      expected = state->requestProject.lock();
      import = state->requestImport;
    }
  }
  if (fromRequest && !expected) return nullptr;  // that project has been closed

  ImportQueueEntry entry;
  entry.sourcePath = url.isLocalFile() ? url.toLocalFile() : url.path();
  bool inserted = false;
  bool onlySlide = false;
  // The slide list, the save and the timeline belong to the main thread.
  const bool ran = state->callMain(
      [&] {
        auto project = SlideshowProject::currentProject();
        if (!project || (fromRequest && project != expected)) return;
        QList<SlideItemPtr>& slides = project->slideshowArray();
        entry.itemIndex = static_cast<quint64>(slides.size());
        if (project->isFull()) {
          entry.reason = SlideshowProject::fullProjectReason();
          return;
        }
        auto item = std::make_shared<SlideItem>();
        item->setStrOriginalFileName(entry.sourcePath);
        item->setFSecPhotoDuration(project->fltPhotoDuration());
        item->setFSecTransitionDuration(project->fltTransitionDuration());
        if (auto themes = project->themeManger()) themes->setSlideItemFromCurrentTheme(*item);
        const QString contents = project->strMacProjectBundleContentsPath();
        item->setFileName(uniqueTimestampedName(contents, model::kSlideImageNameFormat));
        item->setBackgroudImageFileName(uniqueTimestampedName(contents, model::kSlideBackgroundNameFormat));
        item->setStrThumbFileName(uniqueTimestampedName(contents, model::kSlideThumbNameFormat));

        qsizetype place = -1;
        const qsizetype anchor = after ? slides.indexOf(after) : -1;
        if (anchor >= 0) {
          if (anchor + 1 < slides.size()) place = anchor + 1;
        } else if (!bAppend) {
          const quint64 index = at ? *at : nSlideInsertIndex();
          if (index < static_cast<quint64>(slides.size())) place = static_cast<qsizetype>(index);
        }
        if (!project->addSlide(item, place, &entry.reason)) return;
        inserted = place >= 0;
        const qsizetype where = inserted ? place : slides.size() - 1;
        // A selected slide after it moves along, still selected.
        preview_->inserted(static_cast<int>(where), import);
        if (placed) *placed = static_cast<quint64>(where);
        onlySlide = !inserted && slides.size() == 1;
        layoutScrollImages();
        project->setBIsDirty(true);
        updateProjectInfo();

        entry.item = item;
        {
          // From this moment on the slide is the import's: a turn or a
          // preview asked for before its entry is queued waits for it.
          std::lock_guard<std::mutex> lock(state->lock);
          state->listed.push_back({item, false});
        }
        entry.project = project;
        entry.importId = import;
        entry.picturePath = item->fileName();
        entry.backgroundPath = item->backgroudImageFileName();
        entry.thumbnailPath = item->strThumbFileName();
        if (auto manager = SlideshowProjectManager::defaultSlideshowProjectManager())
          entry.maxSide = manager->nMaxImageWidth();
      });
  if (!ran) return nullptr;
  if (!entry.item) {
    if (entry.reason.isEmpty()) return nullptr;  // no project to add to
    // The project is full: the photo is not added, and the person is told
    // why, with the import's other photos that were not added.
    if (refusal) {
      *refusal = entry.reason;
    } else {
      {
        std::lock_guard<std::mutex> lock(state->lock);
        state->failed.push_back(std::move(entry));
      }
      state->wake.notify_all();
    }
    return nullptr;
  }

  // A photo that cannot be read gets no thumbnail here; the resize thread
  // then fails on it too, takes the slide out and reports it.
  if (thumbnailObserver_) thumbnailObserver_(entry.item);
  // The slide was listed, and may have been drawn, before its thumbnail was
  // there: the timeline is told it is.
  if (PhotoImportImages::writeThumbnail(entry.sourcePath, entry.thumbnailPath))
    NotificationCenter::defaultCenter().postOnMainThread(model::kNotifySlidePicturesChanged,
                                                         QStringList{entry.thumbnailPath});

  SlideItemPtr item = entry.item;
  {
    std::lock_guard<std::mutex> lock(state->lock);
    auto listed = std::find_if(state->listed.begin(), state->listed.end(),
                               [&](const ImportState::Listed& l) { return l.item == item; });
    const bool first = listed != state->listed.end() && listed->first;
    if (listed != state->listed.end()) state->listed.erase(listed);
    // An inserted slide is likely the one the user looks at: it goes first,
    // as does one a person asked for while its thumbnail was written.
    if (inserted || first)
      state->queue.push_front(std::move(entry));
    else
      state->queue.push_back(std::move(entry));
  }
  state->wake.notify_all();
  if (onlySlide) {
    std::weak_ptr<int> alive = aliveForThreads_;
    Dispatch::asyncMain([this, alive] {
      if (!alive.expired()) layoutMusicSubViews();
    });
  }
  return item;
}

// ---- Stage 2: the resize thread -------------------------------------------------------

bool SlideshowMainObject::loadAndResizeItem(const ImportQueueEntry& entry, QString* reason) {
  QString error;
  const bool ok = !entry.picturePath.isEmpty() &&
                  PhotoImportImages::writeSlidePictureAndBackground(entry.sourcePath, entry.picturePath,
                                                                    entry.backgroundPath, entry.maxSide, &error);
  if (ok) return true;
  if (reason) *reason = error;
  if (entry.item) {
    std::weak_ptr<int> alive = aliveForThreads_;
    Dispatch::asyncMain([this, alive, entry] {
      if (!alive.expired()) removeFailedSlide(entry);
    });
  }
  return false;
}

void SlideshowMainObject::removeFailedSlide(const ImportQueueEntry& entry) {
  auto project = entry.project.lock();
  if (!project) return;
  QList<SlideItemPtr>& slides = project->slideshowArray();
  const qsizetype at = slides.indexOf(entry.item);
  if (at < 0) return;
  if (project != SlideshowProject::currentProject()) {
    // The slide went into a project that has been closed since: it is
    // taken out of that project's file.
    slides.removeAt(at);
    project->saveProjectToFile();
    return;
  }
  slides.removeAt(at);
  turnsWaiting_.removeAll(entry.item);
  // A slide after the refused one keeps its selection as it moves up; a
  // preview that showed the refused slide shows the selection instead.
  preview_->refused(static_cast<int>(at), slides.size(), entry.importId);
  layoutScrollImages();
  project->setBIsDirty(true);
  updateProjectInfo();
}

void SlideshowMainObject::moveItemToThreadArrayHead(const SlideItemPtr& item) {
  if (!item) return;
  std::lock_guard<std::mutex> lock(import_->lock);
  for (ImportState::Listed& listed : import_->listed) {
    if (listed.item == item) listed.first = true;  // queued at the head
  }
  auto& queue = import_->queue;
  auto found = std::find_if(queue.begin(), queue.end(), [&](const ImportQueueEntry& e) { return e.item == item; });
  if (found == queue.end()) return;
  // Entries from the slide on keep their order and go ahead of the rest.
  std::rotate(queue.begin(), found, queue.end());
}

}  // namespace tessaly

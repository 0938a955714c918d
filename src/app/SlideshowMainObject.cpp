#include "app/SlideshowMainObject.h"

#include "app/AppConstants.h"
#include "app/ColorSampleWorker.h"
#include "app/PictureEditQueue.h"
#include "app/OpenPanelFolders.h"
#include "app/OpenPanelPicks.h"
#include "app/SelectableNotice.h"
#include "encode/DirectorFrameSource.h"
#include "encode/EncodeConstants.h"
#include "encode/EncoderController.h"
#include "encode/FFMMP4CreateObject.h"
#include "encode/MusicDirector.h"
#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowProjectManager.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/DisplaySleepBlocker.h"
#include "render/NSGLView.h"
#include "render/RenderConstants.h"
#include "render/SlideshowDirector.h"
#include "views/ViewsConstants.h"
#include "views/panels/PanZoomObject.h"
#include "views/timeline/MusicTimelineViewController.h"
#include "views/timeline/TimelineImages.h"
#include "views/timeline/TimelineScrollView.h"
#include "views/timeline/WaveSampleProvider.h"

#include <QFileDialog>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>

namespace tessaly {

namespace {

// The timeline's background: device white 54/255.
constexpr int kTimelineBackgroundGrey = 54;

QString joinedFilter(const QStringList& extensions) {
  QStringList patterns;
  for (const QString& ext : extensions) patterns << "*." + ext << "*." + ext.toUpper();
  return patterns.join(' ');
}

std::atomic<AudioOutput::Device> g_audioDevice{AudioOutput::Device::Automatic};

}  // namespace

void SlideshowMainObject::setAudioDevice(AudioOutput::Device device) { g_audioDevice.store(device); }

// ---- Prompts ----------------------------------------------------------------------

ShellPrompts& ShellPrompts::shared() {
  static ShellPrompts prompts{
      [](QWidget* parent, const QString& title, const QString& message) {
        QMessageBox box(parent);
        box.setIcon(QMessageBox::Warning);
        box.setText(title);
        box.setInformativeText(message);
        box.setTextFormat(Qt::PlainText);
        box.addButton(localized(app::kTextOK), QMessageBox::AcceptRole);
        box.exec();
      },
      [](QWidget* parent, const QString& title, const QStringList& extensions, bool multiple,
         const QString& startFolder) {
        // "All files" as a second choice shows files of other kinds too. A
        // name typed for a file the type filter hides is answered as well
        // (openPanelPicks): the import names such a file with its reason.
        const QString filter =
            extensions.isEmpty() ? QString() : joinedFilter(extensions) + ";;" + localized(QStringLiteral("All files")) + " (*)";
        UserDefaults& defaults = UserDefaults::standard();
        const QString start =
            startFolder.isEmpty() ? openPanelStartFolder(title, extensions, defaults) : startFolder;
        QFileDialog panel(parent, title, start, filter);
        panel.setAcceptMode(QFileDialog::AcceptOpen);
        panel.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        QStringList picked;
        if (panel.exec() == QDialog::Accepted) picked = openPanelPicks(panel);
        if (!multiple && picked.size() > 1) picked.resize(1);
        rememberOpenPanelFolder(title, picked, defaults);
        return picked;
      },
      [](QWidget* parent, const QString& title, const QString& message, const QString& defaultButton,
         const QString& otherButton) {
        QMessageBox box(parent);
        box.setText(title);
        box.setInformativeText(message);
        QPushButton* yes = box.addButton(defaultButton, QMessageBox::AcceptRole);
        box.addButton(otherButton, QMessageBox::RejectRole);
        box.setDefaultButton(yes);
        box.exec();
        return box.clickedButton() == yes;
      },
      [](QWidget* parent, const QString& title, const QString& message, const QString& selectable) {
        showSelectableNotice(parent, title, message, selectable);
      }};
  return prompts;
}

QVariantMap ImportQueueEntry::toVariantMap() const {
  QVariantMap map{{app::kSlideImageFileName, sourcePath},
                  {app::kItemData, QVariant::fromValue(item)},
                  {app::kItemIndex, QVariant::fromValue<qulonglong>(itemIndex)}};
  if (!reason.isEmpty()) map.insert(app::kFailureReason, reason);
  return map;
}

// ---- Construction ---------------------------------------------------------------------

std::shared_ptr<SlideshowMainObject> SlideshowMainObject::create() {
  std::shared_ptr<SlideshowMainObject> object(new SlideshowMainObject());
  object->init();
  return object;
}

SlideshowMainObject::SlideshowMainObject() : QObject(nullptr) {}

SlideshowMainObject::~SlideshowMainObject() { tearDown(); }

void SlideshowMainObject::observe(const char* name, void (SlideshowMainObject::*handler)(const Notification&)) {
  std::weak_ptr<int> alive = alive_;
  auto token = NotificationCenter::defaultCenter().addObserver(
      QString::fromLatin1(name), [this, handler, alive](const Notification& note) {
        if (alive.expired()) return;
        // Every handler but the songs' start works on widgets and the
        // project: a post from another thread is carried to the main thread.
        if (Dispatch::isMainThread() || handler == &SlideshowMainObject::startPlayMusic) {
          (this->*handler)(note);
          return;
        }
        Dispatch::asyncMain([this, handler, alive, note] {
          if (!alive.expired()) (this->*handler)(note);
        });
      });
  observers_.emplace_back(NotificationCenter::defaultCenter(), std::move(token));
}

void SlideshowMainObject::init() {
  preview_ = std::make_unique<PreviewState>(PreviewState::Effects{
      [this](int index) { applySelection(index); }, [this](bool again) { presentPreview(again); }});
  startResizeThread();
  encoderController_.reset();

  // First group, in the routing order.
  using M = SlideshowMainObject;
  observe(views::kNotifyThemeItemSelected, &M::SlideshowThemeSelected);
  observe(app::kNotifyFullScreenOperBtnClicked, &M::notifyFullScreenOperBtnClicked);
  observe(views::kNotifyTimelineCellClicked, &M::notifyTimelineCellClicked);
  observe(app::kNotifyTimelineCellDurationClicked, &M::notifyTimelineCellDurationClicked);
  observe(app::kNotifyTimelineCellTransitionClicked, &M::notifyTimelineCellTransitionClicked);
  observe(views::kNotifyTransitionItemSelected, &M::TransitionEffectSelected);
  observe(render::kNotifyPanZoomChanged, &M::PanZoomValueChanged);
  observe(app::kNotifyWindowSizeChanged, &M::WindowSizeChanged);
  observe(views::kNotifyFontInfoChanged, &M::FontInfoChanged);
  observe(render::kNotifyPlaySlideIndexChanged, &M::notifyPlaySlideIndexChanged);
  observe(render::kNotifyShowEnded, &M::notifyShowEnded);
  observe(views::kNotifyToolboxButtonClicked, &M::notifyToolboxButtonClicked);
  observe(views::kNotifyColorAdjustChanged, &M::notifyColorAdjustChanged);
  observe(app::kNotifyMusicTimelineClicked, &M::notifyMusicTimelineClicked);
  observe(views::kNotifyCancelEncodingVideo, &M::notifyCancelEncodingVideo);
  observe(encode::kNotifyEncodeMovieFinished, &M::notifyEncodeMovieFinished);
  observe(views::kNotifyCreateVideoFileEnd, &M::notifyPCreateVideoFileEnd);
  observe(views::kNotifyShareOptionButtonClick, &M::NotifyShareButtonClicked);
  observe(views::kNotifyInsertBlankImage, &M::NotifyInsertBlankImage);
  observe(views::kNotifyUploadSigninSuccess, &M::UploadSigninSucess);
  observe(views::kNotifyMusicOptionsCloseClicked, &M::notifyMusicOptionsCloseClicked);
  observe(views::kNotifyMusicOptionsAddMusicClicked, &M::notifyMusicOptionsAddMusicClicked);
  observe(views::kNotifyRefreshTimelineUi, &M::notifyRefreshTimelineUI);
  observe(views::kNotifyMusicSyncButtonClicked, &M::notifyMusicSyncButtonClicked);
  observe(views::kNotifyShowDvdMenu, &M::ShowDVDMenuItem);
  observe(views::kNotifyNoDvdMenu, &M::NoDVDMenuSelected);

  musicDirector_ = std::make_unique<MusicDirector>(g_audioDevice.load());
  nCurrentSlideshowItemIndex_.store(-1);
  musicTimelineViewController_ = std::make_unique<MusicTimelineViewController>();
  nTimelineCellWidth_ = app::kTimelineCellWidth;

  MainObjectServices::setMainObject(this);
}

void SlideshowMainObject::setOutlets(const Outlets& outlets) {
  if (outlets_.panZoomObj != outlets.panZoomObj) {
    QObject::disconnect(panZoomClosed_);
    if (outlets.panZoomObj)
      panZoomClosed_ = connect(outlets.panZoomObj, &PanZoomObject::panelClosed, this, [this] { panZoomPanelClosed(); });
  }
  outlets_ = outlets;
}

void SlideshowMainObject::awakeFromNib() {
  if (awake_) return;
  awake_ = true;
  preventIdleSleep();

  // Second group, in the routing order.
  using M = SlideshowMainObject;
  observe(views::kNotifyVideoInfoEditDone, &M::notifyVideoInfoEditDone);
  observe(views::kNotifyDvdAuthorFinishedOk, &M::DVDAuthorFinishedOK);
  observe(app::kNotifySetDurationButtonClicked, &M::notifySetDurationButtonClicked);
  observe(views::kNotifyUpdateSlideItemDuration, &M::notifyUpdateSlideItemDuration);
  observe(views::kNotifyCloseSlideItemDurationPanel, &M::notifyCloseSlideItemDurationPanel);
  observe(views::kNotifyUpdateSlideItemSoundFile, &M::notifyUpdateSlideItemSound);
  observe(app::kNotifyShowMusicList, &M::notifyShowMusicList);
  observe(render::kNotifyStartMusic, &M::startPlayMusic);
  initByOpenGLConvert_Catg();

  // Every edit saves at once; a save that fails must not pass unnoticed.
  std::weak_ptr<int> alive = alive_;
  auto saveFailed = NotificationCenter::defaultCenter().addObserver(
      model::kNotifyProjectSaveFailed, [this, alive](const Notification& note) {
        Dispatch::asyncMain([this, alive, note] {
          if (alive.expired()) return;
          showSaveFailure(note.userInfo.value(model::kSaveFailedPath).toString(),
                          note.userInfo.value(model::kSaveFailedError).toString());
        });
      });
  observers_.emplace_back(NotificationCenter::defaultCenter(), std::move(saveFailed));
  // A clip whose preview reading broke off keeps its last picture: the line
  // beside the transport says why (posted on the main thread).
  auto clipStopped = NotificationCenter::defaultCenter().addObserver(
      model::kNotifyClipPreviewStopped, [this, alive](const Notification& note) {
        if (!alive.expired()) clipPreviewStopped(note.object.toString());
      });
  observers_.emplace_back(NotificationCenter::defaultCenter(), std::move(clipStopped));

  if (auto* timeline = qobject_cast<TimelineScrollView*>(outlets_.scrollView1)) wireTimeline(timeline);
  if (outlets_.scrollView1) {
    QPalette palette = outlets_.scrollView1->palette();
    const QColor grey(kTimelineBackgroundGrey, kTimelineBackgroundGrey, kTimelineBackgroundGrey);
    palette.setColor(QPalette::Window, grey);
    palette.setColor(QPalette::Base, grey);
    outlets_.scrollView1->setPalette(palette);
    outlets_.scrollView1->setBackgroundRole(QPalette::Window);
    outlets_.scrollView1->setAutoFillBackground(true);
  }
  for (QPushButton* button : {outlets_.m_btnPlayStop, outlets_.m_btnShare}) {
    if (!button) continue;
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, Qt::white);
    // White titles need a dark face to be readable on the light default style.
    palette.setColor(QPalette::Button, QColor(0x3a, 0x4a, 0x63));
    button->setPalette(palette);
  }
  // The preview starts still: of the separate buttons only Play applies.
  if (outlets_.playButton) outlets_.playButton->setEnabled(true);
  if (outlets_.stopButton) outlets_.stopButton->setEnabled(false);
  musicSubviewArray_.clear();
  audioLayerSubviewArray_.clear();
  textLayerSubviewArray_.clear();

  // The window shows the project start-up reopened: its first slide is
  // selected and shown. (The preview draws the still once it has prepared
  // its context, and shows what the preview state says then.)
  refreshUIForOpenProject();

  if (outlets_.timelineTimeText) {
    QFont led("LED", 28);
    if (!QFontDatabase::families().contains("LED")) {
      led = QFontDatabase::systemFont(QFontDatabase::FixedFont);
      led.setPointSize(28);
    }
    outlets_.timelineTimeText->setFont(led);
  }

  if (auto manager = SlideshowProjectManager::defaultSlideshowProjectManager()) manager->loadDVDMenuTemplate();

  if (outlets_.m_btnShare) outlets_.m_btnShare->setText(localized("Burn DVD"));
  if (outlets_.m_btnPlayStop) outlets_.m_btnPlayStop->setText(localized(app::kTextPlay));
}

void SlideshowMainObject::wireTimeline(TimelineScrollView* timeline) {
  timeline->registerForDraggedTypes({QStringLiteral("text/uri-list"), QString::fromLatin1(views::kTimelineCellDragType),
                                     QString::fromLatin1(views::kTimelineTextDragType),
                                     QString::fromLatin1(views::kTimelineAudioDragType),
                                     QString::fromLatin1(views::kTimelineBkMusicDragType)});
  timeline->setDropDelegate(this);
  timeline->setMainObject(this);
  // The picture a dragged item hands out when asked for image data; never
  // shown, so it lives hidden under the timeline.
  if (!timeline->blankImageView()) {
    auto* blank = new QLabel(timeline);
    blank->setObjectName(QStringLiteral("blankImageView"));
    blank->setGeometry(0, 0, 100, 100);
    blank->setPixmap(QPixmap::fromImage(timelineImage(QString::fromLatin1(views::kImageInsertMarker))));
    blank->setAcceptDrops(false);
    blank->hide();
    timeline->setBlankImageView(blank);
  }
  timeline->setBackgroundColor(QColor(kTimelineBackgroundGrey, kTimelineBackgroundGrey, kTimelineBackgroundGrey));
  timeline->setNTimelineCellWidth(nTimelineCellWidth_);
}

void SlideshowMainObject::showSaveFailure(const QString& path, const QString& error) {
  // Every edit saves: a disk that refuses one refuses the next ones too, so
  // one message at a time is enough.
  if (saveAlertShown_) return;
  saveAlertShown_ = true;
  QString message = path;
  if (!error.isEmpty()) message += "\n" + error;
  ShellPrompts::shared().alert(outlets_.mainWindow, localized(app::kTextProjectNotSaved), message);
  saveAlertShown_ = false;
}

void SlideshowMainObject::endProjectWorkers() { endProjectWorkersUntil(std::nullopt); }

bool SlideshowMainObject::endProjectWorkersAtQuit(const QuitSteps& quit) {
  // The tear-down's own end of the workers keeps to this deadline too, and
  // notes its steps in the same record.
  quitDeadline_ = quit.deadline();
  quitSteps_ = &quit;
  return endProjectWorkersUntil(quitDeadline_);
}

bool SlideshowMainObject::noteQuitStep(const char* step, bool ended) const {
  return quitSteps_ ? quitSteps_->note(step, ended) : ended;
}

bool SlideshowMainObject::endProjectWorkersUntil(std::optional<std::chrono::steady_clock::time_point> deadline) {
  // The timeline thumbnails' decode under way ends at once (its helper is
  // ended): nothing waits below for a slow file of a project that closes.
  thumbnailsStop_.request_stop();
  // Turns and colours asked for are written into this project's files
  // before another project opens. One that failed is told of now, while its
  // project is still the one shown, and never over the next one. At the
  // quit they are waited for until its deadline: an edit held in a disk
  // call then is given up (each file it writes is put in place whole, by a
  // rename, or not at all) and the project is saved without waiting for it.
  bool ended = true;
  if (pictureEdits_) {
    for (const PictureEditQueue::Finished& failed : pictureEdits_->finish(deadline)) {
      if (!deadline) ShellPrompts::shared().alert(outlets_.mainWindow, failed.failureTitle, failed.error);
    }
    ended = noteQuitStep("picture edits", !pictureEdits_->givenUp());
  }
  // A song import or a waveform decode held past the deadline is left
  // running: each works from what it holds, and the song's copy goes here.
  if (!noteQuitStep("song imports", endSongImports(deadline))) ended = false;
  if (!noteQuitStep("waveform decodes", WaveSampleProvider::endAllDecodes(deadline))) ended = false;
  // A thumbnails thread left at the deadline reads only the files it was
  // named and reaches the window through the main queue, guarded by alive_.
  if (!deadline)
    thumbnailWorkers_.waitUntilEnded();
  else if (!noteQuitStep("timeline thumbnails", thumbnailWorkers_.waitUntilEnded(*deadline)))
    ended = false;
  return ended;
}

void SlideshowMainObject::endWindowDecodes() {
  stillDecodesEnd_.request_stop();
  if (previewPictures_) previewPictures_->endDecodes();
  if (windowPictures_) windowPictures_->endDecodes();
  if (windowSounds_) windowSounds_->endAsks();
  if (colorSamples_) colorSamples_->endDecodes();
}

bool SlideshowMainObject::endWindowDecodesAtQuit(std::chrono::steady_clock::time_point deadline) {
  endWindowDecodes();
  // Stills still queued are skipped.
  stillWanted_->store(std::numeric_limits<quint64>::max());
  bool ended = noteQuitStep("the window's picture and sound asks", AskQueue::endAllUntil(deadline));
  if (stillLoader_ && !noteQuitStep("the still preview", stillLoader_->finishUntil(deadline))) {
    stillLoaderLeft_ = true;
    ended = false;
  }
  if (colorSamples_ && !noteQuitStep("the colour samples", colorSamples_->endUntil(deadline))) {
    colorSamplesLeft_ = true;
    ended = false;
  }
  return ended;
}

bool SlideshowMainObject::tearDown() {
  if (tornDown_) return true;
  tornDown_ = true;
  // Before anything below waits: their decodes hold helpers the picture
  // edits may need.
  endWindowDecodes();
  // At the quit, within what is left of its deadline.
  bool ended = endProjectWorkersUntil(quitDeadline_);
  alive_.reset();
  observers_.clear();
  if (MainObjectServices::mainObject() == this) MainObjectServices::setMainObject(nullptr);
  hideTimelineIndicator();
  m_bPlaying_.store(false);
  if (auto director = directorObject()) director->stop();
  // The preview view owns the director's GL objects and deletes them with
  // its context current; the controller lets go of it first.
  setDirector(nullptr);
  if (musicDirector_) musicDirector_->stop();
  if (!noteQuitStep("photo imports", stopImportThreads(quitDeadline_))) ended = false;
  // Stills still queued are not wanted any more: the loader skips them,
  // the pan-and-zoom panel's picture too (the one under way was ended
  // above).
  stillWanted_->store(std::numeric_limits<quint64>::max());
  dropPanelAsk();
  // A loader the quit left in a call still uses its queue: both are left to
  // the program's end.
  if (stillLoaderLeft_)
    static_cast<void>(stillLoader_.release());
  else
    stillLoader_.reset();
  // Likewise the preview's small pictures and the windows' thumbnails; the
  // windows' answers on their way are dropped by the windows themselves.
  if (previewAsk_) previewAsk_->drop();
  previewPictures_.reset();
  windowPictures_.reset();
  if (mixedAudioAsk_) mixedAudioAsk_->drop();
  windowSounds_.reset();
  // A colour sample being made ends first; turns and adjustments asked for
  // are written before the controller goes.
  if (colorSamplesLeft_)
    static_cast<void>(colorSamples_.release());
  else
    colorSamples_.reset();
  // At the quit an edit asked since the workers' end is waited for until
  // the deadline too, and the queue then goes without joining a thread held
  // past it.
  if (pictureEdits_ && quitDeadline_) {
    pictureEdits_->finish(quitDeadline_);
    if (!noteQuitStep("picture edits asked since", !pictureEdits_->givenUp())) ended = false;
  }
  pictureEdits_.reset();
  restoreIdleSleep();
  quitSteps_ = nullptr;  // the record goes with the quit
  return ended;
}

// ---- Display sleep ------------------------------------------------------------------

void SlideshowMainObject::preventIdleSleep() {
  if (!sleepBlocker_) sleepBlocker_ = std::make_unique<DisplaySleepBlocker>(app::kProductTitle, app::kIdleSleepReason);
}

void SlideshowMainObject::restoreIdleSleep() { sleepBlocker_.reset(); }

bool SlideshowMainObject::holdsIdleSleepAssertion() const { return sleepBlocker_ && sleepBlocker_->isHeld(); }

// ---- File types -----------------------------------------------------------------------

bool SlideshowMainObject::isPhotoFile(const QString& extension) { return MainObjectServices::isPhotoFile(extension); }

bool SlideshowMainObject::isVideoFile(const QString& extension) { return MainObjectServices::isVideoFile(extension); }

PictureAsks* SlideshowMainObject::windowPictureAsks() {
  if (tornDown_) return nullptr;
  if (!windowPictures_) windowPictures_ = std::make_unique<PictureAsks>(QStringLiteral("window pictures"));
  return windowPictures_.get();
}

SoundAsks* SlideshowMainObject::windowSoundAsks() {
  if (tornDown_) return nullptr;
  if (!windowSounds_) windowSounds_ = std::make_unique<SoundAsks>(QStringLiteral("window sounds"));
  return windowSounds_.get();
}

bool SlideshowMainObject::isMusicFile(const QString& extension) {
  static const QStringList kMusicExtensions = {"mp3", "wav", "m4a", "aac", "caf", "mp2", "aiff", "aif", "aifc"};
  return kMusicExtensions.contains(extension);
}

// ---- Timeline size and window title ---------------------------------------------

void SlideshowMainObject::layoutScrollImages() {
  QWidget* content = outlets_.scrollContentView;
  if (!content) return;
  auto project = SlideshowProject::currentProject();
  if (!project) return;
  const double fps = static_cast<double>(SlideshowProject::ulFrameRate());
  double width = 0;
  if (project->nTimelineStyle() != 0) {
    width = project->nTimelinePixelPerSecond() * (static_cast<double>(project->totalFrameCount()) / fps);
    // The last cell also draws its (unplayed) transition, and songs may run
    // past the show: the content holds both rather than cutting them off.
    for (const SlideItemPtr& slide : project->slideshowArray())
      if (slide) width = std::max(width, slide->timelineRect().right());
    if (project->nTimelineStyle() == 1)
      width = std::max(width, project->nTimelinePixelPerSecond() * project->musicTotalDuration());
  } else {
    const double cells = static_cast<double>(nTimelineCellWidth_) * (project->slideshowArray().size() + 1);
    const float songsEnd = getTimelineXPositionFromFrame_Music(static_cast<quint64>(fps * project->musicTotalDuration()));
    width = std::max(cells, static_cast<double>(songsEnd));
  }
  // The minimum first: a timeline that shrank (fewer slides, the cells after
  // the ruler) must not keep its old width.
  const QSize size(static_cast<int>(std::ceil(width)), app::kTimelineContentHeight);
  content->setMinimumSize(size);
  content->setGeometry(QRect(QPoint(0, 0), size));
  content->update();
}

QString SlideshowMainObject::windowTitleFor(const QString& projectTitle, qsizetype slideCount) {
  return QString::fromLatin1(app::kWindowTitleFormat)
      .arg(QString::fromLatin1(app::kProductTitle), projectTitle, QString::number(slideCount));
}

void SlideshowMainObject::updateProjectInfo() {
  // Import threads call this: the widgets change on the main queue.
  std::weak_ptr<int> alive = alive_;
  Dispatch::asyncMain([this, alive] {
    if (alive.expired()) return;
    auto project = SlideshowProject::mainProject();
    if (outlets_.mainWindow)
      outlets_.mainWindow->setWindowTitle(windowTitleFor(project->strProjectTitle(), project->slideshowArray().size()));
    if (outlets_.positionSlider) {
      const quint64 total = project->totalFrameCount();
      outlets_.positionSlider->setRange(0, static_cast<int>(std::min<quint64>(total, INT_MAX)));
    }
  });
}

// ---- Properties -------------------------------------------------------------------------

QList<SlideItemPtr> SlideshowMainObject::slideshowArray() {
  auto project = SlideshowProject::currentProject();
  return project ? project->slideshowArray() : QList<SlideItemPtr>();
}

GLContext* SlideshowMainObject::mainContext() {
  auto director = directorObject();
  return director ? director->mainContext() : nullptr;
}

bool SlideshowMainObject::isEncoding() const { return encoderController() != nullptr; }

void SlideshowMainObject::encodeAction() {
  if (auto project = SlideshowProject::currentProject())
    project->shareOptionsDict().insert(model::kShareServiceName, app::kServicePhotoLibrary);
  NotificationCenter::defaultCenter().post(views::kNotifyUploadSigninSuccess);
}

void SlideshowMainObject::setDirector(std::shared_ptr<SlideshowDirector> director) {
  std::lock_guard<std::mutex> lock(directorMutex_);
  director_ = std::move(director);
  frameSource_ = director_ ? std::make_shared<DirectorFrameSource>(director_) : nullptr;
}

std::shared_ptr<SlideshowDirector> SlideshowMainObject::directorObject() const {
  std::lock_guard<std::mutex> lock(directorMutex_);
  return director_;
}

std::shared_ptr<ExportFrameSource> SlideshowMainObject::director() {
  std::lock_guard<std::mutex> lock(directorMutex_);
  return frameSource_;
}

void SlideshowMainObject::setOpengGLView(NSGLView* view) { outlets_.opengGLView = view; }

std::shared_ptr<EncoderController> SlideshowMainObject::encoderController() const {
  std::lock_guard<std::mutex> lock(directorMutex_);
  return encoderController_;
}

void SlideshowMainObject::setEncoderController(std::shared_ptr<EncoderController> encoder) {
  std::lock_guard<std::mutex> lock(directorMutex_);
  encoderController_ = std::move(encoder);
}

}  // namespace tessaly

#pragma once
// The main window controller: one per process, made by the application
// delegate with the main window. It owns the photo import pipeline, the
// preview's play and still states, the timeline's geometry and play
// indicator, and the editing, music, export, DVD and upload commands, and it
// receives the panels' notifications (see its routing in
// SlideshowMainObject.cpp).
//
// It is the controller every neighbour asks for:
// - MainObjectServices (the project model and the editing views),
// - PreviewMainObject (the preview view hands it the director and the
//   display link),
// - ExportHost (the export road lends the director and reports progress).
//
// Ownership: made with SlideshowMainObject::create() as a shared pointer
// (the export threads hold it while they run). The window's widgets are
// owned by their Qt parents; the controller's pointers to them are not
// owning.
//
// Threads: the main (GUI) thread, unless a member says otherwise. The import
// threads and the display-link ticks reach it only through the members that
// say so.
//
// The implementation is split by area, one file each:
//   SlideshowMainObject.cpp           set-up, routing, file tests, title, layout
//   SlideshowMainObjectImport.cpp     photo import pipeline
//   SlideshowMainObjectPlayback.cpp   play, stop, songs
//   SlideshowMainObjectPreview.cpp    selection, still preview, navigation
//   SlideshowMainObjectIndicator.cpp  play indicator, frame-to-x, song bars
//   SlideshowMainObjectEditing.cpp    theme, transitions, pan-and-zoom, caption, ...
//   SlideshowMainObjectMusic.cpp      background songs
//   SlideshowMainObjectExport.cpp     export and share road
//   SlideshowMainObjectDVD.cpp        DVD road
//   SlideshowMainObjectClips.cpp      clips, layers, slide sounds
//   SlideshowMainObjectMenu.cpp       menu commands, project refresh
//   SlideshowMainObjectPopovers.cpp   pop-overs, music information

#include "app/PreviewState.h"
#include "app/QuitSteps.h"
#include "dvd/DVDRunFiles.h"
#include "encode/ExportServices.h"
#include "encode/ExportThreads.h"
#include "model/MainObjectServices.h"
#include "model/MusicItem.h"
#include "model/SlideItem.h"
#include "platform/burn/Burner.h"
#include "platform/image/PictureAsks.h"
#include "platform/media/SoundAsks.h"
#include "platform/media/AudioOutput.h"
#include "platform/NotificationCenter.h"
#include "render/PreviewMainObject.h"
#include "render/RenderGlobals.h"  // g_screenRatio
#include "render/TextureObject.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

class QElapsedTimer;
class QAbstractButton;
class QLabel;
class QMainWindow;
class QPushButton;
class QScrollArea;
class QSlider;
class QTimer;
class QWidget;

namespace tessaly {

class AWAttachedWindow;
class ColorSampleWorker;
class PictureEditQueue;
class MainWindowPopovers;
class SlideStillRenderer;
class DisplayLink;
class EncoderController;
class FFMMP4CreateObject;
class MusicDirector;
class NSGLView;
class SerialQueue;
class SlideshowDirector;
class SlideshowProject;
class TextureObject;
class DisplaySleepBlocker;

// Views, dialogs and later subsystems the controller drives (their own
// headers are included by the area files that use them).
class BKMusicOptionsController;
class DVDAuthorObject;
class DVDMPEGIICreateObject;
class ExportProgressWindowController;
class MovieSettingsWndController;
class MusicTimelineViewController;
class TimelineScrollView;
class MyBurnObject;
class PhotoMusicSyncViewController;
class SlideshowOptionsWndController;
class SlideshowWindowControllerObj;
class TimeLineCellViewController;
class VideoPlaybackViewController;
class blankImageWndController;
class PanZoomObject;
class SlideFontEditorObject;

// One photo waiting for its large pictures: the source, its slide and the
// slide count before the slide was added. The target paths are fixed when
// the entry is made, so a project opened meanwhile never receives another
// project's files.
struct ImportQueueEntry {
  QString sourcePath;       // "SLIDE_IMAGE_FILENAME"
  SlideItemPtr item;        // "ITEM_DATA"
  quint64 itemIndex = 0;    // "ITEM_INDEX"
  QString picturePath;      // slide picture, full path
  QString backgroundPath;   // blurred background, full path
  QString thumbnailPath;    // timeline thumbnail, full path
  int maxSide = 1280;       // the slide picture's longer side at most
  std::weak_ptr<SlideshowProject> project;  // the project the slide went into
  QString reason;           // why it was not added, when that is known
  quint64 importId = 0;     // the import request's number in the preview state

  // {"SLIDE_IMAGE_FILENAME", "ITEM_DATA" (the slide as a QVariant of
  // SlideItemPtr), "ITEM_INDEX"} and "FAILURE_REASON" when there is one:
  // the form "NOTIFY_ADD_PHOTO_FAILED" carries.
  QVariantMap toVariantMap() const;
};

// Where the controller shows messages and asks for files. Tests swap these
// for recorders; the defaults are Qt's message boxes and file dialogs.
struct ShellPrompts {
  // A modal alert (title as the message text, one OK button).
  std::function<void(QWidget* parent, const QString& title, const QString& message)> alert;
  // Several files from an open panel; empty when cancelled.
  std::function<QStringList(QWidget* parent, const QString& title, const QStringList& extensions,
                            bool multiple, const QString& startFolder)>
      openFiles;
  // A question with a default and a second button; true for the default.
  std::function<bool(QWidget* parent, const QString& title, const QString& message,
                     const QString& defaultButton, const QString& otherButton)>
      confirm;
  // A message naming a file or an address the person has to reach by hand
  // (nothing on the desktop took it): `selectable` can be selected and copied.
  std::function<void(QWidget* parent, const QString& title, const QString& message, const QString& selectable)>
      notice;

  static ShellPrompts& shared();
};

class SlideshowMainObject : public QObject,
                            public MainObjectServices,
                            public PreviewMainObject,
                            public ExportHost {
  Q_OBJECT

 public:
  // Construction: the import queue and its resize thread, the music
  // director, the observers of the first group. No window yet.
  static std::shared_ptr<SlideshowMainObject> create();
  // The sound device the songs play on (tests pick the silent one); for
  // controllers made from then on.
  static void setAudioDevice(AudioOutput::Device device);
  ~SlideshowMainObject() override;
  SlideshowMainObject(const SlideshowMainObject&) = delete;
  SlideshowMainObject& operator=(const SlideshowMainObject&) = delete;

  // ---- Window outlets --------------------------------------------------------
  // The widgets of the main window the controller works with; set once by
  // the window before awakeFromNib(). Any may stay null (tests, and parts of
  // the window not built yet); the controller then skips what they show.
  struct Outlets {
    QMainWindow* mainWindow = nullptr;
    NSGLView* opengGLView = nullptr;
    QScrollArea* scrollView1 = nullptr;     // the timeline
    QWidget* scrollContentView = nullptr;   // its document view
    QPushButton* m_btnPlayStop = nullptr;
    QPushButton* m_btnShare = nullptr;
    QPushButton* playButton = nullptr;
    QPushButton* stopButton = nullptr;
    QPushButton* themeButton = nullptr;
    QSlider* positionSlider = nullptr;
    QLabel* timelineTimeText = nullptr;
    QLabel* realTimeText = nullptr;
    QWidget* timelineToolbar = nullptr;
    QWidget* toolbarView = nullptr;
    SlideFontEditorObject* fontEditorObj = nullptr;
    PanZoomObject* panZoomObj = nullptr;  // the pan-and-zoom editor
    SlideshowWindowControllerObj* wndCtrlObj = nullptr;
    QPushButton* syncButton = nullptr;  // the timeline toolbar's synchronisation button
    // The timeline toolbar's ruler toggle and scale (points per second).
    QAbstractButton* timelineModeButton = nullptr;
    QSlider* timelineScaleSlider = nullptr;
    // The line beside the transport that says what went wrong in a Play:
    // its songs found no sound output, a clip stopped part-way.
    QLabel* soundNotice = nullptr;
  };
  void setOutlets(const Outlets& outlets);
  const Outlets& outlets() const { return outlets_; }
  // Expires when the controller is torn down: work finishing on another
  // thread checks it before touching the controller.
  std::weak_ptr<int> aliveToken() const { return alive_; }

  // =============================================================================
  // --- Set-up, routing, file tests, window title (SlideshowMainObject.cpp) ---
  // =============================================================================

  // Window set-up, once the outlets are set: takes the display-sleep
  // assertion, registers the second group of observers, wires the timeline,
  // loads the DVD-menu templates and refreshes the window for the open
  // project 2 s later.
  void awakeFromNib();
  // Releases the display-sleep assertion, drops observers, stops the
  // import threads' work and the preview. Called by the delegate at quit and
  // by the destructor. At the quit (after endProjectWorkersAtQuit) its waits
  // for threads end by the quit's deadline; false when one of those threads
  // was still running then and was left running (see
  // AppDelegate::threadsLeftAtQuit()).
  bool tearDown();
  // At the quit, first: the decodes the window asked for (the still
  // preview's and the pan-and-zoom panel's pictures, the preview's and the
  // windows' small pictures, the colour samples) are ended rather than
  // waited for, their helpers freed for what must still be done (a turn
  // asked for is written); no answer of theirs is wanted any more. Asks made
  // afterwards fail at once. Picture edits are not ended. Main thread.
  void endWindowDecodes();
  // At the quit, after the project's workers: the window's decoding
  // threads (the still loader, the colour samples, every picture and sound
  // ask queue, the timeline's cells' too) end their decode under way and
  // are waited for until `deadline`, each wait noted in the quit's record.
  // False when one was still in a call then (a helper the system holds in a
  // disk call): it is left running, and the tear-down leaves what it uses
  // (see AppDelegate::threadsLeftAtQuit()).
  bool endWindowDecodesAtQuit(std::chrono::steady_clock::time_point deadline);
  // Calls `then` once the picture edits asked in the open project have been
  // written and told of (the alert of one that failed shown over its own
  // project and closed); at once when none is waiting. New and Open go on
  // from it, so the main thread is never held while the edits run. Main
  // thread.
  void whenPictureEditsEnded(std::function<void()> then);
  bool pictureEditsEnded() const;
  // Before the open project changes (New, Open) or is saved for the last
  // time (close, quit): the project's background workers (the timeline's
  // thumbnails, the song imports, the waveform rows' decodes) are told to
  // stop and waited for, and song copies not in the project yet are
  // removed from its bundle. The picture edits asked in it are written into
  // it first (New and Open have waited for them already, see above); the
  // person is told of one that failed now, over its own project. Main
  // thread.
  void endProjectWorkers();
  // The same at the quit, whose waits all end by its deadline
  // (`quit.deadline()`): the picture edits, the timeline thumbnails' thread,
  // the song imports and the waveform decodes are waited for until then, a
  // failed edit is not told of, and the tear-down keeps to the same deadline.
  // Each wait is noted in the quit's record. False when one of those threads
  // was still running then (caught in a disk call): it is left running (see
  // AppDelegate::threadsLeftAtQuit()), working only from what it holds.
  bool endProjectWorkersAtQuit(const QuitSteps& quit);
  // As the quit is decided, before any event runs again: a song import's
  // result handed to the main thread from now on is dropped, so a song that
  // was not in the project when the person quit never joins it (its copy
  // goes with endProjectWorkers). Main thread.
  void stopSongImports();
  // The same for photo imports: a photo whose slide has not joined the
  // project by then never does, even one whose step is already queued for
  // the main thread; the requests end. Slides already listed keep being
  // written until the tear-down (stopImportThreads). Main thread.
  void stopPhotoImports();
  // Both, as the quit is decided. Main thread.
  void stopImportsAtQuit() {
    stopSongImports();
    stopPhotoImports();
  }
  // Hands the timeline its drag types, this controller as drop delegate and
  // main object, the drag picture, its background and the cell width.
  void wireTimeline(TimelineScrollView* timeline);

  void preventIdleSleep();
  void restoreIdleSleep();
  bool holdsIdleSleepAssertion() const;

  // Exact, case-sensitive comparisons: callers pass lower-case extensions.
  // Photos and clips answer MainObjectServices' lists.
  bool isPhotoFile(const QString& extension) override;
  bool isVideoFile(const QString& extension) override;
  bool isMusicFile(const QString& extension);
  // The arrange window's and the blank-picture chooser's thumbnails are
  // decoded here, on a worker the controller owns until the quit.
  PictureAsks* windowPictureAsks() override;
  SoundAsks* windowSoundAsks() override;

  // Sizes the timeline's document view for the timeline style.
  void layoutScrollImages();
  // Window title "%@ - %@ [%ld photos]" (set on the main queue) and the
  // position slider's range. Any thread.
  void updateProjectInfo();
  // The window title updateProjectInfo() sets, for a title and a count.
  static QString windowTitleFor(const QString& projectTitle, qsizetype slideCount);

  // The open project's slide list (ExportHost: a copy of it).
  QList<SlideItemPtr> slideshowArray() override;
  // The director's context (the preview's main context); null before the
  // preview prepared it. Any thread.
  GLContext* mainContext() override;
  // True while a movie export holds its encoder.
  bool isEncoding() const;

  void encodeAction();
  // Nothing to do: the display link runs from start-up.
  void startDisplayLink() {}
  void stopDisplayLink() {}
  void showWaitIndicator() {}
  void hideWaitIndicator() {}

  // PreviewMainObject
  bool m_bPlaying() const override { return m_bPlaying_.load(); }
  void setDirector(std::shared_ptr<SlideshowDirector> director) override;
  std::shared_ptr<SlideshowDirector> directorObject() const;
  void setOpengGLView(NSGLView* view) override;
  NSGLView* opengGLView() const { return outlets_.opengGLView; }
  void setDisplayLink(DisplayLink* link) override { displayLink_ = link; }
  DisplayLink* displayLink() const { return displayLink_; }

  // ExportHost: the director as the export's frame source.
  std::shared_ptr<ExportFrameSource> director() override;

  // Properties.
  int nTimelineCellWidth() const { return nTimelineCellWidth_; }
  void setNTimelineCellWidth(int width) { nTimelineCellWidth_ = width; }
  QList<TimeLineCellViewController*>& timelineCellViewArray() { return timelineCellViewArray_; }
  MusicDirector* musicDirector() const { return musicDirector_.get(); }
  // The music strip's controller, made with the controller and owned by it.
  // Its view is kept in step with the songs but is placed in no window.
  MusicTimelineViewController* musicTimelineViewController() const { return musicTimelineViewController_.get(); }

  // =============================================================================
  // --- Photo import (SlideshowMainObjectImport.cpp) ---
  // =============================================================================

  // Files dropped on the timeline, sorted by lower-case extension: photos to
  // an import thread, songs to addMusicToProject(), clips to
  // addVideoToProject(); other files and folders are named, with the reason,
  // in the photos' "not added" report. `index` is the slide insert index
  // (50000 = after the last slide).
  void AcceptFileDropped(const QStringList& paths, int index) override;
  // Open panel "Add Photos"; insert before the selected slide / append.
  void buttonAddPhotoClicked();
  void buttonAppendPhotoClicked();
  // Starts an import of photo files: inserted from `insertIndex` on (append
  // false; at or past the last slide appends) or appended. The request
  // keeps its own place: each photo goes right after the one before it,
  // whatever else changes the slide list meanwhile. Imports run one at a
  // time on the import thread, in the order they were asked for. Main
  // thread.
  void importPhotos(const QList<QUrl>& urls, bool append,
                    quint64 insertIndex = std::numeric_limits<quint64>::max());
  // Stage 1 for one photo: the slide (listed and saved on the main thread),
  // its thumbnail and its queue entry. Any thread but the main one may call
  // it; on the main thread it works the same but blocks while it decodes.
  // Answers the new slide, or null when no project is open.
  SlideItemPtr addImageToProject_thread(const QUrl& url, bool bAppend);
  // Stage 2 for one photo: the slide picture and the blurred background.
  // False when the photo cannot be decoded or a file cannot be written; the
  // slide is then taken out of its project (on the main thread), and the
  // reason goes to `reason` when given. Resize thread (tests may call it
  // anywhere but the main thread).
  bool loadAndResizeItem(const ImportQueueEntry& entry, QString* reason = nullptr);
  // Gives a queued slide (and the entries behind it) priority. Any thread.
  void moveItemToThreadArrayHead(const SlideItemPtr& item);
  // Entries waiting for the resize thread. Any thread.
  std::size_t resizeQueueLength() const;
  // True while an import request or a queued photo is not done yet. Any thread.
  bool isImporting() const;
  // While held, the resize thread takes no entry, so slides stay waiting in
  // the queue (tests look at them there). Any thread.
  void holdResizeThread(bool hold);
  // Tests: runs on the import thread for each photo whose slide has just
  // been listed, before its thumbnail is written. Set before the import.
  void setThumbnailObserverForTesting(std::function<void(const SlideItemPtr&)> observer) {
    thumbnailObserver_ = std::move(observer);
  }
  // Tests: runs on the import thread each time a request has queued a step
  // for the main thread (listing a slide among them), before it waits for
  // it. Set before the import.
  void setMainStepQueuedObserverForTesting(std::function<void()> observer);

  // Where the running import puts its next slide. Only the import requests
  // write it; commands of the main thread hand their index to the request
  // (importPhotos) or insert at their own (the blank picture), so they never
  // move the slides of an import that is still running.
  quint64 nSlideInsertIndex() const { return nSlideInsertIndex_.load(); }
  void setNSlideInsertIndex(quint64 index) { nSlideInsertIndex_.store(index); }

  // =============================================================================
  // --- Playback (SlideshowMainObjectPlayback.cpp) ---
  // =============================================================================

  // Starts playback from the selected slide (or the first), or stops it
  // when playing. Fewer than 3 slides: an alert, nothing plays.
  void play();
  // Stops playback and the songs; safe at any time.
  void stop() override;
  // Stops a show that plays (as stop()); nothing when none plays. Every
  // command that edits the show's slides or shows a picture of its own in
  // the preview calls it first.
  void stopPlaying() override;
  void stopSlideshowWith(bool) { stop(); }
  // "NS_NOTIFY_START_MUSIC": the songs from the start frame. Any thread.
  void startPlayMusic(const Notification& note);
  // "NOTIFY_PLAY_SLIDE_INDEX_CHANGED": selects where playback stopped.
  void notifyPlaySlideIndexChanged(const Notification& note);
  // "NOTIFY_SHOW_ENDED": a show that does not repeat played to its end: it
  // stops, and the slide it ended on is selected and shown.
  void notifyShowEnded(const Notification& note);

  // =============================================================================
  // --- Still preview and slide navigation (SlideshowMainObjectPreview.cpp) ---
  // =============================================================================

  int nCurrentSlideshowItemIndex() const { return nCurrentSlideshowItemIndex_.load(); }
  // A person selects a slide (-1 = none): the project's current item, the
  // timeline, the working copy and the caption editor follow, and the
  // preview shows the slide (PreviewState::selected).
  void setNCurrentSlideshowItemIndex(int index) override;
  // The owner of the selection and of what the preview shows; every road
  // reports to it through its events.
  PreviewState& previewState() { return *preview_; }
  void clearTimelineSelection();
  void setCurrentSlideshowOnTimeline(quint64 index);
  void createTempSlideItem();
  // The working copy of the selected slide the panels edit; null without a
  // selection.
  SlideItemPtr panZoomTempItem() const { return panZoomTempItem_; }
  TimeLineCellViewController* currentSelectedTimelineCellControl() const { return currentSelectedTimelineCellControl_; }
  void setCurrentSelectedTimelineCellControl(TimeLineCellViewController* c) { currentSelectedTimelineCellControl_ = c; }

  // Shows a slide's still: its thumbnail at once, then its finished picture
  // (a clip slide: its poster picture), decoded and composed on the still
  // loader, never on the GUI thread. A slide still waiting in the import
  // queue goes to its head and shows its picture once the import has
  // written it. Nothing new when the slide is already shown.
  void showCurrentItemPhoto(const SlideItemPtr& item);
  // The slide whose still the preview shows or loads (null: none), and
  // whether its finished picture (not its thumbnail) is shown.
  SlideItemPtr stillSlide() const { return stillSlide_; }
  bool stillIsFinished() const { return stillFinished_; }
  // Draws an image file as a still once it is decoded (off the GUI thread);
  // the picture on screen stays meanwhile, and another still asked for
  // before it comes takes its place.
  void showImageByUsingBlock(const QString& path);
  // Draws a picture as a still and remembers it for the push animation.
  void showImageInOpenGL(const QImage& picture);
  // Draws a picture as a still (nothing remembered).
  void showImageInOpenGLWithMove_One_Texture(const QImage& picture);
  // The bounce at either end of the show and the push from one slide to the
  // next: their pictures are composed and drawn on the preview's drawing
  // thread, paced there; the GUI thread only hands them over.
  void showItemPhotoWithMove(const SlideItemPtr& item, bool direction);
  void showCurrentItemPhotoWithMove(const SlideItemPtr& item, bool direction);
  // One step back (true) or forward (false).
  void handleShowPhotoStepByStep(bool previous);
  // "NOTIFY_FULL_SCREEN_OPER_BTN_CLICKED": "first", "previous", "next", "last", "play".
  void notifyFullScreenOperBtnClicked(const Notification& note);
  void showNextImage();
  void showPreviousImage();
  void showFirsttImage();
  void showLastImage();
  // "NOTIFY_WINDOW_SIZE_CHANGED".
  void WindowSizeChanged(const Notification& note);
  // The picture last drawn as a still.
  const QImage& previousTextureObj() const { return previousTextureObj_; }

  // =============================================================================
  // --- Play indicator and timeline position (SlideshowMainObjectIndicator.cpp) ---
  // =============================================================================

  void showTimelineIndicator();
  void hideTimelineIndicator();
  bool isTimelineIndicatorShown() const;
  void timelineIndicatorCallback();
  void timelineIndicatorCallback_ruler();
  void showTimelineTimeText(quint64 frame);
  // Frame -> x (points) in the slide-cell timeline; -1 in the fade-in or
  // past the show.
  float getTimelineXPositionFromFrame(quint64 frame) override;
  // The same for song ends, which may lie past the show.
  float getTimelineXPositionFromFrame_Music(quint64 frame);
  void layoutMusicSubViews();
  // "NOTIFY_REFRESH_TIMELINE_UI" (also called directly).
  void notifyRefreshTimelineUI(const Notification& note = {});
  void ChangeTimelineMode();
  void TimelineUnitChanged(int pixelsPerSecond);
  // The timeline toolbar's ruler toggle and scale show the open project's
  // mode and scale; the scale is only offered in ruler mode.
  void updateTimelineModeControls();
  // Plays from the position slider's frame.
  void PositionSlideChanged();
  void MoveCursorToFirstSlide();
  void MoveCursorToLastSlide();
  void ensureCurrentSlideThumbnailVisible();
  // The widget rectangle in the timeline's document view of `contentRect`,
  // which counts y upwards from the view's bottom edge (the song bars, the
  // play indicator and the layer rows are placed so). The one place those
  // positions turn into Qt's top-down ones.
  QRect timelineWidgetRect(const QRectF& contentRect) const;

  // =============================================================================
  // --- Editing commands (SlideshowMainObjectEditing.cpp) ---
  // =============================================================================

  void themeButtonClicked();
  void SlideshowThemeSelected(const Notification& note);
  void notifyTimelineCellClicked(const Notification& note);
  void notifyTimelineCellTransitionClicked(const Notification& note);
  void notifyTimelineCellDurationClicked(const Notification& note);
  void TransitionEffectSelected(const Notification& note);
  void PanZoomValueChanged(const Notification& note);
  void PanZomSetFrameNotify(int which);
  // Draws `item` (the working copy) in the preview as the pan-and-zoom
  // panel edits it; what the preview shows is its owner's to say. The
  // slide's picture is decoded on the still loader, never here: until it
  // comes the preview keeps the slide's picture on screen, or shows a plain
  // frame in place of another slide's, and it is drawn when it comes (the
  // texture uploaded here), unless the working copy changed meanwhile.
  void showCurrentItemEditingPanZoom(const SlideItemPtr& item);
  // The panel's picture asked and not arrived yet, and the working copy
  // whose picture the panel draws (null: none). Main thread.
  bool panelPictureWaiting() const { return panelAsk_ != nullptr; }
  SlideItemPtr panelPictureOf() const { return panelPictureOf_; }
  // What the panel last drew in the preview (null: nothing, or a plain frame).
  const QImage& panelPicture() const { return panelPicture_; }
  // The pan-and-zoom panel was opened: a show stops, and its controls and
  // the preview show the selected slide's stored start frame (through its
  // working copy) while it is open.
  void panZoomPanelOpened();
  // Its close box: the preview shows the selected slide's still again.
  void panZoomPanelClosed();
  // The panel's controls follow the working copy (every selection).
  void showPanZoomMotion();
  void EditSlideItemTextClicked();
  void editSlideItemText(const SlideItemPtr& item);
  void FontInfoChanged(const Notification& note);
  void rotateImageButtonClicked();
  void notifyToolboxButtonClicked(const Notification& note);
  void notifyColorAdjustChanged(const Notification& note);
  // The selected slide's picture, thumbnail and background take the
  // adjustment, written on the "picture edits" worker from a copy of the
  // slide; the preview and the timeline show them once written.
  void setColorToCurrentItem(const QVariantMap& adjustment);
  // True while a turn's or an adjustment's files are being written. Main thread.
  bool isEditingPictures() const;
  // The Adjust Color panel closed: its sample is not wanted any more, and
  // one shown gives way to the selected slide's still.
  void colorAdjustPanelClosed();
  // The colour samples asked for and shown (a slider's newest value is
  // shown once the last asked equals the last shown), and the pictures the
  // sample worker decoded. Main thread.
  quint64 colorSamplesAsked() const { return colorSampleAsked_; }
  quint64 colorSampleShown() const { return colorSampleShown_; }
  // Samples that came for a sample no longer on show, and were not shown.
  int colorSamplesDropped() const { return colorSamplesDropped_; }
  int colorSampleDecodes() const;
  void AddBlankImageButtonClicked();
  // Opens the slide duration pop-over for the slide at `index`.
  void openDurationPopover(int index, const SlideItemPtr& slide);
  // Where a timeline pop-over points: the middle of `rectInContent` (in the
  // timeline's document coordinates, y up from its bottom edge), 18 points
  // below its top, in the main window's coordinates.
  QPoint timelinePopoverPoint(const QRectF& rectInContent) const;

  // =============================================================================
  // --- Music (SlideshowMainObjectMusic.cpp) ---
  // =============================================================================

  void buttonAddMusicClcked();
  void addMusicToProject(const QList<QUrl>& urls);
  void AddMusicItemSubView(const MusicItemPtr& item);
  void notifyMusicTimelineClicked(const Notification& note);
  void notifyShowMusicList(const Notification& note);
  void popoverDidClose();
  // Songs whose information is ready: they replace the default song and
  // join the list in order, each with its row; the project is saved.
  void addMusicInfoToProject(const QList<QVariantMap>& dicts);
  // True while songs asked for are still being copied in.
  bool isAddingMusic() const { return pendingSongImports_ > 0; }
  // The song imports' workers, counted (tests wait on them).
  ExportThreads& songImportWorkers() { return songImportWorkers_; }
  // The timeline thumbnails' worker, counted.
  ExportThreads& thumbnailWorkers() { return thumbnailWorkers_; }
  // One row view per song, in song order (owned by the timeline's content).
  QList<QWidget*>& musicSubviewArray() { return musicSubviewArray_; }

  // =============================================================================
  // --- Export and share (SlideshowMainObjectExport.cpp) ---
  // =============================================================================

  void ShareEncodeMovieButtonClick();
  void ShareYouTubeButtonClick();
  void ShareFacebbokButtonClick();
  void shareButtonClicked();
  void NotifyShareButtonClicked(const Notification& note);
  void UploadSigninSucess(const Notification& note);
  void notifyVideoInfoEditDone(const Notification& note);
  void notifyEncodeMovieFinished(const Notification& note);
  void notifyPCreateVideoFileEnd(const Notification& note);
  void notifyCancelEncodingVideo(const Notification& note);
  bool startEncodingMovieFile();
  void shareWhenMoiveDone();
  void notifyPCreateVideoFileEnd_Sub_One();
  // Copies the finished movie (or a "menu alone" run's stream, which is
  // then removed) to the output folder.
  void copyEncodedMovieFileForExport(const QString& menuStream = QString());
  void cancelEncoding();
  // At quit: a run still going (a movie export, a DVD run at any step: menu
  // slides, streams, authoring, disc image or burn) is cancelled as its
  // Cancel does, its tools are ended (killed after a short grace), and this
  // waits until every thread of it (they hold the director and GL contexts)
  // has ended, or until `deadline`; its work files are removed, the show is
  // put back and the run's objects released either way. False when a thread
  // of a run was still running at the deadline (it is left running). Main
  // events run meanwhile (a render thread makes its context there). Main
  // thread.
  static constexpr std::chrono::seconds kQuitRunsBound{5};
  bool endRunningExportAtQuit(std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() +
                                                                                kQuitRunsBound);
  // Tests: runs on the main thread each time endRunningExportAtQuit has
  // asked every owner it waits for to tell the end of its threads, before
  // it waits.
  void setQuitPassObserverForTesting(std::function<void()> observer) { quitPassObserver_ = std::move(observer); }
  // Whether the quit may go on now: not while a disc in a drive is being
  // written, unless the person chooses to stop the burn (asked here; the
  // burn is then cancelled). Main thread.
  bool mayQuitNow();
  // Set once the quit has begun: the runs' ends tell nobody any more.
  bool quitting() const { return quitting_; }
  // A quit or a cancel of the running export or DVD run has begun: a step
  // that ended well meanwhile hands over to no further step (authoring,
  // burn, the movie's copy, an upload); the run ends there instead.
  bool runStopping() const;
  // At quit: a clip whose progress window went (the quit, a close) while it
  // was still being made ready has its worker's readings ended (their
  // helpers too), then the worker waited for as it removes what it made,
  // until `deadline`. False when a worker was still busy then (it is left
  // running: see AppDelegate::threadsLeftAtQuit()).
  bool endClipPreparationAtQuit(std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() +
                                                                                  kQuitRunsBound);
  // "NOTIFY_ENCODE_MPEGII_PROGRESS" (registered by initByOpenGLConvert_Catg).
  void initByOpenGLConvert_Catg();
  void notifyEncodeMpegiiProgress(const Notification& note);

  std::shared_ptr<EncoderController> encoderController() const;
  void setEncoderController(std::shared_ptr<EncoderController> encoder);
  ExportProgressWindowController* exportProgressWC() const { return exportProgressWC_; }
  void setExportProgressWC(ExportProgressWindowController* wc) { exportProgressWC_ = wc; }
  std::shared_ptr<FFMMP4CreateObject> mp4CreateObject() const { return mp4CreateObject_; }
  void setMp4CreateObject(std::shared_ptr<FFMMP4CreateObject> o) { mp4CreateObject_ = std::move(o); }

  // ExportHost (main thread; the export threads send them without waiting).
  void updateCompressProcess(float fraction) override;
  void updateCompressInfo(const QString& text) override;
  void movieEncoderDidFail(const QVariantMap& result) override;
  // A movie or disc run's failure told on the main window: its reason as
  // the message alone, or, with none, the generic title over "ERROR".
  void alertRunFailure(const QString& reason);
  // The movie's copy in the output folder is done: the congratulation with
  // the offer to reveal it, or the failure ("" copy, with the reason).
  void movieCopiedToOutputFolder(const QString& copy, const QString& error);
  // The last movie copied to the output folder ("" before any).
  QString lastExportedMovie() const { return lastExportedMovie_; }

  // =============================================================================
  // --- DVD (SlideshowMainObjectDVD.cpp) ---
  // =============================================================================

  void BurnDVDButtonClicked();
  // A menu picture made into a menu slide of `project` (its pictures
  // written, `maxSide` at most, their names noted in `files` first). Any
  // thread; reaches nothing of the controller's, so the worker that makes
  // the slides, which a stalled disk may hold, never holds the controller.
  static SlideItemPtr addImageToSlideItem_thread(const QUrl& url, const SlideshowProject& project, int maxSide,
                                                 DVDRunFiles& files);
  void StartDVDAuthorWithMPEGIIFile(const QString& path);
  void DVDAuthorFinishedOK(const Notification& note);
  void StartBurnDVDDisc();
  void ShowDVDMenuItem(const Notification& note);
  void NoDVDMenuSelected(const Notification& note);
  // The DVD menu alone as a movie: its stream goes to the output folder
  // like a movie (a copy under a free name, never over a file).
  void EncodeDVDMenu();
  // The menu stream of a running "menu alone" run ("" when none runs); the
  // finished road copies this file instead of the show's movie.
  QString dvdMenuMoviePath() const { return dvdMenuMoviePath_; }
  // Every end of a DVD run (burn, disc image, menu alone; finished, failed
  // or cancelled at any step): removes the files the run made (its list in
  // dvdRunFiles(), the disc image never among them), empties the menu
  // slides and forgets the menu stream.
  void endDVDRun();
  // What the running DVD run has made; each step notes its files before it
  // makes them.
  std::shared_ptr<DVDRunFiles> dvdRunFiles() const { return dvdRunFiles_; }
  // The roads' workers (the DVD menu slides, the finished movie's copy):
  // counted, and waited for at the quit.
  ExportThreads& roadWorkers() { return roadWorkers_; }
  // Whether the quit has told the roads' workers to stop. Any thread.
  bool roadWorkersStopping() const { return roadStop_->load(); }
  // The same flag, for a worker to hold.
  std::shared_ptr<const std::atomic<bool>> roadStopFlag() const { return roadStop_; }
  // The end of DVD streams that were cancelled (the encoder's threads have
  // stopped): the export state back and the run ended.
  void dvdStreamsCancelled(const std::shared_ptr<DVDMPEGIICreateObject>& encoder);
  // Builds the menu slides (their pictures made on a worker thread while the
  // progress window is open) and then starts the DVD streams. True when the
  // road began: a failure found later is told then and ends the progress
  // window's run.
  bool startDVDStreams();

  std::shared_ptr<DVDMPEGIICreateObject> dvdMpegIICreateObject() const { return dvdMpegIICreateObject_; }
  void setDvdMpegIICreateObject(std::shared_ptr<DVDMPEGIICreateObject> o) { dvdMpegIICreateObject_ = std::move(o); }
  std::shared_ptr<DVDAuthorObject> dvdAuthorObj() const { return dvdAuthorObj_; }
  void setDvdAuthorObj(std::shared_ptr<DVDAuthorObject> o) { dvdAuthorObj_ = std::move(o); }
  std::shared_ptr<MyBurnObject> myburnObj() const { return myburnObj_; }
  void setMyburnObj(std::shared_ptr<MyBurnObject> o) { myburnObj_ = std::move(o); }
  QList<SlideItemPtr>& dvdMenuArray() { return dvdMenuArray_; }
  // The burn the set-up chose (drive, test burn); handed to the burner.
  BurnSetup burnObject() const { return burnObject_; }
  void setBurnObject(const BurnSetup& setup) { burnObject_ = setup; }
  // Runs the burn set-up modally and answers the choice (invalid when
  // cancelled); tests swap it. The default is BurnSetupDialog.
  std::function<BurnSetup(QWidget* parent)> burnSetupRunner;
  // Whether a drive's medium suits the DVD (the four writable DVD types);
  // otherwise *prompt becomes "That's not a writable DVD!".
  static bool deviceContainsSuitableMedia(const BurnDrive& drive, QString* prompt);
  // The three stream starts (menu and show, menu alone, show alone): at
  // least three slides, 960 x 540 at 30 frames a second, looping off, the
  // encoder made and kept. True when a run was started.
  bool createDVDMenuAndSlideshowMPEGIIFile();
  bool createDVDMenuMPEGIIFile();
  bool createDVDMPEGIIFile();

 private:
  BurnSetup burnObject_;

 public:

  // =============================================================================
  // --- Clips, layers, sounds (SlideshowMainObjectClips.cpp) ---
  // =============================================================================

  void addVideoToProject(const QList<QUrl>& urls, int index);
  void AddVideoFromPath(const QUrl& url);
  void InsertVideoFromPath(const QUrl& url, int index);
  // One clip copied and made ready (opened, its sound and still pictures
  // made) on a worker while the copy's progress window is up, then put in
  // the show on the main thread. "" when the clip was added or the person
  // cancelled; otherwise "<file name>\n<why>", the clip's copy removed.
  QString AddVideoFromPath_Sub(const QUrl& url);
  QString InsertVideoFromPath_Sub(const QUrl& url, int index);
  // True while clips asked for are waiting, being copied or made ready.
  bool isAddingClips() const { return clipRunning_ || !pendingClips_.empty(); }
  // Removes the open project's clip copies that no slide or song uses any
  // more (a clip being added keeps its copy); answers the removed paths.
  // Called at a delete, a save and the project's close.
  QStringList removeUnusedClipCopies();
  void AddVideoItem_1();
  // Ends a clip preview; the preview view shows again. Safe at any time.
  void stopVideoPreview();
  void notifyUpdateSlideItemSound(const Notification& note);
  void showSoundRecoderWnd();
  void playMixedAudio();
  void addMusicToAudioLayer(const QList<QUrl>& urls);
  void layoutAudioLayerSubviews();
  void layoutTextLayerSubviews();
  VideoPlaybackViewController* videoPlaybackCtrl() const { return videoPlaybackCtrl_; }
  QList<QWidget*>& audioLayerSubviewArray() { return audioLayerSubviewArray_; }
  QList<QWidget*>& textLayerSubviewArray() { return textLayerSubviewArray_; }

  // =============================================================================
  // --- Menu commands and refresh (SlideshowMainObjectMenu.cpp) ---
  // =============================================================================

  void AdjustColorMenuItemClicked();
  void RotateImageMenuItemClicked();
  void menuItemAddTextClicked();
  void menuItemPanZoomClicked();
  void AddBlankImageFromBundle();
  void ArrangeSlideOrder();
  void DeleteCurrentPhoto();
  void ShowApplicationOptions();
  void openOutputFolderMenuItemClicked();
  void websiteMenuitemClicked();
  // Opens a web address; when no browser takes it, tells the person where to go.
  void openAddress(const QString& address);
  void iosVersionMenuitemClicked();
  void iosVersionButtonClicked();
  // Whether a menu item of this tag is enabled now.
  bool validateMenuItem(int tag) const;
  void NotifyInsertBlankImage(const Notification& note);
  void removeItemsAtIndexes(const QList<int>& indexes) override;
  // Moves slides as a block (the arrange window); the first of them is
  // selected and shown where it landed.
  void moveItemsAtIndexes(const QList<int>& indexes, int toIndex) override;
  // The timeline drag put its slide at `to`: it is selected and shown.
  void slideMoved(int to) override;
  // Fills the window with the open project.
  void refreshUIForOpenProject() override;
  // Shows the welcome picture in the preview.
  void clearOpenGLWindow() override;
  void showWelcomeScreen();

  // =============================================================================
  // --- Pop-overs (SlideshowMainObjectPopovers.cpp) ---
  // =============================================================================

  void cloaseAttachedWindow(AWAttachedWindow* window);
  void windowDidResignKey(AWAttachedWindow* window);
  void backgroundMusicListMenuItemClicked();
  void notifyMusicOptionsCloseClicked(const Notification& note);
  void notifyMusicOptionsAddMusicClicked(const Notification& note);
  void syncPhotoMusicButtonClicked();
  void notifyMusicSyncButtonClicked(const Notification& note);
  void notifySetDurationButtonClicked(const Notification& note);
  void notifyUpdateSlideItemDuration(const Notification& note);
  void UpdateCurrentSlideItemDurationInfo();
  void notifyCloseSlideItemDurationPanel(const Notification& note);
  // The file information of a song: copies it into the project's "Contents"
  // and reads its tags.
  QVariantMap getMusicInfoDict(const QUrl& url);

  // The six pop-overs (share choices, theme list, music options,
  // synchronisation, slide duration, slide transition), at most one of
  // each; made on first use.
  MainWindowPopovers& popovers();

 private:
  // Command areas' own state (Editing, Music, Export, Clips, Menu, Pop-overs).
  struct PendingClip {
    QUrl url;
    int index = -1;  // -1 appends
  };
  void rebuildSongRows();
  void queueClip(const QUrl& url, int index);
  void runNextClip();
  QString addClip(const QUrl& url, int index);
  void placeLayerRow(QWidget* row, float x0, float x1, int y);
  // Reloads every timeline cell's thumbnail and transition icon: pictures
  // decoded on a thread of their own, the cells set on the main thread.
  void refreshTimelineThumbnails();
  void updateTimelineCellImageView(TimeLineCellViewController* cell, const QImage& thumbnail);

  std::shared_ptr<MainWindowPopovers> popovers_;  // shared: the type stays incomplete here
  std::shared_ptr<SlideStillRenderer> stillRenderer_;
  // The pan-and-zoom panel's picture: the working copy whose picture the
  // still renderer holds, the ask on the still loader and the working copy
  // it is for (a batch dropped when not wanted any more: another slide, the
  // panel closed, the slide's files rewritten, the quit), and the slide
  // whose picture the preview shows while the panel waits for one.
  SlideItemPtr panelPictureOf_;
  int panelPictureSide_ = 0;  // the longest side it was asked for
  std::shared_ptr<PictureAsks::Batch> panelAsk_;
  SlideItemPtr panelAskOf_;
  int panelAskSide_ = 0;
  SlideItemPtr panelOnScreen_;
  QImage panelPicture_;
  // The longest side the panel's picture is asked for at the preview's size.
  int panelPictureSide() const;
  void askPanelPicture(const SlideItemPtr& working, const SlideItemPtr& slide);
  void panelPictureArrived(const SlideItemPtr& working, int side, const TextureObject::Upload& picture);
  void dropPanelAsk();
  // The selected slide's pictures changed: the panel's picture is asked again.
  void panelPictureStale();
  ObserverGuard mpegiiProgressObserver_;
  std::deque<PendingClip> pendingClips_;
  QStringList clipCopiesUnderWay_;  // copies of clips being added, not in the show yet
  bool clipRunning_ = false;
  // Clips left to their workers when their window went; see
  // endClipPreparationAtQuit().
  struct ClipPreparation;
  std::vector<std::shared_ptr<ClipPreparation>> abandonedClips_;
  int pendingSongImports_ = 0;
  // The song imports of the open project: their stop flag and the copies
  // they made that are not in the project yet (SlideshowMainObjectMusic.cpp).
  struct SongImports;
  std::shared_ptr<SongImports> songImports_;
  ExportThreads songImportWorkers_;
  // Stops the song imports and waits for their workers, until `deadline`
  // when there is one; false when one was still running then. Their copies
  // not in the project go, a left worker's included.
  bool endSongImports(std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
  // The running thumbnails refresh's stop: a new refresh or the end of the
  // project's workers stops it, and with it the decode under way (its
  // thread reads in a ReadingStopScope of it); each refresh has its own.
  std::stop_source thumbnailsStop_;
  ExportThreads thumbnailWorkers_;
  // The project's workers ended, until `deadline` when there is one (the
  // quit's); false when one was still running then.
  bool endProjectWorkersUntil(std::optional<std::chrono::steady_clock::time_point> deadline);
  // Set as the quit ends the project's workers: the tear-down waits no longer.
  std::optional<std::chrono::steady_clock::time_point> quitDeadline_;
  // The quit's record, from endProjectWorkersAtQuit to the tear-down's end.
  const QuitSteps* quitSteps_ = nullptr;
  // Notes `step` in the quit's record when there is one; answers `ended`.
  bool noteQuitStep(const char* step, bool ended) const;
  QString lastExportedMovie_;
  QString dvdMenuMoviePath_;
  std::shared_ptr<DVDRunFiles> dvdRunFiles_ = std::make_shared<DVDRunFiles>();
  ExportThreads roadWorkers_;
  // Raised at the quit: the roads' workers that can stop (the movie's copy,
  // the DVD menu slides) do.
  const std::shared_ptr<std::atomic<bool>> roadStop_ = std::make_shared<std::atomic<bool>>(false);

 private:
  SlideshowMainObject();
  void init();
  // Registers `handler` for `name` for the controller's life.
  void observe(const char* name, void (SlideshowMainObject::*handler)(const Notification&));

  void showSaveFailure(const QString& path, const QString& error);

  // Import (SlideshowMainObjectImport.cpp).
  void startResizeThread();
  // Ends the requests and the resize thread (both joined), then drops the
  // slides whose pictures were never written (dropUnwrittenSlides). With a
  // deadline (the quit's) they are waited for until then: one still busy
  // (held in a disk call) is left running, working only from the import's
  // shared state, and false is answered; the slide it was writing counts as
  // unwritten.
  bool stopImportThreads(std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
  // Slides left in the resize queue leave their projects (which are saved)
  // and their files go. Main thread, once the resize thread has ended.
  void dropUnwrittenSlides();
  struct ImportState;
  void threadImageResizeAndProcess(const std::shared_ptr<ImportState>& state);
  // Posts "NOTIFY_ADD_PHOTO_FAILED" with the photos not added once no
  // import is asked for, placing slides or resizing: called at the end of
  // each request and of each resize, with the import state's lock held.
  void reportFailedPhotosWhenDone(ImportState& state);
  // Files an import road left out before any import (a drop's files of no
  // kind imported): reported with the photos not added. Main thread.
  void reportFilesLeftOut(const std::vector<ImportQueueEntry>& entries);
  // `token`: the preview state's mark taken when the import was asked for.
  void runImportRequest(const QList<QUrl>& urls, bool append, quint64 insertIndex, quint64 token);
  // Stage 1 with its place: right after `after` while that slide is in the
  // list, else (append false) at `at`, or at nSlideInsertIndex() when `at`
  // is empty; past the last slide, at the end. `placed` gets the slide's
  // index. A full project takes no slide (null): the reason goes to
  // `refusal` when given, else the photo joins the import's report of
  // photos not added.
  SlideItemPtr addImageToProjectAt(const QUrl& url, bool bAppend, std::optional<quint64> at,
                                   const SlideItemPtr& after, quint64* placed = nullptr,
                                   QString* refusal = nullptr);
  void removeFailedSlide(const ImportQueueEntry& entry);

  // Playback (SlideshowMainObjectPlayback.cpp).
  void updatePlayStopButton(bool playing);
  // Every road that plays starts here: the flags, the buttons and the
  // indicator, the director set up by `setUp` with `slides` (kept: the
  // director's slide numbers name them) and started, and the preview's
  // owner told (played). Nothing without a director.
  void startPlaying(const QList<SlideItemPtr>& slides, const std::function<void(SlideshowDirector&)>& setUp);
  // The songs of Play number `play` found no sound output: the line beside
  // the transport says why, once for that Play, while the pictures go on.
  // Nothing for an earlier Play or once stopped.
  void noSoundOutput(quint64 play, const QString& reason);
  // A clip's reading stopped part-way during Play (its last picture stays):
  // the same line says the reading's words, after what it already says.
  // Nothing once stopped.
  void clipPreviewStopped(const QString& words);
  // Shows `text` on the line beside the transport, after what it says for
  // this Play already.
  void addPlayNotice(const QString& text);
  // Hides that line and forgets what it said: at each Play, at each stop
  // and when another project opens, so it only speaks of the Play under way.
  void hidePlayNotice();

  // Rotation and colours (SlideshowMainObjectEditing.cpp): whether the
  // slide's picture, thumbnail and background are all on disk; a quarter
  // turn of all three queued on the "picture edits" worker.
  static bool slidePicturesWritten(const SlideItem& slide);
  void turnSlide(const SlideItemPtr& slide);
  // The turns pressed while the slide's files were being written by its
  // import, once the import has written them.
  void turnWaitingSlide(const SlideItemPtr& item);
  PictureEditQueue& pictureEdits();
  // A turn's or an adjustment's files are written, or not (an alert): once
  // the slide's last queued edit ended it is shown as its files now are.
  void pictureEdited(const SlideItemPtr& slide, bool ok, bool skipped, const QString& failureTitle,
                     const QString& error, bool lastOfSlide);
  // A sample of the colour panel's `adjustment` for the selected slide,
  // made on the sample worker; shown by colorSampleMade() when it still
  // belongs to the sample on show. endColorSample(): samples still to come
  // are not shown.
  void showColorSample(const QVariantMap& adjustment);
  void colorSampleMade(quint64 generation, const QImage& picture, const QImage& frame);
  void endColorSample();

  // Import events on the main thread: the resize thread wrote a slide's
  // pictures, or refused it (it leaves the project).
  void slidePicturesWrittenByImport(const SlideItemPtr& item);
  // True while the slide belongs to an import that has not written its
  // pictures: listed with its thumbnail being written, waiting in the resize
  // queue, or being resized.
  bool isInImportQueue(const SlideItemPtr& item) const;

  // Preview (SlideshowMainObjectPreview.cpp).
  // The selection's side effects (PreviewState's select effect).
  void applySelection(int index);
  // Draws what the preview state says (its present effect).
  void presentPreview(bool again);
  void showStill(const SlideItemPtr& item, bool again);
  // Makes `item` the still shown and asks for its finished picture: from
  // the still loader, or from the import when it has not written it yet.
  // With `thumbnail`, its thumbnail is asked for too and shown when it
  // comes, unless the finished picture is there first.
  void fetchStillPicture(const SlideItemPtr& item, bool thumbnail = false);
  void loadStillPicture(const SlideItemPtr& item);
  void loadStillThumbnail(const SlideItemPtr& item);
  // The picture a still shows as far as it has come: empty, then its
  // thumbnail, then its finished picture, as each arrives on the GUI thread
  // (a still fetched without its thumbnail starts with the picture on
  // screen). A push or bounce reads it at each picture it composes on the
  // drawing thread, so it moves what has arrived by then.
  class StillStandIn {
   public:
    void set(const QImage& picture) {
      std::lock_guard lock(mutex_);
      picture_ = picture;
    }
    QImage picture() const {
      std::lock_guard lock(mutex_);
      return picture_;
    }

   private:
    mutable std::mutex mutex_;
    QImage picture_;
  };
  // What a push or bounce moves: the stand-in of `item`'s still, fetched
  // first when it is not the still shown.
  std::shared_ptr<const StillStandIn> animatedPicture(const SlideItemPtr& item);
  void presentStill(const QImage& frame);
  // Hands the preview an animation of `frames` pictures, picture(preview
  // size, index) composed on its drawing thread, ending on `last` fitted.
  void presentStillAnimation(int frames, std::function<QImage(QSize view, int index)> picture,
                             std::shared_ptr<const StillStandIn> last);
  // Decodes one picture the preview shows (a thumbnail, the welcome
  // picture, the DVD menu's design) off the GUI thread, at most the
  // preview's size; `answer` runs on the GUI thread. Only the last asked is
  // wanted: asking drops the one before.
  void askPreviewPicture(const QString& path, PictureAsks::Answer answer);
  QSize previewPixelSize() const;

  // Shared state ---------------------------------------------------------------
  Outlets outlets_;
  QMetaObject::Connection panZoomClosed_;  // the pan-and-zoom panel's closing
  std::vector<ObserverGuard> observers_;
  std::unique_ptr<DisplaySleepBlocker> sleepBlocker_;
  bool awake_ = false;
  bool saveAlertShown_ = false;
  bool tornDown_ = false;
  bool quitting_ = false;
  // Ends queued main-thread work once the controller is gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  // The same token for the import's threads, which may still run as the
  // tear-down lets go of alive_: set once, never written after.
  const std::weak_ptr<int> aliveForThreads_ = alive_;

  mutable std::mutex directorMutex_;
  std::shared_ptr<SlideshowDirector> director_;
  std::shared_ptr<ExportFrameSource> frameSource_;
  DisplayLink* displayLink_ = nullptr;
  std::unique_ptr<MusicDirector> musicDirector_;
  // The slides handed to the director at the last play: its slide numbers
  // name these, and the project's list may have changed since (an import).
  QList<SlideItemPtr> playedSlides_;
  // The slide of the project at the played list's `index`; -1 when it has
  // left the project.
  int projectIndexOfPlayed(int index) const;
  std::unique_ptr<MusicTimelineViewController> musicTimelineViewController_;
  QList<TimeLineCellViewController*> timelineCellViewArray_;
  int nTimelineCellWidth_ = 170;

  // Import ----------------------------------------------------------------------
  std::shared_ptr<ImportState> import_;  // shared with the resize thread
  std::unique_ptr<SerialQueue> importQueue_;
  std::atomic<quint64> nSlideInsertIndex_{0};
  std::atomic<int> pendingImportRequests_{0};
  std::function<void(const SlideItemPtr&)> thumbnailObserver_;
  std::function<void()> quitPassObserver_;  // main thread; tests

  // Playback and preview -----------------------------------------------------
  std::atomic<bool> m_bPlaying_{false};
  // Counts the Plays; the sound notice was shown for the one numbered so.
  quint64 soundPlay_ = 0;
  quint64 soundNoticePlay_ = 0;
  std::atomic<int> nCurrentSlideshowItemIndex_{-1};
  SlideItemPtr panZoomTempItem_;
  TimeLineCellViewController* currentSelectedTimelineCellControl_ = nullptr;
  QImage previousTextureObj_;
  std::unique_ptr<PreviewState> preview_;
  std::weak_ptr<SlideshowProject> previewProject_;  // the project the preview state was opened for
  // The still shown: its slide, whether its finished picture arrived, and
  // the load that may bring it (a newer load makes an older one's picture
  // stale; the loader skips loads already stale).
  SlideItemPtr stillSlide_;
  bool stillFinished_ = false;
  QImage stillPicture_;  // its finished picture, once arrived
  quint64 stillGeneration_ = 0;
  std::shared_ptr<std::atomic<quint64>> stillWanted_ = std::make_shared<std::atomic<quint64>>(0);
  std::unique_ptr<SerialQueue> stillLoader_;
  bool stillLoaderLeft_ = false;  // still in a call at the quit's deadline
  // Stopped at the quit: the still loader's decode under way ends.
  std::stop_source stillDecodesEnd_;
  std::shared_ptr<StillStandIn> stillStandIn_ = std::make_shared<StillStandIn>();
  // The welcome picture, once decoded for a preview of that longest side.
  QImage welcomePicture_;
  int welcomeSide_ = 0;
  // The preview's small pictures and the editing windows' thumbnails: each
  // on a worker of its own, so a grid of many never delays the preview.
  std::unique_ptr<PictureAsks> previewPictures_;
  std::shared_ptr<PictureAsks::Batch> previewAsk_;  // the one wanted now
  std::unique_ptr<PictureAsks> windowPictures_;
  // The panels' asks about sound files, on a worker of their own.
  std::unique_ptr<SoundAsks> windowSounds_;
  std::shared_ptr<SoundAsks::Batch> mixedAudioAsk_;  // "Play Mixed Audio" being laid out
  // Slides to turn once their import has written their files, once per press.
  QList<SlideItemPtr> turnsWaiting_;
  // Turns and colour adjustments, one after another on the worker that
  // owns the slides' picture files meanwhile.
  std::unique_ptr<PictureEditQueue> pictureEdits_;
  // The colour panel's samples: the slide of the sample on show (null when
  // none is wanted), the last generation asked and shown, the first
  // generation of the samples on show (older ones are not shown), and the
  // slide whose sample the preview shows until its still replaces it.
  std::unique_ptr<ColorSampleWorker> colorSamples_;
  bool colorSamplesLeft_ = false;  // still in a call at the quit's deadline
  SlideItemPtr colorSampleSlide_;
  quint64 colorSampleAsked_ = 0;
  quint64 colorSampleShown_ = 0;
  quint64 colorSampleFirst_ = 0;
  int colorSamplesDropped_ = 0;
  SlideItemPtr sampleOnScreen_;

  // Indicator -------------------------------------------------------------------
  QTimer* timelineIndicatorTimer_ = nullptr;
  QWidget* timelineIndicatorImageView_ = nullptr;
  double startTime_ = 0.0;

  // Areas built by others -----------------------------------------------------
  QList<QWidget*> musicSubviewArray_;
  QList<QWidget*> audioLayerSubviewArray_;
  QList<QWidget*> textLayerSubviewArray_;
  std::shared_ptr<EncoderController> encoderController_;
  ExportProgressWindowController* exportProgressWC_ = nullptr;
  MovieSettingsWndController* m_movieSettingWnd = nullptr;
  std::shared_ptr<FFMMP4CreateObject> mp4CreateObject_;
  std::shared_ptr<DVDMPEGIICreateObject> dvdMpegIICreateObject_;
  std::shared_ptr<DVDAuthorObject> dvdAuthorObj_;
  std::shared_ptr<MyBurnObject> myburnObj_;
  QList<SlideItemPtr> dvdMenuArray_;
  VideoPlaybackViewController* videoPlaybackCtrl_ = nullptr;
  BKMusicOptionsController* musicOptionsVC = nullptr;
  PhotoMusicSyncViewController* photoMusicSyncVC = nullptr;
  blankImageWndController* blankImageWnd_ = nullptr;
  QPointer<SlideshowOptionsWndController> optionsWnd_;
};

}  // namespace tessaly

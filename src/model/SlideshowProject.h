#pragma once
// The one open project of the process: title, slides, songs, theme manager,
// default durations, fades, layers, export choice, and the paths of its
// bundle on disk ("<title>.TessalyProject" in the "Tessaly Vizarevodori"
// folder of the user's Videos folder, holding "SlideshowProject.dat",
// "SlideshowProjectManager.dat", "Contents" and "Contents/videos"). Also the
// class-wide output settings and the user defaults that name the last
// project, the export folder and the export container.
//
// Threads: the project is edited and saved on the main thread; it is
// created there too, or by a loading worker that hands it over whole.
// Export and loader threads read it: the flags EncodingSlideshow,
// bExportProgressCancelButtonClicked and nCurrentStatus are atomic; the
// bundle paths and the class-wide settings are guarded; the slide and song
// lists must not be changed while a show plays or exports (every editing
// command stops playback first).

#include "model/MusicItem.h"
#include "model/SlideItem.h"
#include "model/SlideshowThemeManager.h"
#include "platform/archive/Coding.h"
#include "platform/media/ReadingInterrupt.h"

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace tessaly {

class ProjectAudioMixer;
class ProjectDirector;

class SlideshowProject : public Coding, public std::enable_shared_from_this<SlideshowProject> {
 public:
  // Slides a project file may hold, far above any real show; a file listing
  // more does not open (it is damaged or made to exhaust the program).
  static constexpr int kMaxSlides = 10'000;
  // The limit in force: kMaxSlides, unless a test lowered it.
  static int slideLimit();
  // Tests: a small limit, so a full project needs only a few slides; 0 or
  // less brings back kMaxSlides.
  static void setSlideLimit(int limit);
  // Why a slide is refused by a full project: names the limit.
  static QString fullProjectReason();

  // A project without a bundle: title "New Project", theme 0, no slides or
  // songs, loop on, 4.0 s photos and 2.0 s transitions.
  SlideshowProject();
  ~SlideshowProject() override;

  QString archiveClassName() const override;
  void encodeWithCoder(KeyedArchiver& coder) const override;
  bool initWithCoder(KeyedUnarchiver& coder) override;

  // ---- The open project ------------------------------------------------------
  // The open project. When none is open (first use, or after an open
  // failed): reopens the bundle named by "LastProjectBundlePath" with its
  // DVD-menu settings and drops vanished media, else makes a new bundle
  // project and records its path there; when no bundle can be made, a
  // project without a bundle. Never null. Main thread.
  static std::shared_ptr<SlideshowProject> mainProject();
  // For an application that opens the remembered bundle on a worker so that
  // its window shows at once: when no project is open and
  // "LastProjectBundlePath" names a valid bundle, a blank placeholder
  // without a bundle becomes the open project (nothing it holds can be
  // saved anywhere) and the bundle's path is answered; the caller opens it
  // and replaces the placeholder. Otherwise "", and mainProject() opens or
  // creates as above. Main thread.
  static QString holdStartupReopen();
  // A new bundle project (as createNewBundleProject with no name) made the
  // open one, with its DVD-menu settings, and remembered in
  // "LastProjectBundlePath", so the next start reopens it rather than
  // making yet another. Null (with *error) when no bundle can be made; the
  // open project stays then. With `laterSongCopy`, as createNewBundleProject:
  // the default song's copy is left to the caller.
  static std::shared_ptr<SlideshowProject> openNewRememberedProject(QString* error = nullptr,
                                                                    QString* laterSongCopy = nullptr);
  // The open project or null; never opens or creates one. Any thread.
  static std::shared_ptr<SlideshowProject> currentProject();
  // Makes `project` (possibly null) the open project. It neither loads the
  // DVD-menu settings nor records "LastProjectBundlePath"; the caller does.
  static void retainProject(std::shared_ptr<SlideshowProject> project);
  // "Contents" of the open project, "" when none is open. Any thread.
  static QString openProjectContentsPath();
  // At program exit, on the main thread, while the application object (and
  // a GL context of the preview's share group, current on this thread)
  // still exist: the open project drops its slides' textures and goes now,
  // not among the program's static objects after the application has gone
  // (its textures, clip readers and sound players need the application).
  // A blank project without a bundle takes its place, so a late caller of
  // mainProject() neither reopens nor creates a bundle. Save first.
  static void closeOpenProjectAtExit();
  // Drops the textures of every slide and text-layer item.
  void releaseAllTextures();

  // ---- Bundles ---------------------------------------------------------------------
  // Makes "<projects folder>/<name>.TessalyProject" (or "<name>-N...", the
  // first free number) with its "Contents" folder, a project in it (title
  // "New Project" whatever the name), the default song, and both archives
  // written. An empty name means the localised "New Project"; the name is
  // made into one safe file-name component first. Null (with *error) when
  // the bundle cannot be made or written; nothing is left behind then.
  // With `laterSongCopy` the default song is listed under the name of its
  // copy, which is not made here: its full path is answered there, for the
  // caller to copy off its own thread ("" when nothing is to be copied).
  static std::shared_ptr<SlideshowProject> createNewBundleProject(const QString& name, QString* error = nullptr,
                                                                  QString* laterSongCopy = nullptr);
  // What a load tells while it opens the show's clips, and how it is
  // stopped. Every member is optional and called on the loading thread.
  struct LoadObserver {
    // Before each clip slide is opened: `done` of `total` are open.
    std::function<void(qsizetype done, qsizetype total)> clipProgress;
    // A clip slide whose clip cannot be opened (it stays in the show).
    std::function<void(const QString& clipPath, const QString& why)> clipUnreadable;
    // Asked before each clip; true stops the load (it then answers null).
    std::function<bool()> cancelled;
  };
  // The project stored in the bundle, its paths set ("Contents" made when
  // missing), its clips opened and the theme re-applied to every slide. Null
  // (with *error) for a path that is not a valid bundle or an archive that
  // cannot be read, or when `observer` cancelled. Reads and opens files: may
  // run on a worker thread, which owns the new project until it hands it to
  // the main thread.
  static std::shared_ptr<SlideshowProject> loadBundleProject(const QString& path, QString* error = nullptr,
                                                             const LoadObserver* observer = nullptr);
  // A folder holding the file "SlideshowProject.dat" and the folder "Contents".
  static bool isValidProjectBundle(const QString& path);
  // Copies the application's default song into the project's "Contents" and
  // lists it, when the project has no songs yet. False when the copy failed.
  // With `laterCopy` the song is listed and the copy's full path answered
  // there instead, the copy not made.
  static bool copyDefaultMP3FileToPackage(SlideshowProject* project, QString* laterCopy = nullptr);

  // The projects folder "Tessaly Vizarevodori" in the user's Videos folder,
  // made when missing.
  static QString appDocFullPath();
  static QString docExtenstionName();
  static QString shortFileName();
  static QString contentFolderName();

  QString strMacProjectBundleFullPath() const;
  QString strMacProjectBundleContentsPath() const;
  void setStrMacProjectBundleFullPath(const QString& path);
  void setStrMacProjectBundleContentsPath(const QString& path);
  QString strProjectBundleName() const;
  QString getProjectFullFileName() const;
  // The encoded movie "<bundle>/video_<w>x<h>.mp4" (".mov" when the output
  // format is "MOV"), sizes truncated.
  QString strEncodingVideoFilePath(QSizeF size) const;
  // "Contents/videos", made when missing.
  QString strProjectVideoFileDirectory() const;
  // Where an imported clip is copied: "videos/<base>.<ext>", or
  // "<base>-N.<ext>" with the first free N. The file is not made.
  QString createVideoFilePathInProjectFromSource(const QString& sourcePath) const;
  // The clip copy a stored clip path stands for: "Contents/videos/<its last
  // component>" of this bundle. Projects made elsewhere, or moved since,
  // store paths of another place; the copy always lives here.
  QString resolvedVideoFilePath(const QString& storedPath) const;
  // Copies the encoded movie of the class-wide output size to
  // "<output folder>/<title>.<format>" (or "<title>-N.<format>") and answers
  // the destination; "" (with *error) when the copy failed.
  static QString copyEncodedMovieFileForExport(QString* error = nullptr);

  // ---- Saving ----------------------------------------------------------------------
  // Writes this project into its bundle's "SlideshowProject.dat" (atomically)
  // and waits until it is on disk. False (with *error) when it could not be
  // written.
  bool saveProjectToFile(QString* error = nullptr);
  // True while an edit is not safely saved: only after a failed save.
  bool bIsDirty() const { return bIsDirty_.load(); }
  // true saves the project and the DVD-menu settings at once: both archives
  // are made now, on the calling thread, and written by the background
  // writer moments later (only the newest of several waiting writes of a
  // file is written). The flag then reads false. When making or writing
  // either archive fails, the flag becomes true again (so the final save
  // retries), "NOTIFY_PROJECT_SAVE_FAILED" is posted on the main thread, and
  // false is answered when the failure is already known.
  bool setBIsDirty(bool dirty);
  // Waits until every save already asked for is on disk (quitting, tests).
  static void waitForPendingSaves();
  // Drops slides whose picture is gone and songs whose file is gone, saving
  // when either list changed.
  void checkItemVaild();
  // The same without the save: true when either list changed. Looks at the
  // disk, so an open runs it on its worker while it still owns the project,
  // and saves once the project is the open one.
  bool dropMissingItems();
  // Rewinds the audio mixer, every clip slide and the director.
  void resetPlayerToBegin();
  // The same without the director (GUI thread).
  void rewindPlayers();
  void ClearAllTextLayerSelectedState();
  void ClearAllAudioLayerSelectedState();
  // The song's title; "" for an index out of range.
  QString getSongTitle(int index) const;
  // The share options' "ServiceName".
  QString strShareServceType() const;

  // ---- User defaults ---------------------------------------------------------------
  static QString strLastProjectBundlePath();
  static void setStrLastProjectBundlePath(const QString& path);  // ignores ""
  // "OutputVideoPath", else the projects folder; made when missing.
  static QString strOutputVideoPath();
  static void setStrOutputVideoPath(const QString& path);  // ignores ""
  // "MP4" or "MOV" ("MP4" when unset).
  static QString strVideoOutputFormat();
  static void setStrVideoOutputFormat(const QString& format);  // ignores ""

  // ---- Class-wide settings (any thread) ---------------------------------------------
  static QSizeF sizeVideoOutput();  // 1280 x 720
  static void setSizeVideoOutput(QSizeF size);
  static quint64 ulFrameRate();  // 30
  static void setULFrameRate(quint64 fps);
  static quint64 ulEncodeVideoBitrate();  // 3500000 bit/s
  static void setULEncodeVideoBitrate(quint64 bps);
  static bool bRepeatPlayFlagBak();  // true
  static void setBRepeatPlayFlagBak(bool flag);

  // ---- Show timing (seconds are floats on slides, doubles for totals) ---------------
  int nPhotoDurationFrameCount() const;
  int nTransitionDurationFrameCount() const;
  quint64 nFrameSlideshowFadeIn() const;
  quint64 nFrameSlideshowFadeOut() const;
  // Fade-in + every slide's photo frames + every transition but the last
  // slide's + fade-out.
  quint64 totalFrameCountFromArray(const QList<SlideItemPtr>& slides) const;
  quint64 totalFrameCount() const;
  double slideshowTotalDuration() const;
  double musicTotalDuration() const;
  // Songs and show differ by less than 2.1 s.
  bool doesSyncMusicAndSlideshowDuration() const;
  // Start of slide i in the show; 0 for an index past the end.
  float getSlideStartTime(quint64 index) const;
  // Where slide i's own sound starts (its predecessor's transition start).
  float getSlideAudioStartTime(quint64 index) const;
  // Fits the unlocked slides' durations to the songs and saves. Answers
  // "failType" ("Success", "NoPhotos", "NoMusic", "LockedDuration",
  // "DurationBKMusicTooShort"), a localised "desc" and "result" false.
  QVariantMap syncMusicAndSlideshowDuration();
  static QString timeToString(float seconds, bool wide, bool trim);
  // Lays the slides and layer items out for the timeline style (0 fixed
  // cells, 1 ruler; others: nothing).
  void updateTimelineItemsPosition();
  void updateTimelineItemsPositionAllStyle();
  void updateTimelineItemsPositionRulerStyle();

  // ---- Stored properties ----------------------------------------------------------------
  QString strFileVersion() const { return strFileVersion_; }
  void setStrFileVersion(const QString& v) { strFileVersion_ = v; }
  QString strProjectFolderBase() const { return strProjectFolderBase_; }
  void setStrProjectFolderBase(const QString& v) { strProjectFolderBase_ = v; }
  QString strProjectTitle() const;
  void setStrProjectTitle(const QString& title);
  SlideshowThemeManagerPtr themeManger() const { return themeManger_; }
  void setThemeManger(SlideshowThemeManagerPtr manager) { themeManger_ = std::move(manager); }
  // The slide and song lists in play order, edited in place.
  QList<SlideItemPtr>& slideshowArray() { return slideshowArray_; }
  // Every road that adds a slide (photos, clips, blank slides) puts it in
  // here: at `at`, or at the end for an index outside the list. A project
  // holding slideLimit() slides takes no more (it could not be opened
  // again): false then, with fullProjectReason() in *why, and nothing
  // changes.
  bool addSlide(const SlideItemPtr& slide, qsizetype at = -1, QString* why = nullptr);
  bool isFull() const { return slideshowArray_.size() >= slideLimit(); }
  const QList<SlideItemPtr>& slideshowArray() const { return slideshowArray_; }
  QList<MusicItemPtr>& musicArray() { return musicArray_; }
  const QList<MusicItemPtr>& musicArray() const { return musicArray_; }
  // Repeat: set on the GUI thread, read by the drawing threads at every frame.
  bool bPlayLoop() const { return bPlayLoop_.load(); }
  void setBPlayLoop(bool v) { bPlayLoop_.store(v); }
  float fltPhotoDuration() const { return fltPhotoDuration_; }
  void setFltPhotoDuration(float s) { fltPhotoDuration_ = s; }
  float fltTransitionDuration() const { return fltTransitionDuration_; }
  void setFltTransitionDuration(float s) { fltTransitionDuration_ = s; }
  bool bIsMusicSideshow() const { return bIsMusicSideshow_; }
  void setBIsMusicSideshow(bool v) { bIsMusicSideshow_ = v; }
  QVariantMap& dictFileRefreshDate() { return dictFileRefreshDate_; }
  // Full path of the picture used as stage background; "" for the theme's.
  // A project read from a bundle shows the picture its stored path names
  // only when that is one of the application's own backgrounds (the
  // pictures the chooser offers, found by file name on this installation)
  // or a file of that name in the bundle's Contents: a path naming any
  // other file is not read, and is saved back as it was stored.
  QString strThemeBackground() const { return themeBackground_; }
  void setStrThemeBackground(const QString& path) {
    strThemeBackground_ = path;
    themeBackground_ = path;
  }
  // The path as the archive holds it (and as it is saved back).
  QString storedThemeBackground() const { return strThemeBackground_; }
  bool bTVSystemPAL() const { return bTVSystemPAL_; }
  void setBTVSystemPAL(bool v) { bTVSystemPAL_ = v; }
  bool bDVDVideoAspect16_9() const { return bDVDVideoAspect16_9_; }
  void setBDVDVideoAspect16_9(bool v) { bDVDVideoAspect16_9_ = v; }

  // ---- In-memory properties --------------------------------------------------------------
  bool bApplyTransitionToAll() const { return bApplyTransitionToAll_; }
  void setBApplyTransitionToAll(bool v) { bApplyTransitionToAll_ = v; }
  QVariantMap& blankImageFontInfo() { return blankImageFontInfo_; }
  QVariantMap& subTitleFontInfo() { return subTitleFontInfo_; }
  // "ServiceName", "VideoSize", "Title", "Description", "Privacy".
  QVariantMap& shareOptionsDict() { return shareOptionsDict_; }
  float fltSlideshowFadeIn() const { return fltSlideshowFadeIn_; }
  void setFltSlideshowFadeIn(float s) { fltSlideshowFadeIn_ = s; }
  float fltSlideshowFadeOut() const { return fltSlideshowFadeOut_; }
  void setFltSlideshowFadeOut(float s) { fltSlideshowFadeOut_ = s; }
  QList<MusicItemPtr>& audioLayerArray() { return audioLayerArray_; }
  const QList<MusicItemPtr>& audioLayerArray() const { return audioLayerArray_; }
  QList<SlideItemPtr>& textLayerArray() { return textLayerArray_; }
  const QList<SlideItemPtr>& textLayerArray() const { return textLayerArray_; }
  void setTextLayerArray(const QList<SlideItemPtr>& items) { textLayerArray_ = items; }
  bool bBackgroundMusicLoopFlag() const { return bBackgroundMusicLoopFlag_; }
  void setBBackgroundMusicLoopFlag(bool v) { bBackgroundMusicLoopFlag_ = v; }
  bool bExportProgressCancelButtonClicked() const { return bExportProgressCancelButtonClicked_.load(); }
  // Set: the export is cancelled, and its readings are ended at once
  // (interruptExportReading). Cleared (as an export starts): the next
  // export's readings get a fresh interrupt.
  void setBExportProgressCancelButtonClicked(bool v);
  // What ends the running export's clip readings (a clip slide's stream
  // opened for an export takes it): fired by the export's cancel and
  // failure roads, so a render thread never waits on a helper that stopped
  // answering. Any thread.
  std::shared_ptr<ReadingInterrupt> exportReadingInterrupt() const;
  void interruptExportReading();
  // An export starts: its readings get a fresh interrupt if the last was
  // fired.
  void beginExportReading();
  bool EncodingSlideshow() const { return encodingSlideshow_.load(); }
  void setEncodingSlideshow(bool v) { encodingSlideshow_.store(v); }
  int nTimelineStyle() const { return nTimelineStyle_; }
  void setNTimelineStyle(int style) { nTimelineStyle_ = style; }
  int nTimelinePixelPerSecond() const { return nTimelinePixelPerSecond_; }
  void setNTimelinePixelPerSecond(int pps) { nTimelinePixelPerSecond_ = pps; }
  int nScreenWidth() const { return nScreenWidth_; }
  void setNScreenWidth(int v) { nScreenWidth_ = v; }
  int nScreenHeight() const { return nScreenHeight_; }
  void setNScreenHeight(int v) { nScreenHeight_ = v; }
  int nWidthOpenGLView() const { return nWidthOpenGLView_.load(); }
  void setNWidthOpenGLView(int v) { nWidthOpenGLView_.store(v); }
  int nHeightOpenGLView() const { return nHeightOpenGLView_.load(); }
  void setNHeightOpenGLView(int v) { nHeightOpenGLView_.store(v); }
  int nXOpenGLView() const { return nXOpenGLView_.load(); }
  void setNXOpenGLView(int v) { nXOpenGLView_.store(v); }
  int nYOpenGLView() const { return nYOpenGLView_.load(); }
  void setNYOpenGLView(int v) { nYOpenGLView_.store(v); }
  // Editing mode: 0 none, 1 playing, 2 caption drag, 3 pan/zoom drag.
  int nCurrentStatus() const { return nCurrentStatus_.load(); }
  void setNCurrentStatus(int v) { nCurrentStatus_.store(v); }
  quint64 nCurrentSlideItem() const { return nCurrentSlideItem_; }
  void setNCurrentSlideItem(quint64 index) { nCurrentSlideItem_ = index; }
  bool bFullScreen() const { return bFullScreen_; }
  void setBFullScreen(bool v) { bFullScreen_ = v; }
  bool bLandscape() const { return bLandscape_; }
  void setBLandscape(bool v) { bLandscape_ = v; }
  bool bHDMIPlaying() const { return bHDMIPlaying_; }
  void setBHDMIPlaying(bool v) { bHDMIPlaying_ = v; }
  QImage imageThumbnail() const { return imageThumbnail_; }
  void setImageThumbnail(const QImage& image) { imageThumbnail_ = image; }
  // The project's audio mixer (held) and the show's director (not held: the
  // renderer owns it).
  std::shared_ptr<ProjectAudioMixer> audioMixer() const;
  void setAudioMixer(std::shared_ptr<ProjectAudioMixer> mixer);
  std::shared_ptr<ProjectDirector> director() const;
  void setDirector(const std::shared_ptr<ProjectDirector>& director);

 private:
  static void reportSaveFailure(const QString& path, const QString& error);

  mutable std::mutex mutex_;  // guards the paths, the title, mixer and director
  QString strMacProjectBundleFullPath_;
  QString strMacProjectBundleContentsPath_;
  QString strProjectTitle_;
  std::shared_ptr<ProjectAudioMixer> audioMixer_;
  std::weak_ptr<ProjectDirector> director_;

  QString strFileVersion_;
  QString strProjectFolderBase_;
  SlideshowThemeManagerPtr themeManger_;
  QList<SlideItemPtr> slideshowArray_;
  QList<MusicItemPtr> musicArray_;
  std::atomic<bool> bPlayLoop_{true};
  float fltPhotoDuration_ = 4.0f;
  float fltTransitionDuration_ = 2.0f;
  bool bIsMusicSideshow_ = false;
  QVariantMap dictFileRefreshDate_;
  QString strThemeBackground_;
  QString themeBackground_;  // what strThemeBackground_ names here (see above)
  bool bTVSystemPAL_ = false;
  bool bDVDVideoAspect16_9_ = false;

  std::atomic<bool> bIsDirty_{false};
  bool bApplyTransitionToAll_ = false;
  QVariantMap blankImageFontInfo_;
  QVariantMap subTitleFontInfo_;
  QVariantMap shareOptionsDict_;
  float fltSlideshowFadeIn_ = 0.0f;
  float fltSlideshowFadeOut_ = 0.0f;
  QList<MusicItemPtr> audioLayerArray_;
  QList<SlideItemPtr> textLayerArray_;
  bool bBackgroundMusicLoopFlag_ = true;
  std::atomic<bool> bExportProgressCancelButtonClicked_{false};
  mutable std::mutex exportReadingMutex_;  // guards exportReading_
  std::shared_ptr<ReadingInterrupt> exportReading_ = std::make_shared<ReadingInterrupt>();
  std::atomic<bool> encodingSlideshow_{false};
  int nTimelineStyle_ = 0;
  int nTimelinePixelPerSecond_ = 28;
  int nScreenWidth_ = 1920;
  int nScreenHeight_ = 1080;
  std::atomic<int> nWidthOpenGLView_{1280};
  std::atomic<int> nHeightOpenGLView_{720};
  std::atomic<int> nXOpenGLView_{0};
  std::atomic<int> nYOpenGLView_{0};
  std::atomic<int> nCurrentStatus_{0};
  quint64 nCurrentSlideItem_ = 0;
  bool bFullScreen_ = false;
  bool bLandscape_ = false;
  bool bHDMIPlaying_ = false;
  QImage imageThumbnail_;
};

using SlideshowProjectPtr = std::shared_ptr<SlideshowProject>;

}  // namespace tessaly

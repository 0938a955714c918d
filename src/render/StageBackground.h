#pragma once
// What lies behind the photos: a fixed picture, plain black, or each slide's
// own blurred picture (optionally greyed), chosen by the theme's
// "backgroundID"; a project picture ("strThemeBackground") wins over all.
//
// Per-slide backgrounds cross-fade from one slide's picture to the next over
// the last 40 % of the slide's photo + transition time. The fade is keyed to
// the show position the director sets for each frame (setShowPosition), so
// it does not depend on how many times a frame draws the background (both
// slides of a transition do) and follows each slide's own durations. A
// loader thread with its own shared context keeps up to three slides'
// pictures ready as textures in a locked cache, with an end mark after the
// last slide (the last slide fades to black).
//
// The project's own picture or the theme's fixed picture is decoded and
// made a texture on a loader of its own (started at each play, or by a
// preview frame that finds it missing), never inside a preview frame: the
// preview draws black until it is there; an export waits for it. A loader's
// context needs the GUI thread (its surface is made there): a preview frame
// never waits for that, as the GUI thread may be waiting for the frame (a
// resize, a play's set-up, the quit). It asks the GUI thread for the context
// and returns; a later frame starts the load with it.
//
// Each load reads its pictures in a ReadingStopScope of its own: stop()
// ends the slides' loader's decode under way and the fixed picture's load
// (a later play or preview frame loads it again), a new fixed load ends the
// one it replaces, each at once (its helper is ended, never waited for), so
// no join waits for a slow file.
//
// Threads: the setters and stop() are called by the director on its set-up
// thread; DrawOneFrame() runs on the drawing thread with a context of the
// share group current. An export's drawing waits there, in 0.1 s steps, for
// the loader (setWaitsForPictures(true)); the preview's (the view's drawing
// thread) never waits: until the loader has the pictures it draws what it
// has (black for the rest) and takes the pair again at the next frame.

#include "model/SlideItem.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace tessaly {

class GLContext;
class TextureObject;

class StageBackground {
 public:
  // Background IDs of the theme dictionary.
  enum BackgroundID { kSlideBlur = 0, kSlideBlurGrey = 1, kBlack = 2, kCloth = 3, kClouds = 4, kTable = 5 };

  StageBackground();
  // Stops and joins the loader. Textures are deleted when a context of the
  // share group is current on the destroying thread.
  ~StageBackground();
  StageBackground(const StageBackground&) = delete;
  StageBackground& operator=(const StageBackground&) = delete;

  // Takes the theme's "backgroundID" (unknown IDs act as 0). A fixed picture
  // changes at the next frame; a change to or from per-slide pictures at the
  // next play, when the loader starts or not.
  void setTheme(const QVariantMap& theme);
  // Forgets the pictures in use and takes the open project's current theme.
  void initForNewProject();

  // The director's set-up at every play, in this order.
  void setMainContext(GLContext* context) { mainContext_ = context; }
  // The project's own stage picture as the play took it ("" for none). Until
  // it is set the background reads the open project's (a background drawn
  // outside a play); once set, the drawing never reads the project, which
  // the GUI thread edits meanwhile.
  void setOwnPicture(const QString& path);
  // Frames of one slide's cycle when no position is known (the project's
  // default photo + transition frames).
  void setSlideshowDuration(int frames);
  // The contexts a play's loaders start with (the fixed picture's, the
  // per-slide pictures'); null where the play will not start that loader.
  struct LoaderContexts {
    std::unique_ptr<GLContext> fixed;
    std::unique_ptr<GLContext> slides;
  };
  // Makes the contexts the loaders of a play of `slideCount` slides will
  // need, with `ownPicture` as the project's own stage picture, sharing
  // `main`'s objects. Making one waits for the GUI thread (its surface is
  // made there): call it before taking any lock a frame or the GUI thread
  // takes, never while the GUI thread waits for the caller.
  LoaderContexts loaderContextsFor(const QString& ownPicture, qsizetype slideCount, GLContext* main) const;
  // Takes the list and, for per-slide pictures, starts the loader at
  // startIndex (after the previous loader has ended), and the fixed
  // picture's loader when its picture is not loaded, with `contexts` (from
  // loaderContextsFor(); without one a loader is not started: the
  // drawing loads the fixed picture as it would a picture chosen during the
  // play). Waits for nothing on the GUI thread.
  void SetProjectSlideshowArray(const QList<SlideItemPtr>& slides, int startIndex, LoaderContexts contexts);
  // The same, making its contexts first (waits for the GUI thread, as
  // loaderContextsFor() does).
  void SetProjectSlideshowArray(const QList<SlideItemPtr>& slides, int startIndex = 0);
  void setTotalFrame(quint64 frames) { nSlideShowTotalFrame_ = frames; }
  // A slide drawing object took a new slide; nothing to restart here, the
  // position decides.
  void initParam();

  // The show position the next frames draw: the slide shown (index in the
  // list), frames since that slide's photo phase began, and the slide's
  // photo + transition frames. The director sets it before drawing a frame.
  void setShowPosition(qint64 slideIndex, qint64 frameFromSlideStart, qint64 slideFrames);
  // Whether the drawing may wait for the loader (an export) or not (the
  // preview). Drawing thread; set before each frame.
  void setWaitsForPictures(bool wait) { waitsForPictures_ = wait; }

  // Draws the background for the current position into the bound target.
  // flip NO mirrors it vertically (for frame buffers sampled later).
  void DrawOneFrame(bool flip);
  // The same as the bottom layer of a flat (2D) frame, whose later layers
  // are drawn in order without depth testing: drawn without depth test or
  // depth writes and, when its pictures are opaque, without blending (the
  // same colours; the software renderer then skips what lies below it).
  void DrawFlatLayer(bool flip);
  // Draws one picture stretched over the whole target.
  void DrawOneFrameStaticBackground(TextureObject* texture, bool flip);

  // Whether the own or fixed picture the background shows now is loaded, so
  // the preview draws it rather than black; false for per-slide pictures and
  // black. Set-up thread (it reads the open project).
  bool holdsFixedPicture();

  // Ends the loader (within 0.1 s) and the fixed picture's load, each
  // decode under way at once; waits give up and draw black. Any thread.
  void stop();
  // Ends the loader and waits until it has ended.
  void stopAndWait();
  // Releases the slide list.
  void willBacktoProjectManagerView();

  // The cross-fade position (0 .. 1) of a slide's cycle of slideFrames at
  // frame frameFromSlideStart: 0 for the first 60 %, then rising to 1 at
  // the last frame.
  static float blendFactorAt(qint64 frameFromSlideStart, qint64 slideFrames);

  // Runs `hook` on the loader threads before each picture they load (tests
  // hold the loader back with it). Set it while no loader runs.
  static void setPictureLoadHookForTesting(std::function<void()> hook);

 private:
  struct CacheEntry {
    qint64 index = -1;  // -1: the end mark after the last slide
    std::shared_ptr<TextureObject> texture;
  };

  int backgroundID() const { return nThemeBackgroundID_.load(); }
  bool usesSlidePictures() const;
  // With `own` as the project's own picture.
  bool usesSlidePictures(const QString& own) const;
  // The own or fixed picture's file with `own` as the project's own picture.
  QString fixedPicturePath(const QString& own) const;
  // Whether the fixed picture at `path` is to be loaded again (it is not
  // loaded, nor being loaded, or the theme changed since).
  bool fixedPictureWanted(const QString& path) const;
  void startLoader(int startIndex, std::unique_ptr<GLContext> context);
  void joinLoader();
  void threadLoadBackgroundTexture(std::unique_ptr<GLContext> context, int startIndex);
  std::shared_ptr<TextureObject> loadSlidePicture(const SlideItemPtr& slide) const;
  // Takes the pictures of slide `index` and the next from the cache. True
  // when the pair is complete (or nothing more will come); false when the
  // preview drew what there was and should ask again at the next frame.
  bool takePair(qint64 index, bool wait);
  TextureObject* black();
  void draw(bool flip, bool flat);
  void drawFlatCrossFade(TextureObject* from, TextureObject* to, float blend, const float* quad, const float* coords);
  // Depth test on (3D frames) or off; blending off for an opaque flat layer.
  static void setLayerState(bool flat, bool opaque);
  void drawStatic(TextureObject* texture, bool flip, bool flat);
  // The project's own stage picture (see setOwnPicture).
  QString ownPicture() const;
  // The own or fixed picture's file; "" when the background is neither.
  QString fixedPicturePath() const;
  // Starts loading `path` into the fixed picture with `context` (its own,
  // sharing the main context's objects); a load still running is stopped
  // and its result dropped, without waiting for it. False without a context
  // (then not started again by preview frames for that picture).
  bool startFixedLoader(const QString& path, std::unique_ptr<GLContext> context);
  // A context for a preview frame's load: one the GUI thread has made, or
  // null after asking it for one (never waiting). *failed when the GUI
  // thread could not make the one asked for.
  std::unique_ptr<GLContext> takeFixedLoaderContext(bool* failed);
  // Stops every fixed-picture load and waits until they have ended.
  void joinFixedLoader();
  // Joins the stopped loaders that have ended (all: waits for every one).
  void joinEndedFixedLoaders(bool all);
  // A new fixed load's generation (*generation) and reading stop; the load
  // before it is stopped, its decode under way ended.
  std::stop_token nextFixedGeneration(std::uint64_t* generation);
  // Stops the fixed load under way (its result dropped, its decode ended).
  void endFixedLoad();
  // Ends the slides' loader's decode under way (its loop sees bStopped_).
  void endSlidesReading();
  // The fixed picture for `path` once loaded; null while it is not there.
  // Waits for a running load when the drawing waits for pictures.
  TextureObject* fixedPicture(const QString& path);

  GLContext* mainContext_ = nullptr;
  std::atomic<int> nThemeBackgroundID_{kSlideBlur};
  std::atomic<bool> fixedPictureChanged_{true};
  std::atomic<bool> bStopped_{false};
  std::atomic<bool> loaderRunning_{false};
  std::atomic<bool> pairReset_{false};
  int nTotalFrame_ = 480;
  quint64 nSlideShowTotalFrame_ = 0;

  QList<SlideItemPtr> slideshowArray_;  // the loader's copy; replaced only while no loader runs
  std::mutex cacheLock_;
  std::condition_variable cacheChanged_;
  std::deque<CacheEntry> textCacheArray_;
  std::thread loader_;

  // Drawing thread only.
  qint64 positionIndex_ = 0;
  qint64 positionFrame_ = 0;
  qint64 positionSlideFrames_ = 0;
  qint64 pairIndex_ = -2;
  bool waitsForPictures_ = true;
  std::shared_ptr<TextureObject> textureNo1_;
  std::shared_ptr<TextureObject> textureNo2_;
  std::unique_ptr<TextureObject> textureBlackColor_;

  // The own or fixed picture and its loader.
  mutable std::mutex fixedLock_;
  bool ownPictureSet_ = false;  // guarded by fixedLock_
  QString ownPicture_;          // guarded by fixedLock_
  std::condition_variable fixedChanged_;
  QString fixedLoadingPath_;  // the picture being loaded; "" when no load runs
  QString fixedPath_;         // the picture fixedTexture_ holds
  std::shared_ptr<TextureObject> fixedTexture_;
  QString fixedFailedPath_;   // the picture whose loader could not make its texture
  struct FixedLoader {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;  // set as the thread's last step
  };
  // A load belongs to the generation it was started in; a later start
  // stops it (checked between its stages) and drops its result.
  std::atomic<std::uint64_t> fixedGeneration_{0};
  FixedLoader fixedLoader_;
  std::vector<FixedLoader> endingFixedLoaders_;  // stopped, joined once ended
  // A context asked of the GUI thread by a preview frame; shared with the
  // queued call that makes it, which may outlive this background.
  struct ContextRequest {
    std::mutex mutex;
    std::unique_ptr<GLContext> context;
    bool asked = false;
    bool failed = false;
  };
  std::shared_ptr<ContextRequest> fixedContextRequest_;
  // The loads' reading stops: the slides' loader's (one per loader run) and
  // the fixed picture's (one per generation, changed with it).
  std::mutex readingMutex_;
  std::stop_source slidesReading_;  // guarded by readingMutex_
  std::stop_source fixedReading_;   // guarded by readingMutex_
};

}  // namespace tessaly

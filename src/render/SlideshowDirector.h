#pragma once
// The one frame-at-a-time player of the show, shared by the live preview and
// every export. It is handed a list of slides; each playOneFrame() draws
// frame nCurrentFrame of that show (background, slide with its pan, zoom and
// caption, or the transition into the next slide) into whatever target is
// bound, and advances the counter by one. The frame counter is the only
// clock: only DropOrPaddingFrame() reads the time, for the preview.
//
// A slide loader thread prepares the pictures of the coming slides ahead of
// time (render/SlideLoader.h). The preview never waits for it: a frame
// whose slide is not ready yet is held (nothing drawn, the counter kept, and
// the time held not caught up by the pacing).
// An export (a converter installed, or the project encoding) waits for
// every slide, until the loader has it or the export is cancelled.
//
// Threads:
//   - Made with a context of the main share group current (it creates GL
//     objects); one director per process, held by shared pointer (the
//     project keeps a weak reference).
//   - playOneFrame() runs on the drawing thread of the moment (the preview's
//     drawing thread, the export's render thread); the list setters on the
//     GUI thread (the preview's play) or the export's render thread, and
//     setRgbConverterObject() on the latter; each with a context of the
//     share group current, serialised by an internal lock. A frame drawn off the GUI thread that ends or loops
//     the show has the project's players stopped or rewound on the GUI
//     thread.
//   - stop(), DropOrPaddingFrame() and the property reads may be called from
//     any thread; the flags they touch are atomic.
//   - The list setters make the loaders' contexts through the GUI thread,
//     before they take the internal lock: do not call them from a thread
//     the GUI thread is waiting for.

#include "model/MainObjectServices.h"
#include "model/SlideItem.h"
#include "platform/media/MediaTime.h"
#include "render/PreviewPacing.h"
#include "render/ShowSnapshot.h"
#include "render/SlideshowPosition.h"

#include <QList>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tessaly {

class FrameConverterTarget;
class GLContext;
class SlideLoader;
class SlideshowImageObject;
class SlideshowTransition;
class StageBackground;
class TransitionFrameBuffers;
class TransitionManager;
struct SlideCacheEntry;

class SlideshowDirector : public ProjectDirector, public std::enable_shared_from_this<SlideshowDirector> {
 public:
  // The director, with its slide objects, background, transition manager and
  // transition frame buffers. `mainContext` (not owned; may be null for a
  // director that never starts loaders) is the context the loaders and
  // exports share objects with.
  static std::shared_ptr<SlideshowDirector> create(GLContext* mainContext);
  // Stops and waits for the loaders. Deletes GL objects when a context of the
  // share group is current.
  ~SlideshowDirector() override;
  SlideshowDirector(const SlideshowDirector&) = delete;
  SlideshowDirector& operator=(const SlideshowDirector&) = delete;

  // ---- Set-up and play ---------------------------------------------------------
  // Each setter stops a play still running (and waits for its loader), takes
  // the play's own copy of what it draws (the list, each slide's durations,
  // motion, turn, kind, caption flag and transition, and the open project's
  // settings the drawing reads, render/ShowSnapshot.h), reloads the per-play
  // state, starts the loaders and sets the status to 1 (playing). The
  // drawing works from that copy until the next set-up: slides added to the
  // project meanwhile, slides edited, or settings changed, reach the next
  // play.
  // Plays the whole list from frame 0; the show's length is the list's own.
  void setSlideshowArray(const QList<SlideItemPtr>& slides);
  // Plays from a frame of the open project's show (a click on the timeline).
  void setSlideshowArrayFromFrame(const QList<SlideItemPtr>& slides, quint64 frame);
  // Plays from the start of slide `index`; 0 is setSlideshowArray().
  void setSlideshowArrayFromIndex(const QList<SlideItemPtr>& slides, int index);

  // Draws frame nCurrentFrame and advances. False (status 0, nothing drawn)
  // once a show that does not loop has passed its end, and for an empty
  // list; a looping show starts again at frame 0. A preview show that ends
  // by itself posts "NOTIFY_SHOW_ENDED" on the main thread, naming the slide
  // it ended on and the play (playSerial()). Posts
  // "NS_NOTIFY_START_MUSIC" at the play's start frame unless the project
  // encodes. A preview frame whose slide is not loaded yet is held: true,
  // nothing drawn, the counter unchanged.
  bool playOneFrame();

  // Ends playing: status 0, "NOTIFY_PLAY_SLIDE_INDEX_CHANGED" with the slide
  // of the frame last drawn, the loaders asked to end (waits in progress give
  // up), counter back to 0. Returns at once: a frame still being drawn and
  // the ending loaders read only the play's copy of the show, so the slides
  // may be edited as soon as it returns.
  void stop();
  // Ends the picture loaders and waits until they have ended (an export's
  // last frame is drawn: nothing of it may run on once it reports its end).
  // The next set-up starts them again.
  void stopLoaders();

  // Preview pacing for the tick about to draw: true when this tick draws
  // nothing (late: the counter jumped ahead; early: held or stepped back).
  // While an export's converter is installed it answers true and leaves the
  // counter alone.
  bool DropOrPaddingFrame();

  // Where `frame` lies in the show of `slides`, with the open project's
  // fade-in (render/SlideshowPosition.h).
  static SlideshowPosition CS_GetSlideIndexFromCurrentFrame(quint64 frame, const QList<SlideItemPtr>& slides);

  // Back to frame 0: pacing reset, counter and frame time 0.
  void resetDirector() override;
  // A theme was chosen: its dictionary goes to the background.
  void SlideshowThemeChanged(const QVariantMap& theme);
  // Another project was opened: the background forgets its pictures.
  void initForNewProject();
  void willBacktoProjectManagerView();
  // Both slide objects draw as layers over another picture.
  void setAsTextLayer();

  // ---- Properties ------------------------------------------------------------------
  quint64 nTotalFrames() const { return nTotalFrames_.load(); }
  // The next frame to draw.
  quint64 nCurrentFrame() const { return nCurrentFrame_.load(); }
  void setNCurrentFrame(quint64 frame) { nCurrentFrame_.store(frame); }
  // 0 stopped, 1 playing.
  int directorStatus() const { return directorStatus_.load(); }
  // Counts the set-ups: names the play a "NOTIFY_SHOW_ENDED" was posted for.
  quint64 playSerial() const { return playSerial_.load(); }
  void setDirectorStatus(int status) { directorStatus_.store(status); }
  // The time of the frame being drawn: frame x 600 / frame rate, truncated,
  // on the 1/600 s grid. Clip slides pick their frame by it during exports.
  MediaTime currentFrameTimeStamp() const { return MediaTime{currentFrameTicks_.load()}; }

  // The export's converter: every frame ends in its offscreen frame buffer
  // while it is installed (the preview then draws nothing). Null removes it
  // and deletes the transitions' frame buffers the export made (removed
  // with the export's context current, before it ends). Set on the
  // export's render thread.
  void setRgbConverterObject(std::shared_ptr<FrameConverterTarget> converter);
  std::shared_ptr<FrameConverterTarget> rgbConverterObject() const;
  bool hasRgbConverterObject() const { return hasConverter_.load(); }

  GLContext* mainContext() const { return mainContext_.load(); }
  void setMainContext(GLContext* context) { mainContext_.store(context); }

  // The preview's target: the framebuffer the preview frames end in (the
  // view's own; 0 is the window's). The viewport is the project's
  // letterboxed preview rectangle.
  void setPreviewFramebuffer(std::uint32_t framebuffer) { previewFramebuffer_.store(framebuffer); }
  // The preview's picture rectangle (pixels). A play set up on the GUI thread
  // while nothing exports loads its pictures no larger than that (an export's
  // are full size), and the transitions' frame buffers are made at that size
  // here (with a context of the share group current), not at the first
  // transition; not while an export draws (they are its own then). An empty
  // size changes nothing.
  void setPreviewSize(int width, int height);

  // Drawing objects (drawing thread).
  SlideshowImageObject& slide1() { return *slide1_; }
  SlideshowImageObject& slide2() { return *slide2_; }
  StageBackground& backgroundRender() { return *backgroundRender_; }
  SlideshowTransition* slideTransitionObj() const { return slideTransitionObj_; }
  TransitionManager& transitionMgr() { return *transitionMgr_; }
  SlideLoader& loader() { return *loader_; }
  // The slide whose pictures slide1 holds; -1 when none.
  qint64 nPreviousSlide() const { return nPreviousSlide_.load(); }

  // The monotonic clock DropOrPaddingFrame reads, in seconds (tests swap it).
  void setClock(std::function<double()> clock);
  // How long an export waits for a slide's pictures before it draws the
  // slide without them (the loader's ready time-out; tests lengthen it).
  void setSlideReadyTimeout(std::chrono::milliseconds timeout);
  // Runs `hook` inside every frame drawn, on the drawing thread with the
  // draw lock held, once the frame's number is taken and before anything of
  // the show is read for it: tests stop the play and edit its slides there,
  // as the GUI thread may while a frame is in flight. Set it while no frame
  // is drawn; null removes it.
  void setFrameHookForTesting(std::function<void(quint64 frame)> hook);

 private:
  explicit SlideshowDirector(GLContext* mainContext);
  void initDirector();
  void setUp(const QList<SlideItemPtr>& slides, quint64 startFrame, quint64 totalFrames, qint64 startIndex);
  bool exporting() const;
  // A preview frame drawn nothing (held): true, the counter kept.
  bool holdPreviewFrame();
  // Tells the main thread that play `serial` ended by itself on `slide`
  // (no lock held: observers may stop or restart the play).
  void postShowEnded(int slide, quint64 serial);
  void handOver(SlideshowImageObject& target, const SlideCacheEntry* entry);
  void drawFrame(const SlideshowPosition& pos, quint64 frame);

  std::atomic<GLContext*> mainContext_{nullptr};
  std::unique_ptr<SlideshowImageObject> slide1_;
  std::unique_ptr<SlideshowImageObject> slide2_;
  std::unique_ptr<StageBackground> backgroundRender_;
  std::unique_ptr<TransitionManager> transitionMgr_;
  std::unique_ptr<TransitionFrameBuffers> transitionFrameBuffers_;
  std::unique_ptr<SlideLoader> loader_;

  // Guarded by drawMutex_ (the drawing thread's state).
  std::mutex drawMutex_;
  // The play's own copy of what it draws; the slide objects read it too.
  ShowSnapshot show_;
  quint64 nFrameStartFrom_ = 0;
  int nShowFrame_ = 0;
  int nTransitionFrame_ = 0;
  SlideshowTransition* slideTransitionObj_ = nullptr;
  bool startMusicPosted_ = false;
  std::function<void(quint64)> frameHook_;

  std::atomic<quint64> nTotalFrames_{0};
  std::atomic<quint64> nCurrentFrame_{0};
  std::atomic<qint64> nPreviousSlide_{-1};
  std::atomic<int> directorStatus_{0};
  std::atomic<quint64> playSerial_{0};
  std::atomic<std::int64_t> currentFrameTicks_{0};
  std::atomic<std::uint32_t> previewFramebuffer_{0};
  std::atomic<int> previewPictureBound_{0};

  // The played list's frame counts, for stop() on any thread.
  mutable std::mutex countsMutex_;
  std::vector<SlideFrameCounts> frameCounts_;
  quint64 fadeIn_ = 0;

  mutable std::mutex converterMutex_;
  std::shared_ptr<FrameConverterTarget> rgbConverterObject_;
  std::atomic<bool> hasConverter_{false};

  std::mutex pacingMutex_;
  PreviewPacing pacing_;
  std::function<double()> clock_;
};

}  // namespace tessaly

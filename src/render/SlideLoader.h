#pragma once
// Prepares the pictures of the coming slides ahead of the show, on a thread
// of its own with its own GL context (sharing objects with the drawing
// contexts), so that no picture is ever decoded on a drawing thread.
//
// The loader walks the list in show order from the slide the show is at:
// i, i+1, ..., the last slide, an end mark, and (when the show loops) the
// first slide again. It keeps the front of that sequence ready in a cache
// of at most three slides (plus end marks). Each entry carries its slide's
// index and owns the textures made for it, so an entry can never be drawn
// for another slide, and a slide's textures are never replaced under a
// drawing thread that still uses them.
//
// The drawing thread takes the slide it reaches with take(): the entries of
// slides the show has left behind are dropped (their textures released),
// the slide's own entry is handed over and removed, and the entry after it
// (a slide or the end mark) is lent. When the show jumps to a slide the
// cache does not hold, the cache is emptied and the loader starts again
// from that slide.
//
// A slide whose picture file is not there yet is polled every 0.1 s; after
// readyTimeout it is entered without pictures (it draws as the background
// alone) so the show never waits on it for ever. A clip slide is entered once
// the preview can show a picture of it (its decoder, started here, has the
// first one: the decoder wakes the loader when it has), or after
// readyTimeout with its still picture, so the preview holds at the clip
// rather than pass it while the decoder opens.
//
// Each run reads its pictures in a ReadingStopScope of its own (a run:
// from start() to the stop that ends it): stop() ends a decode under way in
// a helper process at once (the helper is ended, never waited for), so
// neither the stop's join nor the next start waits for a slow file; the
// next start reads under a fresh one.
//
// Threads: stop() and take() from any thread (take() from the one drawing
// thread of the play); start(), join() and destruction from one thread at a
// time. The load function runs on the loader thread with the loader's
// context current.
//
// A preview play loads pictures no larger than the preview shows them
// (start()'s pictureBounds); an export's at full size. The loader reads the
// slides' files and captions, never their motion, which the GUI thread may
// edit once the show has stopped.

#include "model/SlideItem.h"
#include "platform/gl/GLContext.h"

#include <QList>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace tessaly {

class TextureObject;

struct SlideCacheEntry {
  qint64 index = -1;  // the slide's place in the list; -1 for the end mark
  SlideItemPtr slide;
  std::shared_ptr<TextureObject> picture;  // the finished slide picture
  std::shared_ptr<TextureObject> caption;  // the text picture, when the slide names one
  // The longest side the picture needs (the preview's, times the slide's
  // zoom); 0: full size (an export).
  int pictureBound = 0;

  bool isEndMark() const { return index < 0; }
};

class SlideLoader {
 public:
  // Fills entry.picture and entry.caption for entry.slide.
  using LoadFunction = std::function<void(SlideCacheEntry& entry)>;
  // Whether the slide's files are ready to load (default: iSItemReady()).
  using ReadyFunction = std::function<bool(const SlideItem& slide)>;
  // Whether the preview can show the slide once its pictures are loaded
  // (default: a clip's first picture is decoded; any other slide at once).
  // While it answers false it runs `wake` (any thread, once) when the answer
  // may have changed; the loader asks again then.
  using ShowableFunction = std::function<bool(SlideItem& slide, const std::function<void()>& wake)>;
  // Lets go of what showable started for a slide (a clip's preview decoder).
  using ReleaseFunction = std::function<void(SlideItem& slide)>;
  // Polled by waiting consumers; true ends the wait (an export's cancel).
  using CancelFunction = std::function<bool()>;

  static constexpr int kCacheSlides = 3;
  // The longest side of a slide's finished picture; the director asks for
  // pictures no larger.
  static constexpr int kFullPictureSide = 2048;

  // Loads slide pictures and captions into textures (the default loader).
  SlideLoader();
  // Stops the loader and waits for its thread.
  ~SlideLoader();
  SlideLoader(const SlideLoader&) = delete;
  SlideLoader& operator=(const SlideLoader&) = delete;

  void setLoadFunction(LoadFunction load);
  void setReadyFunction(ReadyFunction ready);
  void setShowableFunction(ShowableFunction showable);
  void setReleaseFunction(ReleaseFunction release);
  void setReadyTimeout(std::chrono::milliseconds timeout);

  // Starts loading `slides` from startIndex (clamped into the list). Any
  // previous loader is stopped and waited for first, and the cache emptied.
  // `context` (may be null when the load function makes no GL objects) is
  // made current on the loader thread and released when it ends. An empty
  // list starts nothing.
  // `pictureBounds` holds each slide's longest picture side in pixels (the
  // preview's, times the slide's largest zoom, as the play's copy of the
  // slide says; 0: full size); empty: every slide at full size.
  void start(const QList<SlideItemPtr>& slides, qint64 startIndex, bool loop, std::unique_ptr<GLContext> context,
             std::vector<int> pictureBounds = {});
  // Asks the loader to end (within 0.1 s, or after the slide it is loading)
  // and wakes every waiting take(); returns at once. The loader releases the
  // cached textures as it ends. With ReleasePrepared (the show stops) it
  // also lets go of what it prepared for the slides it asked showable about
  // (default: the clips' preview decoders and their pictures); a jump's
  // restart keeps them, as the clip on screen goes on with its decoder.
  enum class Prepared { Keep, Release };
  void stop(Prepared prepared = Prepared::Keep);
  // Waits for the loader thread to end.
  void join();
  bool isStopped() const;

  enum class Wait { No, UntilReady };
  enum class TakeStatus {
    Ready,     // current (and next, when asked) are filled
    NotReady,  // Wait::No and the entries are not there yet: nothing changed
    GaveUp     // stopped, cancelled, no loader, or an index outside the list
  };
  struct Taken {
    TakeStatus status = TakeStatus::GaveUp;
    SlideCacheEntry current;              // the slide's entry, now the caller's
    std::optional<SlideCacheEntry> next;  // the entry after it (still cached)
  };
  // The entry of slide `index` and, with wantNext, the entry after it. With
  // Wait::UntilReady waits (in 0.1 s steps, polling `cancelled`) until the
  // loader has them, or gives up.
  Taken take(qint64 index, bool wantNext, Wait wait, const CancelFunction& cancelled = {});

  // The cached indices, front first (-1 for end marks); for tests.
  std::vector<qint64> cachedIndices() const;

 private:
  std::optional<qint64> successor(qint64 index) const;
  std::optional<qint64> expectedNext() const;
  int cachedSlides() const;
  void alignTo(qint64 index, std::vector<SlideCacheEntry>& dropped);
  void run(std::unique_ptr<GLContext> context, std::stop_token reading);
  enum class Readiness { Ready, TimedOut, Abandoned };
  // Waits until ready() answers true: woken by wake() when `woken`, else
  // asking every 0.1 s.
  enum class Asking { Polled, Woken };
  Readiness waitUntil(const SlideCacheEntry& entry, const std::function<bool()>& ready, Asking asking);
  // Wakes a waitUntil() asking Woken. Any thread; the loader may be gone.
  std::function<void()> wakeFunction() const;

  LoadFunction load_;
  ReadyFunction ready_;
  ShowableFunction showable_;
  ReleaseFunction release_;
  std::chrono::milliseconds readyTimeout_{std::chrono::seconds(10)};

  // The lock and its condition, shared with the wake functions handed out
  // (they may outlive the loader).
  struct Sync {
    std::mutex mutex;
    std::condition_variable changed;
    quint64 wakes = 0;  // counts wake() calls
  };
  const std::shared_ptr<Sync> sync_ = std::make_shared<Sync>();
  std::mutex& mutex_ = sync_->mutex;  // guards everything below
  std::condition_variable& changed_ = sync_->changed;
  QList<SlideItemPtr> slides_;
  bool loop_ = false;
  std::vector<int> pictureBounds_;
  bool stopped_ = true;
  bool releasePrepared_ = false;  // the ending loader lets go of what it prepared
  bool running_ = false;
  std::stop_source reading_;  // the run's reading stop; stopped with the run
  qint64 front_ = 0;  // where the sequence the cache holds begins
  std::deque<SlideCacheEntry> cache_;
  std::thread thread_;
};

}  // namespace tessaly

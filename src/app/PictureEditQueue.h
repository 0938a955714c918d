#pragma once
// The slides' picture rewrites (quarter turns, colour adjustments) on one
// worker, the "picture edits" queue: each edit works from a copy of its
// slide made when it is asked, its file names joined then with the folder of
// the project the slide belongs to, so the GUI thread never decodes or
// writes the pictures, an edit never touches another project's files, and
// the edits of a slide are written in the order they were asked, each on the
// files the one before left.
//
// An edit rewrites the picture, thumbnail and background together or leaves
// them as they were. When one fails, the edits of the same slide still
// queued behind it are skipped: they were asked on top of its result.
//
// add(), whenIdle(), finish(), the counts and the destructor: main thread.
// `finished` runs on the main thread once per edit, in order, never after
// finish() or after the queue is gone. whenIdle() waits on the event of the
// last edit's end without holding the main thread (New and Open go on from
// it); finish() blocks until every edit asked has run (the quit writes
// them), or until its deadline: an edit still under way then (its disk call
// never returned) is given up, left to the worker's thread, and the edits
// not begun are dropped. The destructor waits for the worker unless it was
// given up; a thread given up works from what it holds (the edit's own copy
// of its slide, the state it shares with the queue) and touches nothing the
// queue frees.

#include "model/SlideItem.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tessaly {

class PictureEditQueue {
 public:
  // Rewrites the files the copy names; false with *error when nothing was written.
  using Edit = std::function<bool(SlideItem& copy, QString* error)>;
  struct Finished {
    SlideItemPtr slide;
    bool ok = false;
    bool skipped = false;     // not tried: an earlier edit of the slide failed
    QString failureTitle;     // the alert's title when it failed
    QString error;
    bool lastOfSlide = false; // no other edit of the slide is queued
  };

  explicit PictureEditQueue(std::function<void(const Finished&)> finished);
  ~PictureEditQueue();
  PictureEditQueue(const PictureEditQueue&) = delete;
  PictureEditQueue& operator=(const PictureEditQueue&) = delete;

  // `contentsPath`: the "Contents" folder of the project `slide` is in.
  void add(const SlideItemPtr& slide, const QString& contentsPath, const QString& failureTitle, Edit edit);
  // Waits for every edit asked, then forgets them all: `finished` is not
  // called for any of them any more. Answers, in order, those that failed
  // (not the skipped ones) and were not reported yet, so the person can be
  // told before their project gives way to another. With a deadline, the
  // wait ends then: the edit under way is given up (givenUp()), those not
  // begun are dropped, and nothing of them is answered.
  std::vector<Finished> finish(std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
  // A finish() reached its deadline with an edit under way; that edit's
  // thread is left running (at the quit, to the program's end).
  bool givenUp() const;
  // Calls `then` on the main thread once every edit asked has ended and been
  // told of, `finished` returned included (an alert it shows has been
  // closed): at once when that is so already, else from a main-queue event
  // posted after the last one is told of. Edits asked meanwhile are waited
  // for too. Waiters run in the order they came; finish() lets them run
  // from the main queue; those still waiting when the queue goes never run.
  void whenIdle(std::function<void()> then);
  // No edit queued, under way or being told of.
  bool isIdle() const { return runs_.empty() && telling_ == 0; }
  // Tests: called on the main thread when whenIdle() or finish() begins to
  // wait for edits not yet ended and told of (null: no one).
  static void setWaitObserver(std::function<void()> observer);
  bool isEditing() const { return !runs_.empty(); }
  bool isEditing(const SlideItemPtr& slide) const;
  // Edits finished so far (tests wait on it).
  quint64 finishedCount() const { return finishedCount_; }

 private:
  // The edits of one slide queued and not finished.
  struct Run {
    quint64 id = 0;
    SlideItemPtr slide;
    int queued = 0;
    std::shared_ptr<std::atomic<bool>> failed = std::make_shared<std::atomic<bool>>(false);
  };
  struct Ready {
    quint64 id = 0;
    Finished finished;
  };
  // The worker's thread and what it shares with the queue (PictureEditQueue.cpp).
  struct Worker;
  // The oldest edit the worker has ended and no one was told of yet.
  std::optional<Ready> nextReady();
  // Tells of the ended edits one at a time: an alert shown for one may run
  // the main loop, which tells of the next ones meanwhile, still in order.
  void deliverReady();
  // The slide of run `id` in `finished`, which the worker leaves out: the
  // slide is let go of on the main thread only.
  void done(quint64 id, Finished finished);
  // Runs the waiters from the main queue once the queue is idle then.
  void postIdleCheck();
  static void notifyWaitObserver();

  std::function<void(const Finished&)> finished_;
  std::vector<Run> runs_;
  quint64 lastRun_ = 0;
  quint64 finishedCount_ = 0;
  int telling_ = 0;  // calls of `finished` under way (an alert may nest more)
  std::vector<std::function<void()>> idleWaiters_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  const std::shared_ptr<Worker> worker_;
};

}  // namespace tessaly

#pragma once
// The thread the preview draws on. The GUI thread asks for a frame on each
// display tick and for a still when one is handed to the view; the thread
// runs the view's drawing jobs, so neither a frame's drawing nor its swap
// holds the window. Requests made while a job runs are coalesced: a tick
// that comes while the last frame is still being drawn asks for one more
// frame, not a queue of them (the director's pacing catches up).
//
// Threads: requests from any thread; the jobs run on the drawing thread,
// the still before the frame when both are due. stop() (and the
// destructor) wait for a running job and end the thread; no job runs after
// it returns.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tessaly {

class PreviewDrawThread {
 public:
  struct Jobs {
    std::function<void()> frame;
    std::function<void()> still;
  };

  explicit PreviewDrawThread(Jobs jobs);
  ~PreviewDrawThread();
  PreviewDrawThread(const PreviewDrawThread&) = delete;
  PreviewDrawThread& operator=(const PreviewDrawThread&) = delete;

  void requestFrame();
  void requestStill();
  void stop();

 private:
  void run();

  Jobs jobs_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool frameDue_ = false;
  bool stillDue_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tessaly

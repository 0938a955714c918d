/*
 * Runs one detached thread that loops forever over a libcurl multi handle. Each turn it runs
 * posted tasks, fires due timers, lets curl move bytes, collects finished transfers and hands on
 * their queued reports, then sleeps in curl_multi_poll until curl, a timer or a new post needs it.
 * Work from other threads enters through the locked task queue plus curl_multi_wakeup. Timers, the
 * transfer map and the dirty list are touched only on the thread itself. The map holds each
 * transfer alive by its easy handle until curl reports it done or it is removed.
 */
#include "platform/http/NetworkThread.h"

#include "platform/http/HttpTransfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <pthread.h>

namespace tessaly {

using Clock = std::chrono::steady_clock;

struct NetworkThread::Impl {
  CURLM* multi = nullptr;
  std::thread::id threadId;

  mutable std::mutex mutex;  // guards tasks
  std::deque<Task> tasks;

  struct Timer {
    Clock::time_point due;
    Clock::duration interval;
    bool repeats = false;
    Task fn;
  };
  std::map<TimerId, Timer> timers;  // network thread only
  std::atomic<TimerId> nextTimerId{1};

  // Transfers in the multi handle, by easy handle; network thread only.
  std::unordered_map<CURL*, std::shared_ptr<HttpTransfer>> transfers;
  // Mirrors transfers.size() after every change, so any thread can read the count without touching
  // the map.
  std::atomic<int> activeCount{0};
  // Transfers with reports waiting to be handed on after curl returns.
  std::vector<std::shared_ptr<HttpTransfer>> dirty;

  void loop();
  void runTasks();
  void runTimers();
  void readMessages();
  void flushDirty();
  int waitMilliseconds();
};

NetworkThread& NetworkThread::shared() {
  // Never destroyed: the thread runs until the process ends, and requests may
  // still be finishing while static objects are torn down.
  static NetworkThread* instance = new NetworkThread();
  return *instance;
}

NetworkThread::NetworkThread() : d(std::make_unique<Impl>()) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  d->multi = curl_multi_init();
  // One request per connection at a time: HTTP/1.1 without pipelining.
  curl_multi_setopt(d->multi, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_NOTHING));
  // Capturing the raw Impl pointer holds because the instance is never destroyed.
  std::thread worker([impl = d.get()] {
    pthread_setname_np(pthread_self(), "tessaly-network");
    impl->loop();
  });
  d->threadId = worker.get_id();
  worker.detach();
}

NetworkThread::~NetworkThread() = default;

bool NetworkThread::isCurrent() const { return std::this_thread::get_id() == d->threadId; }

void NetworkThread::post(Task task) {
  {
    std::lock_guard lock(d->mutex);
    d->tasks.push_back(std::move(task));
  }
  // Wakes curl_multi_poll, so the task runs now rather than after the wait, which can be up to
  // 1000 ms.
  curl_multi_wakeup(d->multi);
}

void NetworkThread::run(Task task) {
  if (isCurrent())
    task();
  else
    post(std::move(task));
}

NetworkThread::TimerId NetworkThread::addTimer(double seconds, bool repeats, Task fn) {
  // The id is taken atomically on the caller's thread so it can be returned before the timer
  // exists. A removeTimer posted later still runs after the insertion, because posts run in order.
  const TimerId id = d->nextTimerId++;
  // Negative seconds become zero, so the timer is due at once.
  const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, seconds)));
  run([impl = d.get(), id, interval, repeats, fn = std::move(fn)]() mutable {
    impl->timers[id] = Impl::Timer{Clock::now() + interval, interval, repeats, std::move(fn)};
  });
  return id;
}

void NetworkThread::removeTimer(TimerId id) {
  run([impl = d.get(), id] { impl->timers.erase(id); });
}

int NetworkThread::activeTransferCount() const { return d->activeCount.load(); }

void NetworkThread::Impl::loop() {
  for (;;) {
    runTasks();
    runTimers();
    int running = 0;
    curl_multi_perform(multi, &running);
    readMessages();
    flushDirty();
    curl_multi_poll(multi, nullptr, 0, waitMilliseconds(), nullptr);
  }
}

void NetworkThread::Impl::runTasks() {
  std::deque<Task> batch;
  {
    std::lock_guard lock(mutex);
    // Swapping the queue out lets a task post further tasks without deadlock; those run on the
    // next turn.
    batch.swap(tasks);
  }
  for (auto& task : batch) {
    task();
    // A task may have started or ended transfers: hand on what they reported.
    flushDirty();
  }
}

void NetworkThread::Impl::runTimers() {
  const auto now = Clock::now();
  std::vector<TimerId> due;
  for (const auto& [id, timer] : timers)
    if (timer.due <= now) due.push_back(id);
  for (TimerId id : due) {
    auto it = timers.find(id);
    if (it == timers.end()) continue;  // removed by an earlier timer
    // The function is copied first because erasing a one-shot timer destroys it, and fn may itself
    // add or remove timers.
    Task fn = it->second.fn;
    if (it->second.repeats)
      it->second.due = now + std::max<Clock::duration>(it->second.interval, std::chrono::milliseconds(1));
    else
      timers.erase(it);
    fn();
    flushDirty();
  }
}

void NetworkThread::Impl::readMessages() {
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    CURL* easy = msg->easy_handle;
    const CURLcode code = msg->data.result;
    auto it = transfers.find(easy);
    // Skips handles that removeTransfer has already taken out.
    if (it == transfers.end()) continue;
    std::shared_ptr<HttpTransfer> transfer = it->second;
    transfers.erase(it);
    activeCount = static_cast<int>(transfers.size());
    transfer->curlDone(static_cast<int>(code));  // reads the transfer's facts before the handle goes
    curl_multi_remove_handle(multi, easy);
    transfer->releaseHandle();
    dirty.push_back(std::move(transfer));
  }
}

void NetworkThread::Impl::flushDirty() {
  while (!dirty.empty()) {
    std::vector<std::shared_ptr<HttpTransfer>> batch;
    // Swapping out the list means transfers marked during flushing are gathered by the next round
    // of the while loop, not mid-iteration.
    batch.swap(dirty);
    for (auto& transfer : batch) transfer->flushReports();
  }
}

// Zero while tasks wait. Otherwise curl's time-out (-1 counts as 1000), cut to the nearest timer,
// clamped to 0..1000. Example: curl says 250 and a timer is due in 40.2 ms, giving 41.
int NetworkThread::Impl::waitMilliseconds() {
  {
    std::lock_guard lock(mutex);
    if (!tasks.empty()) return 0;
  }
  long curlWait = -1;
  curl_multi_timeout(multi, &curlWait);
  long wait = curlWait < 0 ? 1000 : curlWait;
  const auto now = Clock::now();
  for (const auto& [id, timer] : timers) {
    // Rounding up avoids waking just before a timer is due and spinning.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timer.due - now).count();
    wait = std::min<long>(wait, std::max<long>(0, ms));
  }
  return static_cast<int>(std::clamp<long>(wait, 0, 1000));
}

// Called by HttpTransfer on the network thread.
bool NetworkThread::addTransfer(const std::shared_ptr<HttpTransfer>& transfer, void* easy) {
  if (curl_multi_add_handle(d->multi, static_cast<CURL*>(easy)) != CURLM_OK) return false;
  d->transfers[static_cast<CURL*>(easy)] = transfer;
  d->activeCount = static_cast<int>(d->transfers.size());
  return true;
}

void NetworkThread::removeTransfer(void* easy) {
  auto it = d->transfers.find(static_cast<CURL*>(easy));
  if (it == d->transfers.end()) return;
  auto keep = it->second;  // the map may hold the last reference
  d->transfers.erase(it);
  d->activeCount = static_cast<int>(d->transfers.size());
  curl_multi_remove_handle(d->multi, static_cast<CURL*>(easy));
}

void NetworkThread::markDirty(const std::shared_ptr<HttpTransfer>& transfer) {
  // The linear search keeps each transfer in the list once, so it is flushed once per round.
  if (std::find(d->dirty.begin(), d->dirty.end(), transfer) == d->dirty.end()) d->dirty.push_back(transfer);
}

}  // namespace tessaly

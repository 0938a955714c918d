#pragma once
// Records the thread of every step of a clip's preparation (opening, the
// orientation probe, the sound, the picture decoding) while it lives.

#include "model/VideoSlideItem.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tessaly::test {

class PreparationThreads {
 public:
  // `also` runs after each record, on the step's thread.
  explicit PreparationThreads(std::function<void(const char*)> also = {}) {
    VideoSlideItem::setPreparationStepObserver([this, also](const char* step) {
      {
        std::lock_guard lock(mutex_);
        steps_.emplace_back(step, QThread::currentThread());
      }
      if (also) also(step);
    });
  }
  ~PreparationThreads() { VideoSlideItem::setPreparationStepObserver(nullptr); }
  PreparationThreads(const PreparationThreads&) = delete;
  PreparationThreads& operator=(const PreparationThreads&) = delete;

  bool any() {
    std::lock_guard lock(mutex_);
    return !steps_.empty();
  }
  // The steps seen, each checked to have run off the main thread.
  std::set<std::string> offMainSteps() {
    std::lock_guard lock(mutex_);
    std::set<std::string> seen;
    for (const auto& [step, thread] : steps_) {
      EXPECT_NE(thread, QCoreApplication::instance()->thread()) << step;
      seen.insert(step);
    }
    return seen;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, QThread*>> steps_;
};

}  // namespace tessaly::test

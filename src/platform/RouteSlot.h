#pragma once
// The one route a kind of work takes at a time (decoding in helper processes,
// in this process for tests and tools, or none), installed at start and read
// by any thread: readers take a reference to the installed route and call it
// outside the lock, so installing another never waits for calls in progress.

#include <memory>
#include <mutex>

namespace tessaly {

template <typename Route>
class RouteSlot {
 public:
  // Installs `route` (nullptr: none) and gives back the one it replaces.
  std::shared_ptr<const Route> install(std::shared_ptr<const Route> route) {
    std::lock_guard<std::mutex> lock(mutex_);
    route_.swap(route);
    return route;
  }
  std::shared_ptr<const Route> current() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return route_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const Route> route_;
};

}  // namespace tessaly

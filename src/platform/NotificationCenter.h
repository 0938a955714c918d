#pragma once
// Process-wide named events: the panels, the director, the encoders and the
// main window controller announce changes by name and observers react.
//
// Posting runs every matching observer at once, on the posting thread, in the
// order they registered. Observers may add or remove observers (themselves
// included) from inside a handler; an observer removed before it is reached
// in a running post is not called.

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tessaly {

struct Notification {
  QString name;
  QVariant object;        // the payload the poster passes as "object"
  QVariantMap userInfo;   // the poster's user-information dictionary
  const void* sender = nullptr;  // identity of the posting object, for filtering
};

class NotificationCenter {
 public:
  using Handler = std::function<void(const Notification&)>;
  // Opaque handle returned by addObserver; pass it to removeObserver.
  using Token = std::shared_ptr<void>;

  NotificationCenter() = default;
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  static NotificationCenter& defaultCenter();

  // Registers handler for `name` (an empty name observes every notification).
  // With a non-null sender filter, only posts from that sender reach it.
  Token addObserver(const QString& name, Handler handler, const void* senderFilter = nullptr);
  void removeObserver(const Token& token);

  void post(const Notification& note);
  void post(const QString& name, const QVariant& object = {}, const QVariantMap& userInfo = {},
            const void* sender = nullptr);

  // Posts on the main thread without waiting (inline when already on it).
  void postOnMainThread(const QString& name, const QVariant& object = {},
                        const QVariantMap& userInfo = {}, const void* sender = nullptr);

  std::size_t observerCount() const;

 private:
  struct Entry;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Entry>> entries_;
};

// Removes its observer when destroyed: keep one per registration in the
// observing object so observers never outlive their owners.
class ObserverGuard {
 public:
  ObserverGuard() = default;
  ObserverGuard(NotificationCenter& center, NotificationCenter::Token token)
      : center_(&center), token_(std::move(token)) {}
  ObserverGuard(ObserverGuard&& other) noexcept { *this = std::move(other); }
  ObserverGuard& operator=(ObserverGuard&& other) noexcept {
    if (this != &other) {
      reset();
      center_ = other.center_;
      token_ = std::move(other.token_);
      other.center_ = nullptr;
    }
    return *this;
  }
  ~ObserverGuard() { reset(); }
  void reset() {
    if (center_ && token_) center_->removeObserver(token_);
    token_.reset();
    center_ = nullptr;
  }

 private:
  NotificationCenter* center_ = nullptr;
  NotificationCenter::Token token_;
};

}  // namespace tessaly

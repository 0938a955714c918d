/*
 * Holds observers as shared entries in one vector under a mutex. post matches them by name and
 * sender, copies the matches, then calls them outside the lock. Removal clears an entry's alive
 * flag, so a copy still holding that entry skips it.
 */
#include "platform/NotificationCenter.h"

#include "platform/Dispatch.h"

#include <atomic>

namespace tessaly {

struct NotificationCenter::Entry {
  QString name;
  Handler handler;
  const void* senderFilter = nullptr;
  // Atomic because removeObserver clears it under the lock while a post on another thread reads it
  // without the lock.
  std::atomic<bool> alive{true};
};

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter center;
  return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, Handler handler,
                                                          const void* senderFilter) {
  auto entry = std::make_shared<Entry>();
  entry->name = name;
  entry->handler = std::move(handler);
  entry->senderFilter = senderFilter;
  std::lock_guard lock(mutex_);
  entries_.push_back(entry);
  // The token is the entry itself, so removal compares pointers and ignores a token that is
  // unknown or already removed.
  return entry;
}

void NotificationCenter::removeObserver(const Token& token) {
  if (!token) return;
  std::lock_guard lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->get() == token.get()) {
      (*it)->alive = false;
      entries_.erase(it);
      return;
    }
  }
}

void NotificationCenter::post(const Notification& note) {
  // Snapshot under the lock, call outside it: handlers may post or (un)register.
  std::vector<std::shared_ptr<Entry>> targets;
  {
    std::lock_guard lock(mutex_);
    targets.reserve(entries_.size());
    for (const auto& e : entries_) {
      if (!e->name.isEmpty() && e->name != note.name) continue;
      if (e->senderFilter && e->senderFilter != note.sender) continue;
      targets.push_back(e);
    }
  }
  for (const auto& e : targets) {
    // Checked just before each call, so a handler that removes a later observer in this snapshot
    // stops that call; a removal does not wait for a call already under way.
    if (e->alive) e->handler(note);
  }
}

void NotificationCenter::post(const QString& name, const QVariant& object, const QVariantMap& userInfo,
                              const void* sender) {
  post(Notification{name, object, userInfo, sender});
}

void NotificationCenter::postOnMainThread(const QString& name, const QVariant& object,
                                          const QVariantMap& userInfo, const void* sender) {
  Notification note{name, object, userInfo, sender};
  if (Dispatch::isMainThread()) {
    post(note);
    return;
  }
  // The note is copied into the task, but `this` is held as a raw pointer, so the center must
  // outlive the queued post.
  Dispatch::asyncMain([this, note] { post(note); });
}

std::size_t NotificationCenter::observerCount() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace tessaly

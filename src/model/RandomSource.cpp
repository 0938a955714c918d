/*
 * Keeps one process-wide source in a function-local slot guarded by g_randomMutex. shared()
 * creates a default source seeded from random_device on first use, and setShared(nullptr) installs
 * a fresh default. ScopedRandomSource saves the current source and reinstalls it when it ends.
 * Each concrete source locks its own mutex in next().
 */
#include "model/RandomSource.h"

namespace tessaly {

namespace {
std::mutex g_randomMutex;
std::shared_ptr<RandomSource>& sharedSlot() {
  static std::shared_ptr<RandomSource> slot;
  return slot;
}
std::shared_ptr<RandomSource> makeDefault() {
  return std::make_shared<DefaultRandomSource>(std::random_device{}());
}
}  // namespace

std::shared_ptr<RandomSource> RandomSource::shared() {
  std::lock_guard lock(g_randomMutex);
  auto& slot = sharedSlot();
  if (!slot) slot = makeDefault();
  return slot;
}

void RandomSource::setShared(std::shared_ptr<RandomSource> source) {
  std::lock_guard lock(g_randomMutex);
  sharedSlot() = source ? std::move(source) : makeDefault();
}

DefaultRandomSource::DefaultRandomSource(quint32 seed) : engine_(seed) {}

quint32 DefaultRandomSource::next() {
  std::lock_guard lock(mutex_);
  // The C library's generators answer 31 bits; callers take remainders of it.
  return static_cast<quint32>(engine_() & 0x7fffffffu);
}

// An empty list becomes {0}, so next() never indexes an empty vector.
FixedRandomSource::FixedRandomSource(std::vector<quint32> values) : values_(std::move(values)) {
  if (values_.empty()) values_.push_back(0);
}

quint32 FixedRandomSource::next() {
  std::lock_guard lock(mutex_);
  const quint32 value = values_[index_];
  // Wraps around: values {3, 5} answer 3, 5, 3, 5, …
  index_ = (index_ + 1) % values_.size();
  return value;
}

ScopedRandomSource::ScopedRandomSource(std::shared_ptr<RandomSource> source)
    : previous_(RandomSource::shared()) {
  RandomSource::setShared(std::move(source));
}

ScopedRandomSource::~ScopedRandomSource() { RandomSource::setShared(previous_); }

}  // namespace tessaly

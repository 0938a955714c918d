#pragma once
// The one source of random choices of the show (pan-and-zoom patterns, slide
// effects, random transitions). Tests swap in a FixedRandomSource to pin them.
//
// Thread-safe: next() may be called from any thread; setShared() is meant for
// start-up and tests.

#include <QtGlobal>

#include <memory>
#include <mutex>
#include <random>
#include <vector>

namespace tessaly {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // A number in [0, 2^31 - 1], as the C library's rand() and random() give.
  virtual quint32 next() = 0;

  // The process-wide source (a seeded Mersenne twister unless replaced).
  static std::shared_ptr<RandomSource> shared();
  // Replaces the process-wide source; nullptr restores the default one.
  static void setShared(std::shared_ptr<RandomSource> source);
};

// A seeded pseudo-random source.
class DefaultRandomSource : public RandomSource {
 public:
  explicit DefaultRandomSource(quint32 seed);
  quint32 next() override;

 private:
  std::mutex mutex_;
  std::mt19937 engine_;
};

// Answers the given values in turn, starting again after the last one.
class FixedRandomSource : public RandomSource {
 public:
  explicit FixedRandomSource(std::vector<quint32> values);
  quint32 next() override;

 private:
  std::mutex mutex_;
  std::vector<quint32> values_;
  std::size_t index_ = 0;
};

// Sets the process-wide source for one scope and restores the previous one.
class ScopedRandomSource {
 public:
  explicit ScopedRandomSource(std::shared_ptr<RandomSource> source);
  ~ScopedRandomSource();
  ScopedRandomSource(const ScopedRandomSource&) = delete;
  ScopedRandomSource& operator=(const ScopedRandomSource&) = delete;

 private:
  std::shared_ptr<RandomSource> previous_;
};

}  // namespace tessaly

// The slide loader's cache, with a loader that makes no GL objects: each
// entry's picture carries the index it was loaded for, so a picture handed
// to the wrong slide shows. Meant to run under ThreadSanitizer too.

#include "render/SlideLoader.h"
#include "render/TextureObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <random>
#include <set>
#include <thread>

namespace tessaly {
namespace {

using namespace std::chrono_literals;
using Wait = SlideLoader::Wait;
using Status = SlideLoader::TakeStatus;

QList<SlideItemPtr> makeSlides(int count) {
  QList<SlideItemPtr> slides;
  for (int i = 0; i < count; ++i) slides.push_back(std::make_shared<SlideItem>());
  return slides;
}

class SlideLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loader.setLoadFunction([this](SlideCacheEntry& entry) {
      entry.picture = std::make_shared<TextureObject>();
      entry.picture->setTextWidth(static_cast<std::int16_t>(entry.index));
      std::lock_guard lock(loadedMutex);
      loaded.push_back(entry.index);
    });
    loader.setReadyFunction([this](const SlideItem& slide) {
      std::lock_guard lock(loadedMutex);
      return !notReady.count(&slide);
    });
  }

  // Waits until the cache holds exactly `expected` (a minute: a hang guard).
  bool cacheBecomes(const std::vector<qint64>& expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (loader.cachedIndices() != expected) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  std::vector<qint64> loadedSoFar() {
    std::lock_guard lock(loadedMutex);
    return loaded;
  }

  std::mutex loadedMutex;
  std::vector<qint64> loaded;
  std::set<const SlideItem*> notReady;
  SlideLoader loader;  // last: its thread ends before the fields it calls into go
};

// The sequence of a looping show of slides A, B, C: the loader fills three
// slides and the end mark; each new slide takes its own entry and lends the
// next; at the show's end the end mark is passed and slide A comes again.
TEST_F(SlideLoaderTest, LoopingShowCyclesThroughTheEndMark) {
  const auto slides = makeSlides(3);
  loader.start(slides, 0, true, nullptr);
  ASSERT_TRUE(cacheBecomes({0, 1, 2, -1}));

  auto a = loader.take(0, true, Wait::UntilReady);
  ASSERT_EQ(a.status, Status::Ready);
  EXPECT_EQ(a.current.slide, slides[0]);
  EXPECT_EQ(a.current.picture->textWidth(), 0);
  ASSERT_TRUE(a.next);
  EXPECT_EQ(a.next->index, 1);
  ASSERT_TRUE(cacheBecomes({1, 2, -1, 0}));

  ASSERT_EQ(loader.take(1, true, Wait::UntilReady).status, Status::Ready);
  ASSERT_TRUE(cacheBecomes({2, -1, 0, 1}));

  auto c = loader.take(2, true, Wait::UntilReady);
  ASSERT_EQ(c.status, Status::Ready);
  ASSERT_TRUE(c.next);
  EXPECT_TRUE(c.next->isEndMark());  // the last slide's incoming side in a loop
  ASSERT_TRUE(cacheBecomes({-1, 0, 1, 2, -1}));

  // Back at the start: the end mark is passed over and slide A is fresh.
  auto again = loader.take(0, true, Wait::UntilReady);
  ASSERT_EQ(again.status, Status::Ready);
  EXPECT_EQ(again.current.slide, slides[0]);
  EXPECT_EQ(again.current.picture->textWidth(), 0);
  EXPECT_EQ(again.next->index, 1);
  EXPECT_NE(again.current.picture, a.current.picture);  // each lap loads anew
}

TEST_F(SlideLoaderTest, OneSlideLoopAlternatesSlideAndEndMark) {
  const auto slides = makeSlides(1);
  loader.start(slides, 0, true, nullptr);
  ASSERT_TRUE(cacheBecomes({0, -1, 0, -1, 0, -1}));
  for (int lap = 0; lap < 3; ++lap) {
    auto taken = loader.take(0, true, Wait::UntilReady);
    ASSERT_EQ(taken.status, Status::Ready);
    ASSERT_TRUE(taken.next);
    EXPECT_TRUE(taken.next->isEndMark());
  }
}

TEST_F(SlideLoaderTest, ShowWithoutLoopEndsWithTheEndMark) {
  const auto slides = makeSlides(2);
  loader.start(slides, 0, false, nullptr);
  ASSERT_TRUE(cacheBecomes({0, 1, -1}));
  ASSERT_EQ(loader.take(0, true, Wait::UntilReady).status, Status::Ready);
  auto last = loader.take(1, false, Wait::UntilReady);
  ASSERT_EQ(last.status, Status::Ready);
  EXPECT_FALSE(last.next);
  EXPECT_TRUE(cacheBecomes({-1}));
  EXPECT_EQ(loadedSoFar(), (std::vector<qint64>{0, 1}));
}

TEST_F(SlideLoaderTest, StartFromALaterSlideNeverLoadsTheEarlierOnes) {
  const auto slides = makeSlides(10);
  loader.start(slides, 5, false, nullptr);
  ASSERT_TRUE(cacheBecomes({5, 6, 7}));
  auto five = loader.take(5, true, Wait::UntilReady);
  ASSERT_EQ(five.status, Status::Ready);
  EXPECT_EQ(five.current.slide, slides[5]);
  for (qint64 index : loadedSoFar()) EXPECT_GE(index, 5);
}

// A jump (a late preview skipping a slide, a step back) never pairs a
// picture with another slide: what the cache cannot serve is loaded anew.
TEST_F(SlideLoaderTest, JumpsAreServedWithTheRightSlide) {
  const auto slides = makeSlides(10);
  loader.start(slides, 0, true, nullptr);
  ASSERT_TRUE(cacheBecomes({0, 1, 2}));
  for (qint64 index : {qint64{2}, qint64{7}, qint64{3}, qint64{9}, qint64{0}}) {
    auto taken = loader.take(index, true, Wait::UntilReady);
    ASSERT_EQ(taken.status, Status::Ready) << index;
    EXPECT_EQ(taken.current.slide, slides[index]);
    EXPECT_EQ(taken.current.picture->textWidth(), index);
    ASSERT_TRUE(taken.next);
    EXPECT_EQ(taken.next->index, index == 9 ? -1 : index + 1);
  }
}

TEST_F(SlideLoaderTest, PreviewDoesNotWaitAndOutOfRangeGivesUp) {
  const auto slides = makeSlides(3);
  {
    std::lock_guard lock(loadedMutex);
    notReady.insert(slides[0].get());
  }
  loader.start(slides, 0, false, nullptr);
  EXPECT_EQ(loader.take(0, true, Wait::No).status, Status::NotReady);
  EXPECT_EQ(loader.take(3, false, Wait::No).status, Status::GaveUp);
  EXPECT_EQ(loader.take(-1, false, Wait::No).status, Status::GaveUp);
}

// A slide whose picture never appears: the export's wait ends on cancel
// (long before the loader would give the slide up); the loader itself moves
// on after its timeout and enters the slide bare.
TEST_F(SlideLoaderTest, SlideThatNeverBecomesReadyDoesNotHang) {
  const auto slides = makeSlides(2);
  {
    std::lock_guard lock(loadedMutex);
    notReady.insert(slides[0].get());
  }
  loader.setReadyTimeout(std::chrono::hours(1));
  loader.start(slides, 0, false, nullptr);
  // Cancelled once the wait has begun: only the cancel can end it.
  int asks = 0;
  auto cancelled = loader.take(0, true, Wait::UntilReady, [&] { return ++asks > 1; });
  EXPECT_EQ(cancelled.status, Status::GaveUp);

  loader.stop();
  loader.join();
  loader.setReadyTimeout(0ms);
  loader.start(slides, 0, false, nullptr);
  auto bare = loader.take(0, true, Wait::UntilReady);
  ASSERT_EQ(bare.status, Status::Ready);
  EXPECT_EQ(bare.current.slide, slides[0]);
  EXPECT_FALSE(bare.current.picture);  // entered without loading
  EXPECT_EQ(bare.next->index, 1);
}

TEST_F(SlideLoaderTest, StopEndsWaitsAndEmptiesTheCache) {
  const auto slides = makeSlides(3);
  {
    std::lock_guard lock(loadedMutex);
    notReady.insert(slides[1].get());
  }
  loader.start(slides, 0, true, nullptr);
  // Stopped from another thread once the wait for slide 1 (which never
  // comes) has begun: its first look at the cancel function says so.
  std::promise<void> waiting;
  std::thread stopper([&, begun = waiting.get_future()] {
    begun.wait();
    loader.stop();
  });
  bool told = false;
  auto taken = loader.take(1, true, Wait::UntilReady, [&] {
    if (!std::exchange(told, true)) waiting.set_value();
    return false;
  });
  stopper.join();
  EXPECT_EQ(taken.status, Status::GaveUp);
  loader.join();
  EXPECT_TRUE(loader.cachedIndices().empty());
  EXPECT_TRUE(loader.isStopped());

  // A new start after a stop serves the new list.
  const auto others = makeSlides(2);
  loader.start(others, 0, false, nullptr);
  auto first = loader.take(0, true, Wait::UntilReady);
  ASSERT_EQ(first.status, Status::Ready);
  EXPECT_EQ(first.current.slide, others[0]);
}

// A stopped show lets go of what was prepared for the coming slides (a
// clip's preview decoder); a stop that only restarts the loader keeps it.
TEST_F(SlideLoaderTest, StoppingTheShowReleasesWhatWasPrepared) {
  const auto slides = makeSlides(4);
  std::mutex releasedMutex;
  std::set<const SlideItem*> released;
  loader.setShowableFunction([](SlideItem&, const std::function<void()>&) { return true; });
  loader.setReleaseFunction([&](SlideItem& slide) {
    std::lock_guard lock(releasedMutex);
    released.insert(&slide);
  });
  loader.start(slides, 0, false, nullptr);
  ASSERT_TRUE(cacheBecomes({0, 1, 2}));
  loader.stop();
  loader.join();
  {
    std::lock_guard lock(releasedMutex);
    EXPECT_TRUE(released.empty());
  }

  loader.start(slides, 0, false, nullptr);
  ASSERT_TRUE(cacheBecomes({0, 1, 2}));
  loader.stop(SlideLoader::Prepared::Release);
  loader.join();
  std::lock_guard lock(releasedMutex);
  EXPECT_EQ(released, (std::set<const SlideItem*>{slides[0].get(), slides[1].get(), slides[2].get()}));
}

TEST_F(SlideLoaderTest, EmptyListStartsNothing) {
  loader.start({}, 0, true, nullptr);
  EXPECT_EQ(loader.take(0, false, Wait::UntilReady).status, Status::GaveUp);
}

// A drawing thread walking a looping show with random jumps while the
// loader fills the cache: every picture it gets is its slide's, and starting
// again while it runs is safe.
TEST_F(SlideLoaderTest, DrawingThreadAndLoaderUnderLoad) {
  const auto slides = makeSlides(7);
  loader.start(slides, 0, true, nullptr);
  std::atomic<int> wrong{0};
  std::atomic<int> served{0};
  std::thread drawer([&] {
    std::mt19937 random(7);
    qint64 index = 0;
    for (int step = 0; step < 400; ++step) {
      auto taken = loader.take(index, true, Wait::UntilReady);
      if (taken.status == Status::Ready) {
        ++served;
        if (taken.current.slide != slides[index] || taken.current.picture->textWidth() != index) ++wrong;
        if (taken.next && !taken.next->isEndMark() && taken.next->picture->textWidth() != taken.next->index) ++wrong;
      }
      index = random() % 5 == 0 ? static_cast<qint64>(random() % 7) : (index + 1) % 7;
    }
  });
  drawer.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(served.load(), 400);
  loader.stop();
  loader.start(slides, 3, false, nullptr);
  EXPECT_EQ(loader.take(3, true, Wait::UntilReady).current.slide, slides[3]);
}

}  // namespace
}  // namespace tessaly

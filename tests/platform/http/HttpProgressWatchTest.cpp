// The stall rule on a clock of its own: what counts as progress for an idle
// time-out.

#include "platform/http/HttpProgressWatch.h"

#include <gtest/gtest.h>

using namespace tessaly;

namespace {

using Clock = HttpProgressWatch::Clock;

Clock::time_point at(double seconds) {
  return Clock::time_point{} + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Feeds the watch `bytesPerStep` every `step` seconds from `from` to `to`;
// answers the first time it was judged stalled, or -1.
double feed(HttpProgressWatch& w, qint64& moved, double from, double to, double step, qint64 bytesPerStep) {
  for (double t = from; t <= to + 1e-9; t += step) {
    moved += bytesPerStep;
    w.note(moved, at(t));
    if (w.isStalled(at(t))) return t;
  }
  return -1;
}

TEST(HttpProgressWatch, NothingMovingStallsAfterTheTimeOut) {
  HttpProgressWatch w(60);
  w.restart(0, at(0));
  EXPECT_FALSE(w.isStalled(at(59.9)));
  EXPECT_TRUE(w.isStalled(at(60.1)));
  w.restart(0, at(60.1));  // a new attempt starts afresh
  EXPECT_FALSE(w.isStalled(at(100)));
}

TEST(HttpProgressWatch, TricklesStallWhateverTheirRhythm) {
  struct Case {
    const char* what;
    double step;
    qint64 bytes;
  };
  const Case cases[] = {
      {"a byte every half second", 0.5, 1},
      {"40 bytes every tenth of a second", 0.1, 40},
      {"a burst of 800 bytes every 14 seconds", 14, 800},
      {"a little under a third of the minimum", 1, kHttpMinimumBytesPerSecond / 3 - 10},
  };
  // Judged after one and a half time-outs.
  for (const auto& c : cases) {
    HttpProgressWatch w(60);
    w.restart(0, at(0));
    qint64 moved = 0;
    const double stalledAt = feed(w, moved, c.step, 600, c.step, c.bytes);
    EXPECT_GE(stalledAt, 90 - 1e-6) << c.what;
    EXPECT_LE(stalledAt, 90 + c.step + 1e-6) << c.what;
  }
}

TEST(HttpProgressWatch, RealTransfersAndQuietWaitsAreNotStalls) {
  {
    // A slow but real connection never stalls.
    HttpProgressWatch w(60);
    w.restart(0, at(0));
    qint64 moved = 0;
    EXPECT_EQ(feed(w, moved, 0.25, 600, 0.25, kHttpMinimumBytesPerSecond / 8), -1);
  }
  {
    // An upload, then a server thinking for most of the time-out, then its answer.
    HttpProgressWatch w(60);
    w.restart(0, at(0));
    qint64 moved = 0;
    EXPECT_EQ(feed(w, moved, 0.25, 120, 0.25, 50000), -1);
    EXPECT_FALSE(w.isStalled(at(170)));
    moved += 300;
    w.note(moved, at(175));
    EXPECT_FALSE(w.isStalled(at(175.5)));
    EXPECT_TRUE(w.isStalled(at(235.5)));
  }
  {
    // A head, and the body only after a long wait.
    HttpProgressWatch w(60);
    w.restart(0, at(0));
    w.note(200, at(1));
    EXPECT_FALSE(w.isStalled(at(59)));
    qint64 moved = 200;
    EXPECT_EQ(feed(w, moved, 59, 200, 0.25, 10000), -1);
  }
  HttpProgressWatch never;
  never.restart(0, at(0));
  EXPECT_FALSE(never.isStalled(at(1e6)));
}

}  // namespace

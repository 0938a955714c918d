/*
 * Tests the waveform's pure arithmetic: block reduction, coalescing into fixed pairs, sample-to-x
 * mapping, mouse selection, seek and playhead conversion, and the vertical scale after scrolling.
 */
#include "controls/waveform/WVWaveformMath.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tessaly;

TEST(WaveformMath, ReductionGivesTheExtremeGroupMeansPerBlock) {
  std::vector<float> block(128, 0.0f);
  // Group 1 has positive mean 0.5 and negative mean -0.25; group 3 only a
  // small positive value.
  for (int k = 32; k < 48; ++k) block[k] = 0.5f;
  for (int k = 48; k < 64; ++k) block[k] = -0.25f;
  block[100] = 0.1f;
  std::vector<float> out;
  // The 128 samples form four groups of 32. The block keeps the largest positive group mean (0.5,
  // beating group 3's 0.1) and the lowest negative one.
  wvReduceSamples(block.data(), block.size(), out);
  EXPECT_EQ(out, (std::vector<float>{0.5f, -0.25f}));

  // A remainder: the mean of its positive samples, twice.
  const float tail[] = {0.2f, -0.9f, 0.4f};
  out.clear();
  // Positive samples 0.2 and 0.4 average 0.3, and that value fills both slots.
  wvReduceSamples(tail, 3, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_FLOAT_EQ(out[0], 0.3f);
  EXPECT_FLOAT_EQ(out[1], 0.3f);
  const float negative[] = {-0.2f, -0.4f};
  out.clear();
  wvReduceSamples(negative, 2, out);
  EXPECT_EQ(out, (std::vector<float>{0.0f, 0.0f}));

  std::vector<float> long_(128 * 3 + 10, 0.1f);
  out.clear();
  // 394 values give three whole blocks (six values), and the 10-sample remainder adds two more.
  wvReduceSamples(long_.data(), long_.size(), out);
  EXPECT_EQ(out.size(), 8u);
}

TEST(WaveformMath, CoalescingKeepsEachSpansExtremesAroundZero) {
  std::vector<float> values(5000, 0.0f);
  values[1] = 0.5f;
  values[3] = -0.25f;
  for (int k = 5; k < 10; ++k) values[k] = 0.2f + k * 0.01f;  // pair 1: all positive
  std::vector<float> out(2000);
  // 5000 values into 1000 pairs gives spans of five. Span 0 keeps 0.5 and -0.25. Span 1 (0.25 to
  // 0.29) keeps 0.29 and, having no negative value, 0.
  wvCoalesceSamples(values.data(), values.size(), out.data(), out.size());
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_FLOAT_EQ(out[1], -0.25f);
  EXPECT_FLOAT_EQ(out[2], 0.29f);
  EXPECT_FLOAT_EQ(out[3], 0.0f);

  // Fewer values than pairs: some spans are empty and give zeros.
  const float few[] = {1.0f, -1.0f};
  std::vector<float> wide(8, 9.0f);
  wvCoalesceSamples(few, 2, wide.data(), wide.size());
  for (float v : wide) EXPECT_LE(std::abs(v), 1.0f);
}

TEST(WaveformMath, SamplesSpreadAcrossTheWidth) {
  // x = 100 * 5 / (11 - 1) = 50. Going back, 55 gives 5.5, read as sample 5, and a negative x is
  // held at 0.
  EXPECT_DOUBLE_EQ(wvSampleToX(100, 11, 5), 50);
  EXPECT_EQ(wvXToSample(100, 11, 55), 5u);
  EXPECT_EQ(wvXToSample(100, 11, -3), 0u);
  EXPECT_DOUBLE_EQ(wvSampleToX(100, 1, 0), 0);  // one sample spans nothing
  EXPECT_EQ(wvXToSample(100, 0, 50), 0u);
  // Ten sample steps span the width of 100, value 0 sits at mid-height 20, and scale 0.5 takes
  // value 1 to y 40.
  const QTransform t = wvSampleTransform(100, 40, 11, 0.5);
  EXPECT_EQ(t.map(QPointF(10, 1)), QPointF(100, 40));  // top of a half-scaled waveform
  EXPECT_EQ(t.map(QPointF(0, 0)), QPointF(0, 20));
}

TEST(WaveformMath, MouseSelection) {
  struct Case {
    const char* name;
    ControlRange current;
    quint64 s;
    bool shift;
    ControlRange range;
    quint64 anchor;
  } cases[] = {
      {"plain press", {100, 50}, 120, false, {120, 0}, 120},
      {"shift without selection", {}, 120, true, {120, 0}, 120},
      {"shift inside, first half: moves the start", {100, 50}, 110, true, {110, 40}, 150},
      {"shift inside, second half: moves the end", {100, 50}, 130, true, {100, 30}, 100},
      {"shift before: grows to it", {100, 50}, 90, true, {90, 60}, 150},
      {"shift after: grows to it", {100, 50}, 170, true, {100, 70}, 100},
  };
  for (const Case& c : cases) {
    // The anchor is the end that stays put while a later drag moves the other one.
    const WVSelection selection = wvSelectionForPress(c.current, c.s, c.shift);
    EXPECT_EQ(selection.range, c.range) << c.name;
    EXPECT_EQ(selection.anchor, c.anchor) << c.name;
  }
  // A drag orders anchor and pointer, so going from 150 to 120 or to 180 gives 30 samples either
  // way.
  EXPECT_EQ(wvSelectionForDrag(150, 120), (ControlRange{120, 30}));
  EXPECT_EQ(wvSelectionForDrag(150, 180), (ControlRange{150, 30}));
  EXPECT_EQ(wvSelectionForRelease({120, 0}), ControlRange{});
  EXPECT_EQ(wvSelectionForRelease({120, 4}), (ControlRange{120, 4}));
}

TEST(WaveformMath, ClickSeekLandsAtTheClickedTime) {
  // An overview of 1000 values for 10 s: value 250 is at 2.5 s (not at
  // 250 / 8000 s, which reading the index as a decoder sample would give).
  EXPECT_DOUBLE_EQ(wvSeekTime(250, 1000, 10), 2.5);
  EXPECT_EQ(wvPlayheadPosition(2.5, 10, 1000), 250u);
  EXPECT_EQ(wvPlayheadPosition(wvSeekTime(777, 1000, 10), 10, 1000), 777u);
  // Zero duration gives 0, and a time past the end is held at 1000.
  EXPECT_EQ(wvPlayheadPosition(3, 0, 1000), 0u);
  EXPECT_EQ(wvPlayheadPosition(30, 10, 1000), 1000u);
  EXPECT_DOUBLE_EQ(wvSeekTime(5, 0, 10), 0);
}

TEST(WaveformMath, ScrollingLowersTheVerticalScaleDownToZero) {
  // The cases fit a change of delta / 100, floored at zero: 0.5 - 2 clamps to 0.
  EXPECT_DOUBLE_EQ(wvVerticalScaleAfterScroll(1.0, 50), 0.5);
  EXPECT_DOUBLE_EQ(wvVerticalScaleAfterScroll(0.5, 200), 0.0);
  EXPECT_DOUBLE_EQ(wvVerticalScaleAfterScroll(0.5, -50), 1.0);
}

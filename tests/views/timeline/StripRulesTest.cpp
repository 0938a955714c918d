// Rules of the music strip and the waveform strip, without widgets.
#include "views/timeline/MusicTimelineLayout.h"
#include "views/timeline/WaveformStripMath.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tessaly;
using namespace tessaly::WaveformStripMath;

namespace {

TEST(MusicStrip, SongsAreMeasuredAgainstTheShow) {
  const QList<SongSummary> songs = {{"Intro", 30}, {"", 5}, {"Long", 3725}};
  struct Case {
    const char* what;
    int slides;
    double total;
    qsizetype entries;
  } cases[] = {
      {"no slides", 0, 60, 0},
      {"a show of 0.1 s", 3, 0.1, 0},
      {"a show just longer", 3, 0.11, 3},
      {"a normal show", 3, 60, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(songDrawInfo(c.slides, c.total, songs).size(), c.entries) << c.what;

  const QList<SongDrawInfo> list = songDrawInfo(3, 60, songs);
  EXPECT_DOUBLE_EQ(list[0].factor, 0.5);
  EXPECT_EQ(list[0].desc, "Intro - (00:30)");
  EXPECT_EQ(list[1].desc, " - (00:05)");  // an empty title still gets its box
  EXPECT_EQ(list[2].desc, "Long - (1:02:05)");
}

TEST(MusicStrip, StripsFollowEachOtherAndStopAtTheEnd) {
  const QRectF bounds(0, 0, 500, 30);
  EXPECT_EQ(songStrips(bounds, {0.2, 0.3}), (QList<QRectF>{QRectF(0, 0, 100, 30), QRectF(100, 0, 150, 30)}));
  // The song that reaches the end is drawn (cut by the view); later ones are not.
  EXPECT_EQ(songStrips(bounds, {0.6, 0.6, 0.2}), (QList<QRectF>{QRectF(0, 0, 300, 30), QRectF(300, 0, 300, 30)}));
  EXPECT_EQ(songStrips(bounds, {0.5, 0.5, 0.2}).size(), 2);
  EXPECT_TRUE(songStrips(bounds, {}).isEmpty());
}

TEST(WaveformStrip, BinsHoldEachBinsPeakOverBothChannels) {
  // Five stereo frames in bins of two: the last bin is shorter; negative
  // samples never count, so a quiet negative bin reads 0.
  const float frames[] = {0.1f, -0.9f, 0.3f, 0.2f,   // bin 0: 0.3
                          -0.5f, -0.4f, -0.1f, -0.2f,  // bin 1: all negative -> 0
                          0.7f, 0.6f};                 // bin 2: one frame
  std::vector<float> bins;
  appendBins(frames, 5, 2, 2, bins);
  EXPECT_EQ(bins, (std::vector<float>{0.3f, 0.0f, 0.7f}));
  appendBins(frames, 0, 2, 2, bins);
  EXPECT_EQ(bins.size(), 3u);
  EXPECT_EQ(normalized({1.5f, 0.25f, 0.0f}), (std::vector<float>{1.0f, 0.25f, 0.0f}));
}

TEST(WaveformStrip, AThreeMinuteSongGives158760Bins) {
  const long long total = 180LL * 44100;
  std::vector<float> buffer(static_cast<std::size_t>(kFramesPerRead) * 2, 0.0f);
  std::vector<float> bins;
  for (long long done = 0; done < total; done += kFramesPerRead)
    appendBins(buffer.data(), std::min<long long>(kFramesPerRead, total - done), 2, kBinSize, bins);
  EXPECT_EQ(bins.size(), 158760u);
  EXPECT_EQ(dataForResolution(bins, kResolution).size(), 7938u);  // windows of 20 bins
}

TEST(WaveformStrip, DisplayValuesAreWindowPeaks) {
  struct Case {
    std::size_t bins;
    int resolution;
    std::size_t length;
  } cases[] = {
      {100, 8000, 100},    // fewer bins than the resolution: one value per bin
      {7999, 8000, 7999},
      {8000, 8000, 4000},  // window of two
      {16001, 8000, 5334}, // window of three
      {0, 8000, 0},
  };
  for (const Case& c : cases) {
    const std::vector<float> bins(c.bins, 0.5f);
    const std::vector<float> values = dataForResolution(bins, c.resolution);
    EXPECT_EQ(values.size(), c.length) << c.bins;
    EXPECT_LE(values.size(), static_cast<std::size_t>(c.resolution));
  }
  EXPECT_EQ(dataForResolution({0.1f, 0.9f, 0.2f, 0.3f, 0.4f}, 2), (std::vector<float>{0.9f, 0.4f}));
}

TEST(WaveformStrip, PointsCloseTheOutlineAtZero) {
  EXPECT_EQ(wavePoints({}), (QList<QPointF>{{0, 0}, {1, 0}}));  // a flat line
  EXPECT_EQ(wavePoints({0.5f, 1.0f}), (QList<QPointF>{{0, 0}, {1, 0.5}, {2, 1.0}, {3, 0}}));
}

TEST(WaveformStrip, LayoutAndTexts) {
  const Layout l = layout(500, 60);
  EXPECT_EQ(l.playRect, QRectF(6, 6, 48, 48));
  EXPECT_EQ(l.progressRect, QRectF(10, 10, 40, 40));
  EXPECT_EQ(l.statusRect, QRectF(60, 6, 431, 16));
  EXPECT_EQ(l.waveRect, QRectF(60, 24, 431, 30));
  EXPECT_EQ(activeWaveArea(l.waveRect), QRectF(66, 24, 419, 30));
  EXPECT_EQ(layout(500, 30).waveRect.height(), 0);  // the strip as made has no room for a waveform

  EXPECT_EQ(lengthText(2, 5), "02:05/--:--");
  EXPECT_EQ(lengthText(0, 0), "00:00/--:--");
  EXPECT_EQ(playTimeText(125, 70.6), "02:05/01:10");
}

}  // namespace

/*
 * Drives the waveform widgets with real events. The mono view is fed arrays directly and checked
 * for coalescing and drag selection. The preview view gets a FakePlayer, reads its item's overview
 * on the shared pool in the background, then seeks and steers the player from clicks and keys. The
 * waterfall view is checked pixel by pixel against its gradient and threshold.
 */
#include "controls/waveform/WVAudioPreviewView.h"
#include "controls/waveform/WVWaterfallView.h"
#include "platform/Dispatch.h"

#include "TestSupport.h"
#include "WaveformTestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <stdexcept>

using namespace tessaly;

namespace {

// Records every seek and moves its clock at once, so the view's seeks and playhead can be checked
// without playing sound. open emits currentItemChanged so the view rereads.
class FakePlayer : public WVPlayer {
 public:
  AudioAsset item;
  double rateValue = 0;
  double time = 0;
  std::vector<double> seeks;
  AudioAsset currentItem() const override { return item; }
  double rate() const override { return rateValue; }
  void setRate(double rate) override { rateValue = rate; }
  double currentTime() const override { return time; }
  void seekToTime(double seconds) override {
    seeks.push_back(seconds);
    time = seconds;
  }
  void open(const QString& path) {
    item = AudioAsset::load(path);
    emit currentItemChanged();
  }
};

}  // namespace

TEST(MonoWaveformView, LongSignalsAreCoalescedAndSelectionsNeedADrag) {
  WVMonoWaveformView view;
  view.resize(400, 80);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, tessaly::test::hangGuardMs()));

  std::vector<float> values(1500, 0.25f);
  view.setWaveform(values.data(), values.size());
  EXPECT_EQ(view.sampleDataLength(), 1500u);
  values.assign(5000, 0.25f);
  QSignalSpy lengthChanged(&view, &WVMonoWaveformView::sampleLengthChanged);
  view.setWaveform(values.data(), values.size());
  // 5000 values are coalesced to 2000 points while sampleLength keeps 5000. The spy, made after
  // the first call, counts only this change.
  EXPECT_EQ(view.sampleDataLength(), 2000u);
  EXPECT_EQ(view.sampleLength(), 5000u);
  EXPECT_EQ(lengthChanged.count(), 1);

  // A press and release at one point leaves no range, so a selection needs movement.
  QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(100, 40));
  EXPECT_EQ(view.selectedSampleRange(), ControlRange{}) << "a click alone selects nothing";
  QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(100, 40));
  QTest::mouseMove(&view, QPoint(50, 40));
  QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(50, 40));
  const ControlRange selected = view.selectedSampleRange();
  EXPECT_EQ(selected.location, view.xPointToSample(50));
  // Dragging leftwards from x 100 to 50 still gives an ordered range between the samples at those
  // points.
  EXPECT_EQ(selected.end(), view.xPointToSample(100));
  EXPECT_NEAR(view.selectionRect().width(), 50, 1);

  view.setWaveform(values.data(), values.size());
  EXPECT_EQ(view.selectedSampleRange(), ControlRange{}) << "new data clears the selection";
  view.setAllowsSelection(false);
  QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(100, 40));
  EXPECT_EQ(view.selectedSampleRange(), ControlRange{});
}

TEST(AudioPreviewView, ReadsTheOverviewInTheBackgroundThenSeeksWhereClicked) {
  const QString path = test::freshDir("preview") + "/tone.wav";
  ASSERT_TRUE(test::writeSineWav(path, 2.0, 22050, 1, 300, 0.6));
  FakePlayer player;
  player.item = AudioAsset::load(path);
  WVAudioPreviewView view;
  view.resize(500, 80);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, tessaly::test::hangGuardMs()));
  QSignalSpy reading(&view, &WVAudioPreviewView::isReadingOverviewChanged);
  view.setPlayer(&player);
  // The read starts at once. The spy then sees the flag go on and off, hence two signals.
  EXPECT_TRUE(view.isReadingOverview());
  ASSERT_TRUE(test::waitUntil([&] { return !view.isReadingOverview(); }));
  EXPECT_EQ(reading.count(), 2);
  EXPECT_NEAR(static_cast<double>(view.sampleLength()), 250, 2);  // 16000 samples / 64
  EXPECT_NEAR(view.assetDuration(), 2.0, 0.01);

  // A click at the middle of the view seeks to the middle of the sound.
  QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(250, 40));
  ASSERT_EQ(player.seeks.size(), 1u);
  EXPECT_NEAR(player.seeks[0], 1.0, 0.02);

  // The playhead follows the player's time.
  player.time = 1.5;
  // The playhead follows the player over time, so the test waits. 1.5 of 2 s is three quarters of
  // the length.
  ASSERT_TRUE(test::waitUntil([&] { return view.playheadPosition() != 0; }));
  EXPECT_NEAR(static_cast<double>(view.playheadPosition()), 0.75 * view.sampleLength(), 1);

  view.setFocus();
  QTest::keyClick(&view, Qt::Key_Space);
  EXPECT_EQ(player.rateValue, 1);
  QTest::keyClick(&view, Qt::Key_Space);
  EXPECT_EQ(player.rateValue, 0);
  player.time = 1.0;
  // Control+Right moves 1.0 to 4.0, three seconds on, not held at the 2 s length. The two
  // Control+Left presses give 1.0 and then stop at 0.
  QTest::keyClick(&view, Qt::Key_Right, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(player.time, 4.0);
  QTest::keyClick(&view, Qt::Key_Left, Qt::ControlModifier);
  QTest::keyClick(&view, Qt::Key_Left, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(player.time, 0.0);
}

TEST(AudioPreviewView, SoundlessItemIsUnplayableAndANewItemIsReadAgain) {
  const QString dir = test::freshDir("soundless");
  QFile text(dir + "/notes.txt");
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("no sound here");
  text.close();
  FakePlayer player;
  player.item = AudioAsset::load(text.fileName());
  WVAudioPreviewView view;
  view.resize(300, 60);
  view.setPlayer(&player);
  // A text file has no sound, so no overview read starts and the length stays 0.
  EXPECT_TRUE(view.isAssetUnplayable());
  EXPECT_FALSE(view.isReadingOverview());
  EXPECT_EQ(view.sampleLength(), 0u);

  ASSERT_TRUE(test::writeSineWav(dir + "/tone.wav", 0.5, 8000, 1, 200, 0.3));
  // The signal from open makes the view leave the unplayable state and read the new item.
  player.open(dir + "/tone.wav");
  EXPECT_FALSE(view.isAssetUnplayable());
  ASSERT_TRUE(test::waitUntil([&] { return !view.isReadingOverview(); }));
  EXPECT_GT(view.sampleLength(), 0u);

  // Going away while a read runs leaves nothing behind.
  auto* doomed = new WVAudioPreviewView;
  doomed->setPlayer(&player);
  // Deleted while its read may still be running on the pool.
  delete doomed;
  // The abandoned read ends on its pool thread and queues its points to
  // the main thread, where they must find no view.
  ASSERT_TRUE(Dispatch::globalPool().waitForDone(tessaly::test::hangGuardMs(60000)));
  ASSERT_TRUE(test::drainMainQueue());
}

TEST(WaterfallView, ValuesAboveTheThresholdTakeTheGradientsColour) {
  WVWaterfallView view;
  EXPECT_THROW(view.setData(nullptr, 3, 2), std::invalid_argument);
  const float one = 1;
  EXPECT_THROW(view.setData(&one, 0, 2), std::invalid_argument);

  // Two frames of two samples: frame 0 = (1.0, 0.1), frame 1 = (0.5, 0.3).
  const float data[] = {1.0f, 0.1f, 0.5f, 0.3f};
  // Two frames of two samples. x is the frame and y the sample, so pixel (0, 1) is frame 0's 0.1.
  view.setData(data, 2, 2);
  const QImage& image = view.precalculatedImage();
  ASSERT_EQ(image.size(), QSize(2, 2));
  EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(Qt::yellow));
  EXPECT_EQ(qAlpha(image.pixel(0, 1)), 0) << "below the threshold stays clear";
  EXPECT_EQ(image.pixel(1, 0), WVWaterfallView::colorAt(view.intensityGradient(), 0.5).rgba());
  // 0.3 is above the default threshold, so it is drawn.
  EXPECT_NE(qAlpha(image.pixel(1, 1)), 0);

  view.setBackgroundThreshold(0.4f);  // the picture follows the new threshold
  // Raising the threshold rebuilds the image at once, clearing 0.3.
  EXPECT_EQ(qAlpha(view.precalculatedImage().pixel(1, 1)), 0);
  view.setIntensityGradient({{0.0, QColor(Qt::black)}, {1.0, QColor(Qt::white)}});
  // A new gradient also rebuilds the image, and 1.0 now takes its top colour.
  EXPECT_EQ(QColor(view.precalculatedImage().pixel(0, 0)), QColor(Qt::white));
}

/*
 * Tests for AssetWriter, covering setup with inputs, starting, feeding frames and sound at growing
 * times, then finishing, cancelling or abandoning, with checks on what is left in the target
 * directory. feed() fills frames taken from the writer's own pool, and small() supplies a 64x36
 * video setting for every test. A movie must appear only after a successful finishWriting, and a
 * cancel, a destroyed writer or a vanished directory must leave no file at all. Inputs are added
 * before startWriting, and frames prepared and stripped of their pixels must still decode to their
 * colours through ClipReader.
 */
#include "platform/media/AssetWriter.h"
#include "platform/media/ClipReader.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <vector>

using namespace tessaly;

namespace {

// Writes `frames` grey frames (and, with `sound`, as much stereo sound);
// false at the first refusal.
bool feed(AssetWriter& writer, int frames, bool sound = true) {
  const bool withSound = sound;
  std::vector<float> samples(2 * 1470, 0.1f);  // 1/30 s at 44.1 kHz
  // Times start at 1, so frame i is appended at time i and times strictly grow. The fill byte 40 *
  // i wraps as uint8_t, so frame 7 gives 280 - 256 = 24.
  for (int i = 1; i <= frames; ++i) {
    auto buffer = writer.pixelBufferFromPool();
    if (!buffer) return false;
    std::fill(buffer->baseAddress(), buffer->baseAddress() + buffer->size(), std::uint8_t(40 * i));
    if (!writer.appendPixelBuffer(*buffer, i)) return false;
    // Sound follows each frame, so a refusal on either stream stops the feed at once.
    if (withSound && !writer.appendAudioSamples(samples.data(), 1470)) return false;
  }
  return true;
}

// Both sizes are even, which the 4:2:0 check in RefusesInputsItCannotWrite requires.
AssetWriter::VideoSettings small() {
  AssetWriter::VideoSettings v;
  v.width = 64;
  v.height = 36;
  v.averageBitRate = 500000;
  return v;
}

}  // namespace

TEST(AssetWriter, TheMovieAppearsOnlyWhenComplete) {
  const QString dir = test::freshDir("complete");
  AssetWriter writer(dir + "/movie.mp4", AssetWriter::FileType::MPEG4);
  ASSERT_TRUE(writer.addVideoInput(small()));
  ASSERT_TRUE(writer.addAudioInput({}));
  ASSERT_TRUE(writer.startWriting()) << writer.errorString().toStdString();
  ASSERT_TRUE(feed(writer, 10));
  EXPECT_FALSE(QFileInfo::exists(dir + "/movie.mp4"));  // only the hidden partial file so far
  // feed(writer, 10) last appended time 10, so a second frame at 10 does not grow and is refused.
  EXPECT_FALSE(writer.appendPixelBuffer(*writer.pixelBufferFromPool(), 10));  // times must grow
  ASSERT_TRUE(writer.finishWriting()) << writer.errorString().toStdString();
  EXPECT_EQ(writer.status(), AssetWriter::Status::Completed);
  // With Hidden included, a single entry shows no partial file remains beside the finished movie.
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"movie.mp4"});
  EXPECT_GT(QFileInfo(dir + "/movie.mp4").size(), 0);
}

TEST(AssetWriter, CancelAndFailureLeaveNothingBehind) {
  const QString dir = test::freshDir("cancel");
  {
    AssetWriter writer(dir + "/movie.mov", AssetWriter::FileType::QuickTimeMovie);
    ASSERT_TRUE(writer.addVideoInput(small()));
    ASSERT_TRUE(writer.startWriting());
    // Sound is off because this writer has only a video input.
    ASSERT_TRUE(feed(writer, 3, false));
    writer.cancelWriting();
    EXPECT_EQ(writer.status(), AssetWriter::Status::Cancelled);
    // A cancelled writer cannot be finished afterwards.
    EXPECT_FALSE(writer.finishWriting());
  }
  {
    AssetWriter abandoned(dir + "/abandoned.mp4", AssetWriter::FileType::MPEG4);  // destroyed while writing
    ASSERT_TRUE(abandoned.addVideoInput(small()));
    ASSERT_TRUE(abandoned.startWriting());
  }
  // Neither the cancelled writer nor the one destroyed mid-write leaves any file, hidden or not.
  EXPECT_TRUE(QDir(dir).entryList(QDir::Files | QDir::Hidden).isEmpty());

  // A finish that cannot put the movie in place is a failure, not a movie.
  const QString gone = test::freshDir("gone");
  AssetWriter writer(gone + "/movie.mp4", AssetWriter::FileType::MPEG4);
  ASSERT_TRUE(writer.addVideoInput(small()));
  ASSERT_TRUE(writer.startWriting());
  auto buffer = writer.pixelBufferFromPool();
  ASSERT_TRUE(writer.appendPixelBuffer(*buffer, 1));
  // The directory goes after the last append and before finish, so only placing the movie can
  // fail.
  ASSERT_TRUE(QDir(gone).removeRecursively());
  EXPECT_FALSE(writer.finishWriting());
  EXPECT_EQ(writer.status(), AssetWriter::Status::Failed);
  EXPECT_FALSE(writer.errorString().isEmpty());
}

TEST(AssetWriter, RefusesInputsItCannotWrite) {
  AssetWriter writer(test::freshDir("refuse") + "/m.mp4", AssetWriter::FileType::MPEG4);
  AssetWriter::VideoSettings odd = small();
  odd.width = 65;  // 4:2:0 needs even sizes
  EXPECT_FALSE(writer.canAddVideoInput(odd));
  AssetWriter::AudioSettings surround;
  surround.channels = 6;
  EXPECT_FALSE(writer.canAddAudioInput(surround));
  // Failing to start with no input sets the status to Failed, even though the earlier checks only
  // refused.
  EXPECT_FALSE(writer.startWriting());  // no input
  EXPECT_EQ(writer.status(), AssetWriter::Status::Failed);
}

TEST(AssetWriter, FramesPreparedAheadWaitWithoutTheirPixels) {
  // Frames converted ahead of the encoder and held converted only, many at
  // once, make the same movie as frames appended as they are filled.
  const QString dir = test::freshDir("ahead");
  AssetWriter writer(dir + "/movie.mp4", AssetWriter::FileType::MPEG4);
  ASSERT_TRUE(writer.addVideoInput(small()));
  ASSERT_TRUE(writer.startWriting());
  // Pixels are four bytes in B, G, R, A order, with alpha always 255.
  const struct {
    std::uint8_t b, g, r;
  } colours[] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}, {0, 0, 0}, {0, 255, 255}};
  std::vector<AssetWriter::PixelBufferRef> waiting;
  for (const auto& c : colours) {
    auto buffer = writer.pixelBufferFromPool();
    ASSERT_TRUE(buffer);
    for (std::size_t at = 0; at < buffer->size(); at += 4) {
      buffer->baseAddress()[at] = c.b;
      buffer->baseAddress()[at + 1] = c.g;
      buffer->baseAddress()[at + 2] = c.r;
      buffer->baseAddress()[at + 3] = 255;
    }
    // prepareFrame converts the pixels first, so releasePixels can then drop them while the buffer
    // waits.
    ASSERT_TRUE(writer.prepareFrame(*buffer));
    writer.releasePixels(*buffer);
    EXPECT_EQ(buffer->baseAddress(), nullptr);
    waiting.push_back(buffer);
  }
  // A frame not prepared keeps its pixels.
  auto plain = writer.pixelBufferFromPool();
  // Releasing a buffer that was never prepared leaves its pixels in place.
  writer.releasePixels(*plain);
  ASSERT_NE(plain->baseAddress(), nullptr);
  std::fill(plain->baseAddress(), plain->baseAddress() + plain->size(), std::uint8_t(128));

  std::int64_t time = 0;
  // The six prepared frames take times 1 to 6, plain takes 7 and again takes 8.
  for (const auto& buffer : waiting) ASSERT_TRUE(writer.appendPixelBuffer(*buffer, ++time));
  waiting.clear();
  ASSERT_TRUE(writer.appendPixelBuffer(*plain, ++time));
  // Buffers taken again after a release have pixels to fill.
  auto again = writer.pixelBufferFromPool();
  ASSERT_NE(again->baseAddress(), nullptr);
  std::fill(again->baseAddress(), again->baseAddress() + again->size(), std::uint8_t(128));
  ASSERT_TRUE(writer.appendPixelBuffer(*again, ++time));
  ASSERT_TRUE(writer.finishWriting()) << writer.errorString().toStdString();

  auto reader = ClipReader::open(dir + "/movie.mp4");
  ASSERT_TRUE(reader);
  ClipFrame frame;
  // Eight frames are read back: the six colours, then the two grey frames of value 128.
  for (std::size_t i = 0; i < std::size(colours) + 2; ++i) {
    ASSERT_TRUE(reader->readNextFrame(&frame)) << "frame " << i;
    // The centre pixel, A R G B.
    const auto* p = frame.pixels +
                    (std::size_t(frame.height / 2) * std::size_t(frame.width) + std::size_t(frame.width / 2)) * 4;
    const int r = i < std::size(colours) ? colours[i].r : 128;
    const int g = i < std::size(colours) ? colours[i].g : 128;
    const int b = i < std::size(colours) ? colours[i].b : 128;
    // For 64x36 the centre pixel starts at (18 * 64 + 32) * 4 = 4736. Each colour may differ by up
    // to 12 after encoding and decoding.
    EXPECT_NEAR(p[1], r, 12) << "frame " << i;
    EXPECT_NEAR(p[2], g, 12) << "frame " << i;
    EXPECT_NEAR(p[3], b, 12) << "frame " << i;
  }
}

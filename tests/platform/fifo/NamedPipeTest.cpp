#include "platform/fifo/NamedPipe.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include <sys/stat.h>

using namespace tessaly;

namespace {

QString makePipe(const QString& name) {
  const QString path = test::freshDir(name) + "/fifo";
  QString error;
  EXPECT_TRUE(createNamedPipe(path, &error)) << error.toStdString();
  return path;
}

}  // namespace

TEST(NamedPipe, IsMadeWithMode0644ReplacingWhatWasThere) {
  const QString path = test::freshDir("mode") + "/fifo";
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("old");
  file.close();
  ASSERT_TRUE(createNamedPipe(path));
  struct stat st {};
  ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // 0644 less whatever the umask takes away.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);
  removeNamedPipe(path);
  EXPECT_FALSE(isNamedPipe(path));
}

// Frames cross whole and in order; the writer closing is the reader's end,
// and a reader that opened first does not mistake "no writer yet" for it.
TEST(NamedPipe, CarriesWholeFramesUntilTheWriterCloses) {
  const QString path = makePipe("frames");
  PipeReader reader;
  ASSERT_EQ(reader.open(path), PipeResult::Ok);

  constexpr std::size_t kFrame = 640 * 360 * 4;
  // The writer comes once the reader is waiting for it: the reader's wait
  // asks its stop condition.
  std::promise<void> readerWaits;
  std::atomic<bool> told{false};
  const auto waiting = [&] {
    if (!told.exchange(true)) readerWaits.set_value();
    return false;
  };
  std::thread producer([&] {
    readerWaits.get_future().wait();
    PipeWriter writer;
    ASSERT_EQ(writer.open(path, {}), PipeResult::Ok);
    std::vector<unsigned char> frame(kFrame);
    for (int i = 0; i < 3; ++i) {
      std::fill(frame.begin(), frame.end(), static_cast<unsigned char>(i + 1));
      ASSERT_EQ(writer.writeAll(frame.data(), frame.size(), {}), PipeResult::Ok);
    }
    writer.writeAll(frame.data(), 100, {});  // a torn last frame
  });

  std::vector<unsigned char> buffer(kFrame);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(reader.readFully(buffer.data(), buffer.size(), waiting), PipeResult::Ok) << i;
    EXPECT_EQ(buffer.front(), i + 1);
    EXPECT_EQ(buffer.back(), i + 1);
  }
  std::size_t got = 0;
  EXPECT_EQ(reader.readFully(buffer.data(), buffer.size(), {}, &got), PipeResult::End);
  EXPECT_EQ(got, 100u);
  EXPECT_EQ(reader.readFully(buffer.data(), buffer.size(), {}, &got), PipeResult::End);
  EXPECT_EQ(got, 0u);
  producer.join();
}

// Neither side waits for ever: each gives up when its stop condition says so.
TEST(NamedPipe, WaitsEndWhenTheStopConditionHolds) {
  const QString path = makePipe("stop");
  // Says stop from its third question on: the wait was under way, and ends
  // on the stop alone.
  int asks = 0;
  auto stopped = [&] { return ++asks > 2; };

  PipeWriter writer;  // no reader ever comes
  EXPECT_EQ(writer.open(path, stopped), PipeResult::Stopped);
  EXPECT_EQ(asks, 3);

  asks = 0;
  PipeReader reader;  // no writer ever comes
  ASSERT_EQ(reader.open(path), PipeResult::Ok);
  char byte = 0;
  EXPECT_EQ(reader.readFully(&byte, 1, stopped), PipeResult::Stopped);
  EXPECT_EQ(asks, 3);
}

// A reader that goes away breaks the writer's stream: an error, not a signal
// that ends the program, and not a write that waits for ever.
TEST(NamedPipe, AWriterWhoseReaderLeftIsBroken) {
  const QString path = makePipe("broken");
  auto reader = std::make_unique<PipeReader>();
  ASSERT_EQ(reader->open(path), PipeResult::Ok);
  PipeWriter writer;
  ASSERT_EQ(writer.open(path, {}), PipeResult::Ok);
  std::vector<char> data(4 << 20, 'x');  // more than the pipe holds
  // The reader leaves once the writer waits on the full pipe, asking its
  // stop condition.
  std::promise<void> writerWaits;
  std::atomic<bool> told{false};
  const auto waiting = [&] {
    if (!told.exchange(true)) writerWaits.set_value();
    return false;
  };
  std::thread closer([&] {
    writerWaits.get_future().wait();
    reader.reset();
  });
  EXPECT_EQ(writer.writeAll(data.data(), data.size(), waiting), PipeResult::Broken);
  closer.join();
}

// The drain takes everything until the writer is done, also when the
// writer had already gone before the drain began.
TEST(NamedPipe, DiscardingEndsAtTheWritersEndOrOnStop) {
  const QString path = makePipe("drain");
  PipeReader drain;
  ASSERT_EQ(drain.open(path), PipeResult::Ok);
  std::thread producer([&] {
    PipeWriter writer;
    ASSERT_EQ(writer.open(path, {}), PipeResult::Ok);
    std::vector<char> data(3 << 20, 'y');
    EXPECT_EQ(writer.writeAll(data.data(), data.size(), {}), PipeResult::Ok);
  });
  EXPECT_EQ(drain.discardUntilEnd({}), PipeResult::End);
  producer.join();

  PipeReader late;  // opened after the writer left: only the stop ends it
  ASSERT_EQ(late.open(path), PipeResult::Ok);
  EXPECT_EQ(late.discardUntilEnd([] { return true; }), PipeResult::Stopped);
}

// A picture stored bottom row first goes out top row first, whole, also
// when it is larger than the pipe holds at once: copied, or lent to the
// pipe (where the writer learns when the reader has taken it all).
TEST(NamedPipe, RowsGoOutLastRowFirst) {
  for (const bool lend : {false, true}) {
    SCOPED_TRACE(lend ? "lent" : "copied");
    const QString path = makePipe(lend ? "rows-lent" : "rows");
    PipeReader reader;
    ASSERT_EQ(reader.open(path), PipeResult::Ok);
    constexpr int kRows = 1080;
    constexpr std::size_t kRowBytes = 1920 * 4;
    std::vector<unsigned char> picture(kRows * kRowBytes);
    for (int r = 0; r < kRows; ++r)
      std::fill_n(picture.begin() + std::ptrdiff_t(r * kRowBytes), kRowBytes, static_cast<unsigned char>(r % 251));
    std::promise<void> read;
    std::thread producer([&] {
      PipeWriter writer;
      ASSERT_EQ(writer.open(path, {}), PipeResult::Ok);
      if (lend) {
        EXPECT_EQ(writer.spliceRowsReversed(picture.data(), kRowBytes, kRows, {}), PipeResult::Ok);
        read.get_future().wait();
        EXPECT_EQ(writer.unreadBytes(), 0u);
      } else {
        EXPECT_EQ(writer.writeRowsReversed(picture.data(), kRowBytes, kRows, {}), PipeResult::Ok);
      }
    });
    std::vector<unsigned char> got(picture.size());
    ASSERT_EQ(reader.readFully(got.data(), got.size(), {}), PipeResult::Ok);
    read.set_value();
    producer.join();
    for (int r = 0; r < kRows; ++r) {
      ASSERT_EQ(got[std::size_t(r) * kRowBytes], (kRows - 1 - r) % 251) << r;
      ASSERT_EQ(got[std::size_t(r + 1) * kRowBytes - 1], (kRows - 1 - r) % 251) << r;
    }
  }
}

// Ending a stream's reading from another thread (ReadingInterrupt): a clip
// or sound stream whose helper stalls mid-read, stalls on the open, or is
// still starting returns at once when interrupted, its helper killed and
// reaped, with a watchdog far beyond the test's own time (only the interrupt
// can end it). The preview's clip queue, destroyed while its helper stalls,
// lets its worker end as promptly.

#include "platform/decode/DecodeHelperPool.h"
#include "platform/decode/IsolatedDecoding.h"
#include "platform/decode/SoundStreamSession.h"
#include "platform/decode/StreamSession.h"
#include "platform/media/ClipFrameQueue.h"
#include "platform/media/ReadingInterrupt.h"
#include "platform/Task.h"

#include "MediaFixtures.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "HelperKill.h"
#include "StreamTestConfig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <thread>
#include <unistd.h>

using namespace tessaly;

namespace {

// Far below the watchdog below: a wait that ends past it has hung.
constexpr auto kHangGuard = std::chrono::seconds(120);

DecodeHelperPool::Config stallingConfig(const QString& fault) {
  DecodeHelperPool::Config config = test::streamTestConfig(fault);
  config.bounds.seconds = 3600;
  return config;
}

// The threads of this process named `name`.
int threadsNamed(const QByteArray& name) {
  int count = 0;
  for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
    if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name) ++count;
  }
  return count;
}

// One stream kind: opens the file with the interrupt and reads twice,
// then reads once more (true when that read gave anything).
struct StreamKind {
  const char* name;
  std::function<bool(const DecodeHelperPool::Config&, const std::shared_ptr<ReadingInterrupt>&, QString*)> open;
  std::function<bool()> readTwice;
  std::function<bool()> readOnce;
  std::function<bool()> stopped;
  std::function<void()> close;
};

class StreamInterruptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    clip_ = test::makeStreamTestClip(dir_.path(), "victim.mp4");
    song_ = dir_.path() + "/victim.flac";
    ASSERT_FALSE(clip_.isEmpty());
    ASSERT_TRUE(test::encodeTone(song_, 2.0).isEmpty());
  }

  // The clip and the sound stream, behind one face.
  std::vector<StreamKind> kinds() {
    return {
        {"clip",
         [this](const DecodeHelperPool::Config& config, const std::shared_ptr<ReadingInterrupt>& interrupt,
                QString* error) {
           clipStream_ = openClipStreamInHelper(config, clip_, {}, 2, error, interrupt);
           return clipStream_ != nullptr;
         },
         [this] {
           ClipFrame frame;
           return clipStream_->readNextFrame(&frame) && clipStream_->readNextFrame(&frame);
         },
         [this] {
           ClipFrame frame;
           return clipStream_->readNextFrame(&frame);
         },
         [this] { return clipStream_->readingStopped() && clipStream_->status() == ClipStream::Status::Failed; },
         [this] { clipStream_.reset(); }},
        {"sound",
         [this](const DecodeHelperPool::Config& config, const std::shared_ptr<ReadingInterrupt>& interrupt,
                QString* error) {
           soundStream_ = openSoundStreamInHelper(config, song_, {}, error, interrupt);
           return soundStream_ != nullptr;
         },
         [this] {
           std::vector<float> block(1024 * 2);
           return soundStream_->read(block.data(), 1024) == 1024 && soundStream_->read(block.data(), 1024) == 1024;
         },
         [this] {
           std::vector<float> block(1024 * 2);
           return soundStream_->read(block.data(), 1024) > 0;
         },
         [this] { return soundStream_->readingStopped(); },
         [this] { soundStream_.reset(); }},
    };
  }

  QString pathOf(const StreamKind& kind) const { return QString(kind.name) == "clip" ? clip_ : song_; }

  QTemporaryDir dir_;
  QString clip_, song_;
  std::shared_ptr<ClipStream> clipStream_;
  std::unique_ptr<SoundStream> soundStream_;
};

// Runs `call` on a thread of its own; once the helper waits on the gate of
// `path` (the test holds its writer), interrupts and expects `call` to
// return before the guard. The helper that waited is then reaped.
void interruptWhileStalled(const QString& gate, ReadingInterrupt& interrupt, const std::function<void()>& call) {
  std::promise<void> returned;
  std::thread caller([&] {
    call();
    returned.set_value();
  });
  // Returns once the helper (or the program starting it) has opened the gate.
  const int writer = ::open(QFile::encodeName(gate).constData(), O_WRONLY | O_CLOEXEC);
  EXPECT_GE(writer, 0);
  const std::vector<pid_t> helpers = test::childHelpers();
  EXPECT_EQ(helpers.size(), 1u);
  interrupt.interrupt();
  const bool inTime = returned.get_future().wait_for(test::hangGuard(kHangGuard)) == std::future_status::ready;
  EXPECT_TRUE(inTime) << "the interrupted call waited on its helper";
  if (inTime) {
    for (const pid_t helper : helpers) EXPECT_EQ(test::processStat(helper).state, 0) << "ended and reaped";
    EXPECT_TRUE(test::childHelpers().empty());
  }
  if (writer >= 0) ::close(writer);
  caller.join();
}

TEST_F(StreamInterruptTest, AStreamStalledMidReadReturnsAtOnceWhenInterrupted) {
  for (const StreamKind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    test::makeGate(pathOf(kind));
    auto interrupt = std::make_shared<ReadingInterrupt>();
    QString error;
    ASSERT_TRUE(kind.open(stallingConfig("stream-stall:victim"), interrupt, &error)) << qPrintable(error);
    ASSERT_TRUE(kind.readTwice());
    bool third = true;
    interruptWhileStalled(pathOf(kind) + ".gate", *interrupt, [&] { third = kind.readOnce(); });
    EXPECT_FALSE(third);
    EXPECT_TRUE(kind.stopped());
    EXPECT_FALSE(kind.readOnce()) << "nothing is read after";
    kind.close();
  }
}

TEST_F(StreamInterruptTest, AStreamStalledOnItsOpenReturnsAtOnceWhenInterrupted) {
  for (const StreamKind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    test::makeGate(pathOf(kind));
    auto interrupt = std::make_shared<ReadingInterrupt>();
    bool opened = true;
    QString error;
    interruptWhileStalled(pathOf(kind) + ".gate", *interrupt,
                          [&] { opened = kind.open(stallingConfig("stall:victim"), interrupt, &error); });
    EXPECT_FALSE(opened);
    EXPECT_TRUE(error.contains(pathOf(kind))) << qPrintable(error);
    kind.close();
  }
}

// The helper program is started through a script that waits on a gate
// before it becomes the helper: interrupted there, the open returns at once
// and the script is ended and reaped. An interrupt fired before the open
// starts no helper that is left running.
TEST_F(StreamInterruptTest, AStreamWhoseHelperIsStillStartingReturnsAtOnceWhenInterrupted) {
  DecodeHelperPool::Config config = stallingConfig({});
  // Named so that it counts among the decode helpers (HelperKill.h).
  const QString script = dir_.path() + "/tessaly-decode-starting";
  const QString gate = dir_.path() + "/starting.gate";
  {
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("#!/bin/sh\nread _ < '%1'\nexec '%2' \"$@\"\n").arg(gate, config.executable).toUtf8());
    file.close();
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  }
  config.executable = script;
  for (const StreamKind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    test::makeGate(dir_.path() + "/starting");
    auto interrupt = std::make_shared<ReadingInterrupt>();
    bool opened = true;
    QString error;
    interruptWhileStalled(gate, *interrupt, [&] { opened = kind.open(config, interrupt, &error); });
    EXPECT_FALSE(opened);
    EXPECT_FALSE(error.isEmpty());
    kind.close();

    // Interrupted already: the open refuses without a helper left behind.
    EXPECT_FALSE(kind.open(config, interrupt, &error));
    EXPECT_TRUE(test::childHelpers().empty());
    kind.close();
  }
}

// The preview's queue, destroyed while its worker waits on a stalled
// helper: the helper is ended and the worker ends, long before a watchdog.
TEST_F(StreamInterruptTest, AClipQueueDestroyedWhileItsHelperStallsEndsItsWorkerAtOnce) {
  test::makeGate(clip_);
  IsolatedDecoding isolated(stallingConfig("stream-stall:victim"));
  ASSERT_EQ(threadsNamed("clip-decode"), 0);
  auto queue = std::make_unique<ClipFrameQueue>(clip_, 3, QSize(80, 80));
  // Returns once the worker's helper waits on the gate, at its third picture.
  const int writer = ::open(QFile::encodeName(clip_ + ".gate").constData(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const pid_t stalled = test::helperSeenWaitingOn(clip_);
  EXPECT_NE(stalled, 0);
  EXPECT_GE(threadsNamed("clip-decode"), 1);
  queue.reset();
  const int guardMs = int(std::chrono::milliseconds(kHangGuard).count());
  EXPECT_TRUE(test::waitUntil([&] { return threadsNamed("clip-decode") == 0; }, guardMs))
      << "the worker waits on its stalled helper";
  EXPECT_TRUE(test::waitUntil([&] { return test::processStat(stalled).state == 0; }, guardMs))
      << "the stalled helper was ended and reaped";
  ::close(writer);
}

}  // namespace

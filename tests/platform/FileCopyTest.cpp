// Copies of a person's files: what is not a regular file is refused at once
// in the decoders' words on every road that reads one, and a copy on its own
// thread is given up at once, even while its read or a call on the target's
// disk waits.

#include "platform/BoundedFileRead.h"
#include "platform/FileCopy.h"
#include "platform/RegularFileCheck.h"

#include "StalledPipe.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tessaly {
namespace {

QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

QByteArray pattern(qint64 size) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qint64 i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 4096) & 0xff);
  return bytes;
}

// What a copy's callbacks told, waited on by the test.
struct Told {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<qint64> progress;
  int finishedCalls = 0;
  bool copied = false;
  QString error;

  AbandonableFileCopy::Callbacks callbacks() {
    return {[this](qint64 copied, qint64) {
              const std::lock_guard lock(mutex);
              progress.push_back(copied);
              changed.notify_all();
            },
            [this](bool arrived, const QString& why) {
              const std::lock_guard lock(mutex);
              ++finishedCalls;
              copied = arrived;
              error = why;
              changed.notify_all();
            }};
  }
  // Hang guard only: the condition ends the wait.
  bool waitFor(const std::function<bool()>& condition) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, test::hangGuard(std::chrono::seconds(30)), condition);
  }
};

// Each road that takes a person's file refuses a named pipe (no writer: its
// open would wait for ever), a link to a device, a folder and a socket, in
// the same words, and makes nothing.
TEST(RegularFileRoads, WhatIsNotARegularFileIsRefusedAtOnceInTheSameWords) {
  const QString folder = test::freshDir("kinds");
  const QString out = folder + "/out";
  ASSERT_TRUE(QDir().mkpath(out));
  const QString pipe = folder + "/p.mp4";
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  const QString device = folder + "/z.mp4";
  ASSERT_TRUE(QFile::link("/dev/zero", device));
  const QString dir = folder + "/d.mp4";
  ASSERT_TRUE(QDir().mkpath(dir));
  const QString socketPath = folder + "/s.mp4";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray socketName = QFile::encodeName(socketPath);
  ASSERT_LT(size_t(socketName.size()), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketName.constData(), size_t(socketName.size()));
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  const struct {
    QString path;
    QString words;
  } kinds[] = {
      {pipe, "is a named pipe, not a file; it was not read."},
      {device, "is a link to a device (/dev/zero), not to a file; it was not read."},
      {dir, "is a folder, not a file; it was not read."},
      {socketPath, "is a socket, not a file; it was not read."},
  };
  const struct {
    const char* name;
    std::function<QString(const QString& path)> refusal;
  } roads[] = {
      {"the path's check", [](const QString& path) { return notRegularFileRefusal("The clip \"x\"", path); }},
      {"the descriptor's check",
       [](const QString& path) {
         QString why;
         const int fd = openRegularFileForReading("The clip \"x\"", path, &why);
         if (fd >= 0) ::close(fd);
         return why;
       }},
      {"a copy on the calling thread",
       [&out](const QString& path) {
         QString why;
         EXPECT_EQ(copyFileToNew(path, out + "/copy", {}, &why), FileCopyResult::Failed);
         return why;
       }},
      {"a bounded read (a project's archive)",
       [](const QString& path) {
         QByteArray bytes;
         QString why;
         EXPECT_EQ(readFileWithin(path, 1 << 20, &bytes, &why), BoundedReadResult::CannotOpen);
         return why;
       }},
      {"a copy on its own thread",
       [&out](const QString& path) {
         Told told;
         AbandonableFileCopy copy(path, out + "/copy", "The clip \"x\"", told.callbacks());
         EXPECT_TRUE(told.waitFor([&] { return told.finishedCalls == 1; }));
         EXPECT_FALSE(told.copied);
         EXPECT_TRUE(told.progress.empty());
         return told.error;
       }},
  };
  for (const auto& road : roads) {
    for (const auto& kind : kinds) {
      SCOPED_TRACE(std::string(road.name) + ": " + kind.path.toStdString());
      EXPECT_TRUE(road.refusal(kind.path).endsWith(kind.words));
      EXPECT_TRUE(entries(out).isEmpty());
    }
  }
  ::close(listener);
  EXPECT_TRUE(AbandonableFileCopy::waitUntilNoThreadRuns(tessaly::test::hangGuardMs(30000)));
}

// A copy arrives whole under its name, never over a file of that name, and
// leaves no part file either way.
TEST(AbandonableFileCopy, ArrivesWholeAndNeverOverAFile) {
  const QString folder = test::freshDir("whole");
  const QByteArray bytes = pattern(2 * 1048576 + 524288);
  {
    QFile source(folder + "/clip.mov");
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    ASSERT_EQ(source.write(bytes), bytes.size());
  }
  ASSERT_TRUE(QDir().mkpath(folder + "/out"));
  Told told;
  {
    AbandonableFileCopy copy(folder + "/clip.mov", folder + "/out/clip.mov", "The clip \"clip.mov\"",
                             told.callbacks());
    ASSERT_TRUE(told.waitFor([&] { return told.finishedCalls == 1; }));
    EXPECT_TRUE(told.copied) << told.error.toStdString();
    EXPECT_TRUE(copy.abandon()) << "it arrived: the target is the caller's";
  }
  const qint64 size = bytes.size();
  EXPECT_EQ(told.progress, (std::vector<qint64>{1048576, 2097152, size, size}));  // the last read is empty
  QFile copied(folder + "/out/clip.mov");
  ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
  EXPECT_EQ(copied.readAll(), bytes);
  EXPECT_EQ(entries(folder + "/out"), QStringList{"clip.mov"});

  // The same again: the file there stays as it is.
  {
    QFile there(folder + "/out/clip.mov");
    ASSERT_TRUE(there.open(QIODevice::WriteOnly | QIODevice::Truncate));
    there.write("mine");
  }
  Told again;
  AbandonableFileCopy copy(folder + "/clip.mov", folder + "/out/clip.mov", "The clip \"clip.mov\"",
                           again.callbacks());
  ASSERT_TRUE(again.waitFor([&] { return again.finishedCalls == 1; }));
  EXPECT_FALSE(again.copied);
  EXPECT_TRUE(again.error.contains("is there already")) << again.error.toStdString();
  QFile there(folder + "/out/clip.mov");
  ASSERT_TRUE(there.open(QIODevice::ReadOnly));
  EXPECT_EQ(there.readAll(), "mine");
  EXPECT_EQ(entries(folder + "/out"), QStringList{"clip.mov"});
}

// The source stalls (a named pipe let through for the test, written part of
// the way and then held open: a disk that stopped answering): the copy is
// given up at once while its read still waits, its part file goes there and
// then, and nothing it does once the read returns reaches the owner.
TEST(AbandonableFileCopy, AStalledCopyIsGivenUpAtOnceAndLeavesNoPartFile) {
  const QString folder = test::freshDir("stalled");
  const QString source = folder + "/feed.mov";
  ASSERT_EQ(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);
  ASSERT_TRUE(QDir().mkpath(folder + "/out"));
  letNamedPipesThroughForTesting(true);
  test::StalledPipe feed(source, pattern(1048576 + 100));
  ASSERT_TRUE(feed.opened());

  Told told;
  {
    AbandonableFileCopy copy(source, folder + "/out/feed.mov", "The clip \"feed.mov\"", told.callbacks());
    // The first block arrived; the next read waits for bytes that never come.
    ASSERT_TRUE(told.waitFor([&] { return !told.progress.empty(); }));
    EXPECT_EQ(entries(folder + "/out").size(), 1) << "the part file";
    EXPECT_FALSE(copy.abandon());
    // Given up while the source is still held open: the read had not
    // returned, and the part file is gone already.
    EXPECT_TRUE(entries(folder + "/out").isEmpty());
  }
  feed.release();  // the copy's read returns now, with the end of the file
  ASSERT_TRUE(AbandonableFileCopy::waitUntilNoThreadRuns(tessaly::test::hangGuardMs(30000)));
  letNamedPipesThroughForTesting(false);
  EXPECT_TRUE(entries(folder + "/out").isEmpty());
  const std::lock_guard lock(told.mutex);
  EXPECT_EQ(told.finishedCalls, 0);
  EXPECT_EQ(told.progress, std::vector<qint64>{1048576});
}

// The target's disk stalls in one of the copy's calls on it (a hook holds the
// copy's thread there): the copy is given up at once all the same, since its
// lock is never held across a disk call, and once the call returns the
// thread leaves neither a part file nor the target and tells nothing.
TEST(AbandonableFileCopy, GivingUpNeverWaitsForTheTargetsDisk) {
  const QString folder = test::freshDir("stalled-target");
  const QByteArray bytes = pattern(1048576 + 524288);
  {
    QFile source(folder + "/song.mp3");
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    ASSERT_EQ(source.write(bytes), bytes.size());
  }
  struct Stall {
    const char* call;
    int partFilesWhileHeld;  // after abandon() returned, the call still held
  };
  for (const Stall& stall : {Stall{"create", 0}, Stall{"sync", 0}, Stall{"rename", 1}}) {
    SCOPED_TRACE(stall.call);
    const QString out = folder + "/out-" + stall.call;
    ASSERT_TRUE(QDir().mkpath(out));
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool released = false;
    bool guardHit = false;
    AbandonableFileCopy::setDiskCallHookForTesting([&](const char* call) {
      if (std::strcmp(call, stall.call) != 0) return;
      std::unique_lock lock(mutex);
      held = true;
      changed.notify_all();
      guardHit = !changed.wait_for(lock, test::hangGuard(std::chrono::seconds(60)), [&] { return released; });
    });
    Told told;
    {
      AbandonableFileCopy copy(folder + "/song.mp3", out + "/song.mp3", "The song \"song.mp3\"", told.callbacks());
      {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, test::hangGuard(std::chrono::seconds(30)), [&] { return held; }));
      }
      EXPECT_FALSE(copy.abandon());
      // The part file, if the thread has one to put in place, is its own to remove.
      EXPECT_EQ(entries(out).size(), stall.partFilesWhileHeld) << entries(out).join(' ').toStdString();
    }
    {
      const std::lock_guard lock(mutex);
      released = true;
    }
    changed.notify_all();
    ASSERT_TRUE(AbandonableFileCopy::waitUntilNoThreadRuns(test::hangGuardMs(30000)));
    AbandonableFileCopy::setDiskCallHookForTesting({});
    EXPECT_FALSE(guardHit);
    EXPECT_TRUE(entries(out).isEmpty()) << entries(out).join(' ').toStdString();
    const std::lock_guard lock(told.mutex);
    EXPECT_EQ(told.finishedCalls, 0);
  }
}

}  // namespace
}  // namespace tessaly

// Burns to libburn's pseudo-drive: a file that receives the track as a disc
// would, so the bytes that arrive can be compared with those produced.

#include "platform/burn/Burner.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

using namespace tessaly;

namespace {

// Block i holds the byte i % 251 throughout; fails at `failAt` blocks when set.
class PatternProducer : public BurnTrackProducer {
 public:
  explicit PatternProducer(qint64 blocks, qint64 failAt = -1) : blocks_(blocks), failAt_(failAt) {}
  bool prepareTrack(QString*) override {
    prepared = true;
    return true;
  }
  int produceData(unsigned char* buffer, int length) override {
    int done = 0;
    while (done < length && next_ < blocks_) {
      if (next_ == failAt_) return -1;
      std::memset(buffer + done, int(next_ % 251), 2048);
      done += 2048;
      ++next_;
      produced = next_;
    }
    return done;
  }
  void cleanupTrackAfterBurn() override { cleanedUp = true; }
  QString errorString() const override { return QStringLiteral("the producer gave up"); }

  bool prepared = false;
  bool cleanedUp = false;
  std::atomic<qint64> produced{0};

 private:
  qint64 blocks_;
  qint64 failAt_;
  qint64 next_ = 0;
};

QString pseudoDrive(const char* name) { return test::freshDir(name) + "/disc.iso"; }

}  // namespace

TEST(Burner, APseudoDriveReceivesEveryBlockInOrder) {
  const QString file = pseudoDrive("whole");
  BurnDrive drive;
  QString error;
  ASSERT_TRUE(Burner::inspectDrive("stdio:" + file, &drive, &error)) << error.toStdString();
  EXPECT_EQ(drive.profile, 0xffff);

  PatternProducer producer(300);
  double lastFraction = 0.0;
  ASSERT_TRUE(Burner::burnTrack({"stdio:" + file, false}, producer, 300,
                                [&](const Burner::Progress& p) { lastFraction = p.fraction(); }, [] { return false; },
                                &error))
      << error.toStdString();
  EXPECT_TRUE(producer.prepared);
  EXPECT_TRUE(producer.cleanedUp);
  EXPECT_DOUBLE_EQ(lastFraction, 1.0);

  QFile disc(file);
  ASSERT_TRUE(disc.open(QIODevice::ReadOnly));
  const QByteArray bytes = disc.readAll();
  ASSERT_GE(bytes.size(), 300 * 2048);
  for (int block : {0, 1, 150, 299}) EXPECT_EQ(quint8(bytes[block * 2048 + 7]), quint8(block % 251)) << block;
}

TEST(Burner, FailuresAndCancelAreReportedNotSuccess) {
  QString error;
  {
    PatternProducer producer(200, 50);
    EXPECT_FALSE(Burner::burnTrack({"stdio:" + pseudoDrive("fail"), false}, producer, 200, {}, [] { return false; },
                                   &error));
    EXPECT_EQ(error, "the producer gave up");
    EXPECT_TRUE(producer.cleanedUp);
  }
  {
    // A producer that stops delivering short of the announced size.
    PatternProducer producer(20);
    EXPECT_FALSE(Burner::burnTrack({"stdio:" + pseudoDrive("short"), false}, producer, 200, {}, [] { return false; },
                                   &error));
    EXPECT_FALSE(error.isEmpty());
  }
  {
    PatternProducer producer(100000);
    EXPECT_FALSE(Burner::burnTrack({"stdio:" + pseudoDrive("cancel"), false}, producer, 100000, {},
                                   [&] { return producer.produced > 100; }, &error));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_LT(producer.produced, 100000);
  }
  {
    PatternProducer producer(10);
    EXPECT_FALSE(Burner::burnTrack({"stdio:/proc/no/such/dir/disc", false}, producer, 10, {}, {}, &error));
    EXPECT_FALSE(error.isEmpty());
  }
}

// libburn refuses a scan while a drive is held, and scans and writes for a
// moment after a cancelled burn: a scan asked for during a burn waits for
// the burn's end, then lists the drives without error, and a burn right
// after a cancelled one writes its track.
TEST(Burner, AScanDuringABurnWaitsForItAndABurnAfterACancelWrites) {
  {
    PatternProducer producer(100000);
    QString error;
    EXPECT_FALSE(Burner::burnTrack({"stdio:" + pseudoDrive("cancelled"), false}, producer, 100000, {},
                                   [&] { return producer.produced > 100; }, &error));
  }
  class HeldProducer : public PatternProducer {
   public:
    using PatternProducer::PatternProducer;
    bool prepareTrack(QString* error) override {
      preparing.set_value();
      release.wait_for(test::hangGuard(std::chrono::minutes(1)));  // a hang guard
      return PatternProducer::prepareTrack(error);
    }
    void cleanupTrackAfterBurn() override {
      PatternProducer::cleanupTrackAfterBurn();
      cleanedUpAs = ++*order;
    }
    std::promise<void> preparing;
    std::shared_future<void> release;
    std::atomic<int>* order = nullptr;
    int cleanedUpAs = 0;
  };
  std::atomic<int> order{0};
  std::promise<void> release;
  HeldProducer producer(50);
  producer.release = release.get_future().share();
  producer.order = &order;
  std::future<void> preparing = producer.preparing.get_future();

  const QString file = pseudoDrive("held");
  QString burnError;
  bool burnt = false;
  std::thread burn([&] { burnt = Burner::burnTrack({"stdio:" + file, false}, producer, 50, {}, {}, &burnError); });
  preparing.wait();
  QString scanError = QStringLiteral("not run");
  int scannedAs = 0;
  std::thread scan([&] {
    scanError.clear();
    Burner::scanDrives(&scanError);
    scannedAs = ++order;
  });
  // The scan has asked, and waits behind the burn (a minute: a hang guard).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (Burner::callsWaiting() < 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(Burner::callsWaiting(), 1);
  release.set_value();
  burn.join();
  scan.join();
  EXPECT_TRUE(burnt) << burnError.toStdString();
  EXPECT_GE(QFileInfo(file).size(), 50 * 2048);
  EXPECT_TRUE(scanError.isEmpty()) << scanError.toStdString();
  EXPECT_EQ(producer.cleanedUpAs, 1);
  EXPECT_EQ(scannedAs, 2);
}

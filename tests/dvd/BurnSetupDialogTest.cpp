// The burn set-up: only a drive whose medium suits can be chosen; any other
// shows the owner's prompt and keeps "Burn" unavailable. The drives are
// looked for off the GUI thread.

#include "dvd/BurnSetupDialog.h"
#include "dvd/DVDConstants.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

using namespace tessaly;

TEST(BurnSetupDialog, OnlyWritableDVDsCanBeBurned) {
  BurnSetupDialog dialog;
  dialog.setSuitableMedia([](const BurnDrive& drive, QString* prompt) {
    if (Burner::isWritableDVDProfile(drive.profile)) return true;
    *prompt = dvd::kTextNotWritableDVD;
    return false;
  });
  dialog.setCanSelectTestBurn(true);
  dialog.setDrives({{"/dev/sr0", "ACME", "Writer", 0x08, "CD-ROM", false},
                    {"/dev/sr1", "ACME", "Writer 2", 0x1a, "DVD+RW", true},
                    {"/dev/sr2", "ACME", "Writer 3", 0x10, "DVD-ROM", false}});
  auto* drives = dialog.findChild<QComboBox*>();
  ASSERT_TRUE(drives);
  ASSERT_EQ(drives->count(), 3);

  drives->setCurrentIndex(0);
  EXPECT_FALSE(dialog.burnEnabled());
  EXPECT_EQ(dialog.promptText(), "That's not a writable DVD!");
  drives->setCurrentIndex(2);
  EXPECT_FALSE(dialog.burnEnabled());

  drives->setCurrentIndex(1);
  EXPECT_TRUE(dialog.burnEnabled());
  EXPECT_TRUE(dialog.promptText().isEmpty());
  dialog.findChild<QCheckBox*>()->setChecked(true);
  EXPECT_EQ(dialog.burnSetup().driveAddress, "/dev/sr1");
  EXPECT_TRUE(dialog.burnSetup().testBurn);

  // No drive at all: nothing to choose.
  dialog.setDrives({});
  EXPECT_FALSE(dialog.burnEnabled());
  EXPECT_FALSE(dialog.burnSetup().isValid());
}

// ---- Looking for drives off the GUI thread -----------------------------------------------------

namespace {

// A scanner that blocks until the test lets it answer (or a few seconds
// pass, so a scan run on the GUI thread fails the test rather than hangs),
// counting its runs.
struct HeldScanner {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> runs{0};
  std::atomic<bool> answered{false};
  QList<BurnDrive> drives;

  BurnSetupDialog::DriveScanner scanner() {
    return [this](QString*) {
      ++runs;
      released.wait_for(std::chrono::seconds(5));
      answered = true;
      return drives;
    };
  }
};

const QList<BurnDrive> kTwoDrives = {{"/dev/sr0", "ACME", "Reader", 0x10, "DVD-ROM", false},
                                     {"/dev/sr1", "ACME", "Writer", 0x11, "DVD-R sequential recording", true}};

void acceptWritableDVDs(BurnSetupDialog& dialog) {
  dialog.setSuitableMedia([](const BurnDrive& drive, QString* prompt) {
    if (Burner::isWritableDVDProfile(drive.profile)) return true;
    *prompt = dvd::kTextNotWritableDVD;
    return false;
  });
}

}  // namespace

TEST(BurnSetupDialog, ScanRunsOffTheWindowAndFillsTheList) {
  HeldScanner held;
  held.drives = kTwoDrives;
  BurnSetupDialog dialog;
  acceptWritableDVDs(dialog);
  dialog.setDriveScanner(held.scanner());
  // An earlier list goes while the new scan runs.
  dialog.setDrives({kTwoDrives[1]});
  ASSERT_TRUE(dialog.burnEnabled());

  dialog.refresh();
  EXPECT_FALSE(held.answered) << "refresh() waited for the scan";
  ASSERT_TRUE(test::waitUntil([&] { return held.runs == 1; }));
  EXPECT_TRUE(dialog.isScanning());
  EXPECT_EQ(dialog.promptText(), dvd::kTextLookingForBurners);
  EXPECT_FALSE(dialog.burnEnabled());
  EXPECT_FALSE(dialog.burnSetup().isValid());
  EXPECT_EQ(dialog.findChild<QComboBox*>()->count(), 0);

  // The window keeps handling events meanwhile, and a second refresh does
  // not start a second scan.
  bool timerFired = false;
  QTimer::singleShot(10, [&] { timerFired = true; });
  EXPECT_TRUE(test::waitUntil([&] { return timerFired; }, 2000));
  dialog.refresh();

  held.release.set_value();
  ASSERT_TRUE(test::waitUntil([&] { return !dialog.isScanning(); }));
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
  EXPECT_EQ(held.runs, 1);
  auto* drives = dialog.findChild<QComboBox*>();
  ASSERT_EQ(drives->count(), 2);
  EXPECT_TRUE(drives->isEnabled());
  drives->setCurrentIndex(1);
  EXPECT_TRUE(dialog.burnEnabled());
  EXPECT_EQ(dialog.burnSetup().driveAddress, "/dev/sr1");
  drives->setCurrentIndex(0);
  EXPECT_FALSE(dialog.burnEnabled());
  EXPECT_EQ(dialog.promptText(), "That's not a writable DVD!");

  // Once done, a refresh scans again.
  dialog.setDriveScanner([](QString*) { return QList<BurnDrive>{}; });
  dialog.refresh();
  EXPECT_TRUE(test::waitUntil([&] { return !dialog.isScanning(); }));
  EXPECT_EQ(drives->count(), 0);
}

TEST(BurnSetupDialog, NoDriveFoundSaysSo) {
  struct Case {
    const char* name;
    QString error;
    QString prompt;
  };
  const Case cases[] = {
      {"none there", {}, dvd::kTextNoBurner},
      {"listing failed", "The drives could not be listed.", "The drives could not be listed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BurnSetupDialog dialog;
    acceptWritableDVDs(dialog);
    dialog.setDriveScanner([error = c.error](QString* out) {
      *out = error;
      return QList<BurnDrive>{};
    });
    dialog.refresh();
    ASSERT_TRUE(test::waitUntil([&] { return !dialog.isScanning(); }));
    EXPECT_EQ(dialog.promptText(), c.prompt);
    EXPECT_FALSE(dialog.burnEnabled());
    EXPECT_FALSE(dialog.burnSetup().isValid());
  }
}

TEST(BurnSetupDialog, DrivesArrivingAfterTheDialogWentAreDropped) {
  HeldScanner held;
  held.drives = kTwoDrives;
  auto dialog = std::make_unique<BurnSetupDialog>();
  acceptWritableDVDs(*dialog);
  dialog->setDriveScanner(held.scanner());
  dialog->refresh();
  ASSERT_TRUE(test::waitUntil([&] { return held.runs == 1; }));
  dialog->reject();
  dialog.reset();

  held.release.set_value();
  // The scan's answer has been handed to the GUI thread; running it touches
  // nothing of the dialog.
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(held.runs, 1);
}

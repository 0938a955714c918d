// The burn set-up: only a drive whose medium suits can be chosen; any other
// shows the owner's prompt and keeps "Burn" unavailable. The drives are
// looked for off the GUI thread. A disc image file is offered beside them.

#include "dvd/BurnSetupDialog.h"
#include "dvd/DVDConstants.h"
#include "platform/Dispatch.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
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
  ASSERT_EQ(drives->count(), 4);  // and the disc image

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

  // No drive at all: only the disc image, whose file is not chosen yet.
  dialog.setDrives({});
  EXPECT_TRUE(dialog.imageTargetSelected());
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
      released.wait_for(test::hangGuard(std::chrono::seconds(120)));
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
  EXPECT_TRUE(test::waitUntil([&] { return timerFired; }, test::kHangGuardMs));
  dialog.refresh();

  held.release.set_value();
  ASSERT_TRUE(test::waitUntil([&] { return !dialog.isScanning(); }));
  Dispatch::globalPool().waitForDone();
  QCoreApplication::processEvents();
  EXPECT_EQ(held.runs, 1);
  auto* drives = dialog.findChild<QComboBox*>();
  ASSERT_EQ(drives->count(), 3);  // and the disc image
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
  EXPECT_EQ(drives->count(), 1);
  EXPECT_TRUE(dialog.imageTargetSelected());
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
    // The disc image is still there to choose.
    EXPECT_EQ(dialog.promptText(), c.prompt + "\n" + dvd::kTextDiscImageNote);
    EXPECT_TRUE(dialog.imageTargetSelected());
    EXPECT_TRUE(dialog.burnEnabled());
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
  Dispatch::globalPool().waitForDone();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(held.runs, 1);
}

// ---- The disc image target -------------------------------------------------------------------

TEST(BurnSetupDialog, TheDiscImageIsOfferedBesideTheDrives) {
  BurnSetupDialog dialog;
  acceptWritableDVDs(dialog);
  dialog.setCanSelectTestBurn(true);
  const QString dir = test::freshDir("setup-image");
  int asked = 0;
  QString answer;  // what the save dialog answers
  dialog.setSuggestedImagePath(dir + "/Trip.iso");
  dialog.setImageFileDialogs(
      [&](QWidget*, const QString& suggested) {
        ++asked;
        EXPECT_EQ(suggested, dir + "/Trip.iso");
        return answer;
      },
      [](QWidget*, const QString&) { return false; });

  // Drives first, the image last; a drive's choice is unchanged.
  dialog.setDrives(kTwoDrives);
  auto* drives = dialog.findChild<QComboBox*>();
  ASSERT_EQ(drives->count(), 3);
  EXPECT_FALSE(dialog.imageTargetSelected());
  drives->setCurrentIndex(2);
  EXPECT_TRUE(dialog.imageTargetSelected());
  EXPECT_TRUE(dialog.burnEnabled());
  EXPECT_FALSE(dialog.findChild<QCheckBox*>()->isEnabled());  // an image is written for real

  // Cancelling the save dialog keeps the set-up open with nothing chosen.
  dialog.accept();
  EXPECT_EQ(asked, 1);
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.burnSetup().isValid());

  answer = dir + "/Holiday";
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  const BurnSetup setup = dialog.burnSetup();
  EXPECT_TRUE(setup.isImage());
  EXPECT_TRUE(setup.isValid());
  EXPECT_EQ(setup.imagePath, dir + "/Holiday.iso");
  EXPECT_FALSE(setup.testBurn);

  // No burner at all: the image is chosen, and the dialog says why.
  dialog.setDrives({});
  ASSERT_EQ(drives->count(), 1);
  EXPECT_TRUE(dialog.imageTargetSelected());
  EXPECT_TRUE(dialog.burnEnabled());
  EXPECT_TRUE(dialog.promptText().startsWith(dvd::kTextNoBurner)) << dialog.promptText().toStdString();
}

TEST(BurnSetupDialog, ImageFileNamesAndReplacing) {
  const QString dir = test::freshDir("image-names");
  {
    QFile existing(dir + "/Old.iso");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  }
  struct Case {
    const char* name;
    QStringList answers;    // the save dialog's answers in turn
    QList<bool> replace;    // the replace question's answers in turn
    QString chosen;
    int questions;
  };
  const Case cases[] = {
      {"suffix added", {dir + "/Trip"}, {}, dir + "/Trip.iso", 0},
      {"suffix kept", {dir + "/Trip.ISO"}, {}, dir + "/Trip.ISO", 0},
      {"cancelled", {""}, {}, "", 0},
      {"existing replaced when agreed", {dir + "/Old"}, {true}, dir + "/Old.iso", 1},
      {"declined, then another name", {dir + "/Old.iso", dir + "/New"}, {false}, dir + "/New.iso", 1},
      {"declined, then cancelled", {dir + "/Old.iso", ""}, {false}, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int answered = 0, questions = 0;
    QStringList suggestions;
    const QString chosen = BurnSetupDialog::chooseImagePath(
        nullptr, dir + "/Start.iso",
        [&](QWidget*, const QString& suggested) {
          suggestions << suggested;
          return answered < c.answers.size() ? c.answers[answered++] : QString();
        },
        [&](QWidget*, const QString& path) {
          EXPECT_EQ(path, dir + "/Old.iso");
          return c.replace.value(questions++);
        });
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_EQ(questions, c.questions);
    // After a "no" the save dialog opens again at the declined name.
    if (suggestions.size() > 1) {
      EXPECT_EQ(suggestions[1], dir + "/Old.iso");
    }
  }
  {
    QFile existing(dir + "/Old.iso");
    EXPECT_TRUE(existing.exists());  // asking never touches the file
  }
}

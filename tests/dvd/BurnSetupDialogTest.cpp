// The burn set-up: only a drive whose medium suits can be chosen; any other
// shows the owner's prompt and keeps "Burn" unavailable.

#include "dvd/BurnSetupDialog.h"
#include "dvd/DVDConstants.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>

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

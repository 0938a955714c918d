// Open panels start where the person last picked from, else in the
// desktop's folder for what they open, else at home; never in the
// program's working folder.

#include "app/OpenPanelFolders.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace tessaly {
namespace {

TEST(OpenPanelFolders, LastPickedElseTheStandardFolderElseHome) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  qputenv("HOME", home.path().toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
  ASSERT_TRUE(QDir(home.path()).mkpath("Pictures"));
  ASSERT_TRUE(QDir(home.path()).mkpath("trip/day1"));
  UserDefaults defaults(home.path() + "/defaults.ini");
  const QStringList photos{"jpg", "png"}, songs{"mp3", "wav"};

  // Nothing picked yet: the pictures folder; no music folder: home.
  EXPECT_EQ(openPanelStartFolder("Add Photos", photos, defaults), home.path() + "/Pictures");
  EXPECT_EQ(openPanelStartFolder("Add Background Music", songs, defaults), QDir::homePath());

  // A pick is remembered for that panel only; a cancelled panel changes nothing.
  rememberOpenPanelFolder("Add Photos", {home.path() + "/trip/day1/a.jpg", home.path() + "/b.jpg"}, defaults);
  rememberOpenPanelFolder("Add Photos", {}, defaults);
  EXPECT_EQ(openPanelStartFolder("Add Photos", photos, defaults), home.path() + "/trip/day1");
  EXPECT_EQ(openPanelStartFolder("Add Background Music", songs, defaults), QDir::homePath());

  // A remembered folder that has gone is not offered.
  ASSERT_TRUE(QDir(home.path() + "/trip").removeRecursively());
  EXPECT_EQ(openPanelStartFolder("Add Photos", photos, defaults), home.path() + "/Pictures");
}

}  // namespace
}  // namespace tessaly

#pragma once
// Shared set-up of the project tests: a clean slate for the process-wide
// project, DVD-menu settings and user defaults, and generated media.

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace tessaly::test {

// Before and after each test: no open project, fresh DVD-menu settings, no
// "LastProjectBundlePath", and an empty projects folder.
class ModelFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// The projects folder the model uses ("Tessaly Vizarevodori" in ~/Videos).
QString projectsFolder();

// A sine tone of the given length written by ffmpeg (format from the
// extension), with "key=value" tags. False when ffmpeg failed.
bool makeTone(const QString& path, double seconds, const QStringList& tags = {});

// A small JPEG picture.
bool makePicture(const QString& path, int width = 64, int height = 48);

}  // namespace tessaly::test

// Quitting the application after a clip has played ends the process
// cleanly: the probe (QuitProbe.cpp) runs the whole application in a
// process of its own, and its exit status is the verdict.

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(Quit, PlayingAClipThenQuittingEndsTheProgramCleanly) {
  const QString root = test::freshDir("quit");
  const QString clip = root + "/clip.mp4";
  ASSERT_EQ(QProcess::execute("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                         "testsrc=size=160x120:rate=30", "-t", "4", "-c:v", "mpeg4", clip}),
            0);
  ASSERT_TRUE(QFileInfo(clip).isFile());

  // A first start of its own: fresh home, settings and temporary folder.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* sub : {"home", "config", "data", "tmp"}) QDir().mkpath(root + "/" + sub);
  env.insert("HOME", root + "/home");
  env.insert("XDG_CONFIG_HOME", root + "/config");
  env.insert("XDG_DATA_HOME", root + "/data");
  env.insert("TESSALY_TMPDIR", root + "/tmp");

  QProcess probe;
  probe.setProcessEnvironment(env);
  probe.setProcessChannelMode(QProcess::MergedChannels);
  probe.start(QStringLiteral(TESSALY_QUIT_PROBE), {clip, root});
  ASSERT_TRUE(probe.waitForStarted());
  // The probe gives up by itself if the application never gets that far.
  ASSERT_TRUE(probe.waitForFinished(200000));
  const QString output = QString::fromLocal8Bit(probe.readAll());
  EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << output.toStdString();
  EXPECT_EQ(probe.exitCode(), 0) << output.toStdString();
}

}  // namespace
}  // namespace tessaly

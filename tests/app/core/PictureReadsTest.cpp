// The application decodes no picture of a person's in its own process: the
// whole application (the quit probe's "picture-reads" script) imports photos
// and a clip, plays the show, opens the saved project again with its
// timeline drawn and exports a movie, with an image-format plugin leading
// Qt's plugin path that writes down every picture Qt is asked to decode in
// that process (recorder/PictureReadRecorder.cpp). Each may be only one of
// the application's own resources, or of the system's icon themes and Qt's
// own resources; a person's photos, the project's bundle and anything read
// from memory fail the test. The probe first decodes four pictures of its
// own outside the resources, which the log must name: the recorder sees the
// kinds Qt reads, a JPEG (also read by Qt's own plugin) included.

#include "QuitProbeRun.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(PictureReads, TheApplicationDecodesOnlyItsOwnPictures) {
  const QString root = test::freshDir("picture-reads");
  const QString clip = test::makeProbeClip(root);
  ASSERT_FALSE(clip.isEmpty());
  const QString own = root + "/run";
  const QString log = root + "/reads.log";
  QProcessEnvironment env = test::probeEnvironment(own);
  env.insert("QT_PLUGIN_PATH", QStringLiteral(TESSALY_PICTURE_READ_RECORDER_DIR));
  env.insert("TESSALY_PICTURE_READ_LOG", log);
  // The probe gives up by itself if the application never gets that far.
  const test::ProbeRun run = test::runProbe({clip, own, QStringLiteral("picture-reads")}, env, 300000);
  ASSERT_TRUE(run.finished) << run.output.toStdString();
  ASSERT_EQ(run.exitStatus, QProcess::NormalExit) << run.output.toStdString();
  ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();

  QFile file(log);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromLocal8Bit(file.readAll()).split('\n', Qt::SkipEmptyParts);
  const qsizetype marker = lines.indexOf(QStringLiteral("--- roads ---"));
  ASSERT_GE(marker, 0) << "the probe wrote no marker";
  for (const char* name : {"check.jpg", "check.png", "check", "check.bmp"}) {
    EXPECT_TRUE(lines.mid(0, marker).contains(own + "/" + name)) << "the recorder did not see " << name;
  }

  const QString resources = QDir(test::sourceDir() + "/resources").canonicalPath();
  ASSERT_FALSE(resources.isEmpty());
  QStringList foreign;
  for (const QString& line : lines.mid(marker + 1)) {
    const QString path = line.startsWith(':') ? line : QFileInfo(line).canonicalFilePath();
    const bool allowed = line.startsWith(':') || path.startsWith(resources + "/") || path.startsWith("/usr/share/");
    if (!allowed && !foreign.contains(line)) foreign << line;
  }
  EXPECT_TRUE(foreign.isEmpty()) << "decoded in the application: " << foreign.join(", ").toStdString();
}

}  // namespace
}  // namespace tessaly

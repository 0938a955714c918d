// tools/render_show on a bundle made here: the frames asked for are written
// at the size asked for, and bad arguments are refused.

#include "RenderTestSupport.h"

#include "model/SlideshowProject.h"
#include "TestSupport.h"

#include <QFile>
#include <QProcess>

namespace tessaly {
namespace {

int runTool(const QStringList& args, QString* output = nullptr) {
  QProcess tool;
  // The GL driver's own allocations at exit are not the tool's to answer for.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ASAN_OPTIONS", "detect_leaks=0");
  tool.setProcessEnvironment(env);
  tool.start(qEnvironmentVariable("TESSALY_RENDER_SHOW"), args);
  if (!tool.waitForFinished(tessaly::test::hangGuardMs(600000))) return -1;  // a hang guard: the tool is slow on a crowded machine
  if (output) *output = QString::fromLocal8Bit(tool.readAllStandardError() + tool.readAllStandardOutput());
  return tool.exitCode();
}

TEST(RenderShowToolTest, WritesTheFramesAskedFor) {
  QString error;
  auto project = SlideshowProject::createNewBundleProject("Tool show", &error);
  ASSERT_TRUE(project) << error.toStdString();
  project->themeManger()->setCurrentThemeID(2);
  for (const QColor& color : {QColor(Qt::red), QColor(Qt::green)}) {
    auto slide = std::make_shared<SlideItem>();
    const QString name = QString("qmr_tool_%1.jpg").arg(color.name().mid(1));
    test::solidImage(320, 180, color).save(project->strMacProjectBundleContentsPath() + "/" + name);
    slide->setFileName(name);
    slide->setFSecPhotoDuration(1.0f);
    slide->setFSecTransitionDuration(1.0f);
    project->slideshowArray().push_back(slide);
  }
  ASSERT_TRUE(project->saveProjectToFile(&error)) << error.toStdString();

  const QString out = test::freshDir("frames");
  QString log;
  ASSERT_EQ(runTool({project->strMacProjectBundleFullPath(), "70", "75", out, "--size", "160x90"}, &log), 0)
      << log.toStdString();
  for (int n = 70; n <= 75; ++n) {
    const QImage frame(QString("%1/frame_%2.png").arg(out).arg(n, 5, 10, QChar('0')));
    ASSERT_FALSE(frame.isNull()) << n;
    EXPECT_EQ(frame.size(), QSize(160, 90));
    EXPECT_TRUE(test::pixelIs(frame, 80, 45, Qt::green, 16)) << n;  // the second slide's photo
  }
  EXPECT_FALSE(QFile::exists(out + "/frame_00069.png"));

  // Past the end of the two-slide show (90 frames): says so, writes up to it.
  ASSERT_EQ(runTool({project->strMacProjectBundleFullPath(), "88", "95", out, "--size", "160x90"}, &log), 0);
  EXPECT_TRUE(log.contains("ends at frame 90")) << log.toStdString();
  EXPECT_TRUE(QFile::exists(out + "/frame_00089.png"));
  EXPECT_FALSE(QFile::exists(out + "/frame_00090.png"));
}

TEST(RenderShowToolTest, RefusesBadArguments) {
  const QString out = test::freshDir("refused");
  EXPECT_EQ(runTool({"/nowhere.TessalyProject", "0", "1", out}), 1);
  EXPECT_EQ(runTool({"/nowhere.TessalyProject", "5", "1", out}), 2);
  EXPECT_EQ(runTool({"/nowhere.TessalyProject", "0", "1", out, "--size", "big"}), 2);
  EXPECT_EQ(runTool({"/nowhere.TessalyProject", "0", "1"}), 2);
}

}  // namespace
}  // namespace tessaly

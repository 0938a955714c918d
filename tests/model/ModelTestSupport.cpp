#include "ModelTestSupport.h"

#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowProjectManager.h"
#include "platform/Task.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QImage>

namespace tessaly::test {

namespace {
void reset() {
  SlideshowProject::retainProject(nullptr);
  UserDefaults::standard().removeObjectForKey(model::kDefaultsLastProjectBundlePath);
  UserDefaults::standard().removeObjectForKey(model::kDefaultsOutputVideoPath);
  UserDefaults::standard().removeObjectForKey(model::kDefaultsOutputVideoFormat);
  SlideshowProjectManager::creatNewDefaultSlideshowProjectManager();
  QDir(projectsFolder()).removeRecursively();
}
}  // namespace

void ModelFixture::SetUp() { reset(); }
void ModelFixture::TearDown() { reset(); }

QString projectsFolder() { return SlideshowProject::appDocFullPath(); }

bool makeTone(const QString& path, double seconds, const QStringList& tags) {
  QStringList args{"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
                   "-i", QString("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds)};
  for (const QString& tag : tags) args << "-metadata" << tag;
  args << path;
  return Task::run("ffmpeg", args, 600000).ok();
}

bool makePicture(const QString& path, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  return image.save(path, "JPEG");
}

}  // namespace tessaly::test

#include "BenchShow.h"

#include "encode/RGBConverterObject.h"
#include "model/ModelConstants.h"
#include "model/MusicItem.h"
#include "platform/Task.h"
#include "platform/gl/GLContext.h"

#include <QCoreApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>

#include <atomic>
#include <thread>

namespace tessaly::bench {

namespace {

// A photo-like picture: a gradient sky, shapes of many sizes and fine
// detail, so the encoder has real work.
QImage generatedPhoto(int index) {
  QRandomGenerator rng(quint32(1000 + index));
  QImage picture(1280, 853, QImage::Format_RGB32);
  QPainter p(&picture);
  QLinearGradient sky(0, 0, 0, 853);
  sky.setColorAt(0, QColor::fromHsv(int(rng.bounded(360)), 120, 230));
  sky.setColorAt(1, QColor::fromHsv(int(rng.bounded(360)), 200, 90));
  p.fillRect(picture.rect(), sky);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 60; ++i) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromHsv(int(rng.bounded(360)), int(rng.bounded(256)), int(rng.bounded(256)), 180));
    const int r = 10 + int(rng.bounded(200));
    p.drawEllipse(QPoint(int(rng.bounded(1280)), int(rng.bounded(853))), r, r * 2 / 3);
  }
  // Fine texture over the lower half, like grass or gravel.
  for (int y = 426; y < 853; y += 3) {
    for (int x = 0; x < 1280; x += 3) {
      const int v = int(rng.bounded(90));
      p.fillRect(x, y, 2, 2, QColor(40 + v, 70 + v, 30 + v / 2, 140));
    }
  }
  p.end();
  return picture;
}

}  // namespace

SlideshowProjectPtr makeGeneratedShow(int photos, QString* error) {
  auto project = SlideshowProject::createNewBundleProject("Export Bench", error);
  if (!project) return nullptr;
  SlideshowProject::retainProject(project);
  const QString contents = project->strMacProjectBundleContentsPath();
  project->musicArray().clear();
  for (int i = 0; i < photos; ++i) {
    const QString name = QString("qmr_%1.jpg").arg(i);
    if (!generatedPhoto(i).save(contents + "/" + name, "JPG", 92)) {
      *error = "cannot write " + name;
      return nullptr;
    }
    auto slide = std::make_shared<SlideItem>();
    slide->setFileName(name);
    slide->setFSecPhotoDuration(4.0f);
    slide->setFSecTransitionDuration(2.0f);
    slide->setPanStartPoint({0.08 * ((i % 3) - 1), 0.05 * ((i % 2) ? 1 : -1)});
    slide->setPanEndPoint({0.0, 0.0});
    slide->setZoomStart(i % 2 ? 1.25 : 1.0);
    slide->setZoomEnd(i % 2 ? 1.0 : 1.25);
    project->slideshowArray().append(slide);
  }
  // A song as long as the show, with some movement in it.
  const double seconds = project->slideshowTotalDuration();
  const auto r = Task::run(Task::findExecutable("ffmpeg"),
                           {"-v", "error", "-y", "-f", "lavfi", "-i",
                            QString("sine=frequency=330:beep_factor=3:duration=%1").arg(seconds), "-ac", "2",
                            contents + "/bench_song.m4a"},
                           120000);
  if (!r.ok()) {
    *error = "cannot make the song: " + QString::fromLocal8Bit(r.standardError);
    return nullptr;
  }
  auto song = std::make_shared<MusicItem>();
  song->addEntriesFromDictionary({{model::kMusicFilePath, contents + "/bench_song.m4a"},
                                  {model::kMusicPureFileName, "bench_song.m4a"},
                                  {model::kMusicTitle, "Bench song"},
                                  {model::kMusicDuration, seconds}});
  project->musicArray().append(song);
  return project;
}

SlideshowProjectPtr openBundle(const QString& path, QString* error) {
  auto project = SlideshowProject::loadBundleProject(path, error);
  if (project) SlideshowProject::retainProject(project);
  return project;
}

bool renderFrames(ExportFrameSource& director, GLContext* mainContext, const SlideshowProjectPtr& project, QSize size,
                  quint64 from, int count, std::vector<std::vector<unsigned char>>* frames) {
  std::atomic<bool> done{false};
  bool ok = false;
  std::thread worker([&] {
    auto context = GLContext::create(mainContext);
    if (context && context->makeCurrent()) {
      auto converter = std::make_shared<RGBConverterObject>(size.width(), size.height());
      converter->setContext(context.get());
      converter->switchOffScreenFBO();
      director.setSlideshowArray(project->slideshowArray());
      director.setRgbConverterObject(converter);
      director.setNCurrentFrame(from);
      for (int k = 0; k < count; ++k) {
        converter->switchOffScreenFBO();
        if (!director.playOneFrame()) break;
        std::vector<unsigned char> frame(std::size_t(size.width()) * size.height() * 4);
        converter->convert(frame.data());
        frames->push_back(std::move(frame));
      }
      context->makeCurrent();
      director.setRgbConverterObject(nullptr);
      converter.reset();
      context->doneCurrent();
      ok = true;
    }
    done = true;
  });
  // The context's surface is made on this (the GUI) thread.
  QTimer tick;
  tick.start(20);
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  worker.join();
  return ok;
}

}  // namespace tessaly::bench

#include "BenchShow.h"

#include "encode/FrameConverterObject.h"
#include "encode/RGBConverterObject.h"
#include "model/ModelConstants.h"
#include "model/MusicItem.h"
#include "platform/Task.h"
#include "platform/gl/GLContext.h"
#include "render/FrameBufferObject.h"
#include "render/RenderGlobals.h"
#include "render/RenderHooks.h"
#include "render/SlideshowImageObject.h"
#include "render/StageBackground.h"
#include "render/TransitionFrameBuffers.h"
#include "render/transitions/SlideshowTransition.h"
#include "render/transitions/TransitionManager.h"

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
  installSlidePictureHooks();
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
  installSlidePictureHooks();
  auto project = SlideshowProject::loadBundleProject(path, error);
  if (project) SlideshowProject::retainProject(project);
  return project;
}

struct BenchDirector::Gl {
  StageBackground background;
  TransitionManager manager;
  TransitionFrameBuffers targets;
  SlideshowImageObject current;
  SlideshowImageObject next;
  int currentIndex = -1;
  int transitionIndex = -1;
  SlideshowTransition* transition = nullptr;
};

BenchDirector::BenchDirector() = default;
BenchDirector::~BenchDirector() = default;

void BenchDirector::setSlideshowArray(const QList<SlideItemPtr>& slides) {
  slides_ = slides;
  const auto project = SlideshowProject::currentProject();
  fadeIn_ = project ? project->nFrameSlideshowFadeIn() : 0;
  total_ = project ? project->totalFrameCountFromArray(slides_) : 0;
  starts_.clear();
  quint64 at = 0;
  for (int i = 0; i < slides_.size(); ++i) {
    starts_.push_back(at);
    at += slides_[i]->nPhotoDuration() + (i + 1 < slides_.size() ? slides_[i]->nTransitionDuration() : 0);
  }
}

void BenchDirector::setRgbConverterObject(std::shared_ptr<FrameConverterObject> converter) {
  converter_ = std::move(converter);
  if (!converter_) {
    // The render thread gives the converter back with its context current:
    // the GL objects of this play go with it.
    gl_.reset();
    for (const auto& slide : slides_) slide->releaseTextureObj();
  }
}

quint64 BenchDirector::nTotalFrames() { return total_; }

void BenchDirector::prepare(int index) {
  if (gl_->currentIndex == index) return;
  const int n = int(slides_.size());
  if (index > 0) slides_[index - 1]->releaseTextureObj();
  for (int i = index; i <= std::min(index + 1, n - 1); ++i) {
    if (!slides_[i]->textureObj()) slides_[i]->loadTextureobj();
    SlideshowImageObject& object = i == index ? gl_->current : gl_->next;
    const quint64 before = i > 0 ? slides_[i - 1]->nTransitionDuration() : 0;
    const quint64 after = i + 1 < n ? slides_[i]->nTransitionDuration() : 0;
    object.setBackgrondRender(&gl_->background);
    object.setSlideItemData(slides_[i]);
    object.setNTotalFrames(before + slides_[i]->nPhotoDuration() + after);
  }
  gl_->currentIndex = index;
}

void BenchDirector::drawFrame(quint64 frame) {
  const int n = int(slides_.size());
  const quint64 f = frame < fadeIn_ ? 0 : frame - fadeIn_;
  int i = 0;
  while (i + 1 < n && starts_[std::size_t(i) + 1] <= f) ++i;
  prepare(i);
  const quint64 photo = slides_[i]->nPhotoDuration();
  const quint64 trans = i + 1 < n ? slides_[i]->nTransitionDuration() : 0;
  const quint64 before = i > 0 ? slides_[i - 1]->nTransitionDuration() : 0;
  const quint64 off = std::min(f - starts_[std::size_t(i)], photo + trans - 1);
  const int w = converter_->fboOffScreen()->texWidth();
  const int h = converter_->fboOffScreen()->texHeight();
  auto bind = [this] { converter_->switchOffScreenFBO(); };
  if (off < photo || trans == 0) {
    bind();
    g_screenRatio = float(w) / float(h);
    gl_->current.playSlideshow(before + off, 0, true, true);
    return;
  }
  const quint64 position = off - photo;
  if (gl_->transitionIndex != i) {
    gl_->transition = gl_->manager.transitionAt(i % TransitionManager::kSlotCount);
    gl_->transition->setNFrameRate(30);
    gl_->transition->setNTotalTransitionFrame(int(trans));
    gl_->transition->initTransition();
    gl_->transitionIndex = i;
  }
  gl_->targets.drawTransitionFrame(*gl_->transition, gl_->current, before + off, gl_->next, position,
                                   &gl_->background, TransitionFrameBuffers::Output{w, h, bind});
}

bool BenchDirector::playOneFrame() {
  if (current_ >= total_ || slides_.isEmpty() || !converter_) return false;
  if (!gl_) {
    gl_ = std::make_unique<Gl>();
    gl_->background.setTheme({{model::kThemeBackgroundID, StageBackground::kClouds}});
  }
  drawFrame(current_);
  ++current_;
  return true;
}

bool renderFrames(BenchDirector& director, GLContext* mainContext, const SlideshowProjectPtr& project, QSize size,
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

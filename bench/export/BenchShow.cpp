/*
 * Builds the generated shows the export benchmarks draw, opens saved bundles, and draws a
 * project's frames off the GUI thread. Every drawing path creates a context sharing the caller's
 * main context on a worker thread, renders into an RGBConverterObject of the requested size, and
 * tears it down in that context. Meanwhile the GUI thread pumps events, because context surfaces
 * are made there. drawFrames hands each frame to a sink, renderFrames keeps copies, and
 * timeDrawing measures wall and CPU time per frame, grouped by what was on screen.
 */
#include "BenchShow.h"

#include "encode/DirectorFrameSource.h"
#include "encode/RGBConverterObject.h"
#include "model/ModelConstants.h"
#include "model/MusicItem.h"
#include "model/VideoSlideItem.h"
#include "platform/Task.h"
#include "platform/image/PhotoImportImages.h"
#include "platform/gl/GLContext.h"
#include "render/FrameReadback.h"
#include "render/SlideshowDirector.h"
#include "render/transitions/SlideshowTransition.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sys/resource.h>
#include <typeinfo>
#include <thread>

namespace tessaly::bench {

// The generator is seeded with 1000 + index, so a given index yields the same picture on every run
// and in every process.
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
    // Radii run from 10 to 209 pixels, and each ellipse is two thirds as tall as it is wide.
    const int r = 10 + int(rng.bounded(200));
    p.drawEllipse(QPoint(int(rng.bounded(1280)), int(rng.bounded(853))), r, r * 2 / 3);
  }
  // Fine texture over the lower half, like grass or gravel.
  for (int y = 426; y < 853; y += 3) {
    // A 3-pixel grid of 2x2 squares leaves 1-pixel gaps, and the 140 alpha lets the sky and
    // ellipses show through.
    for (int x = 0; x < 1280; x += 3) {
      const int v = int(rng.bounded(90));
      p.fillRect(x, y, 2, 2, QColor(40 + v, 70 + v, 30 + v / 2, 140));
    }
  }
  // Ending the painter before returning completes all painting on the image.
  p.end();
  return picture;
}

// Returns null with *error set on any failure; on success the project holds the photos, an
// optional clip in the middle, and a song covering the whole show.
SlideshowProjectPtr makeGeneratedShow(int photos, bool backgrounds, QString* error, int clipSeconds) {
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
    if (backgrounds) {
      // The slide picture and blurred background import makes.
      const QString background = QString("qmr_bk_%1.jpg").arg(i);
      // The source file is also the destination, so the slide picture (at most 1280 a side)
      // replaces the generated photo in place.
      if (!PhotoImportImages::writeSlidePictureAndBackground(contents + "/" + name, contents + "/" + name,
                                                             contents + "/" + background, 1280, error))
        return nullptr;
      slide->setBackgroudImageFileName(background);
    }
    slide->setFileName(name);
    slide->setFSecPhotoDuration(4.0f);
    slide->setFSecTransitionDuration(2.0f);
    // x cycles -0.08, 0, 0.08 with i % 3 and y alternates with parity: for i = 4, i % 3 = 1 gives
    // x 0.0 and the even index gives y -0.05.
    slide->setPanStartPoint({0.08 * ((i % 3) - 1), 0.05 * ((i % 2) ? 1 : -1)});
    slide->setPanEndPoint({0.0, 0.0});
    // Odd slides zoom out from 1.25 to 1.0 and even slides zoom in, so neighbours move in opposite
    // directions.
    slide->setZoomStart(i % 2 ? 1.25 : 1.0);
    slide->setZoomEnd(i % 2 ? 1.0 : 1.25);
    project->slideshowArray().append(slide);
  }
  if (clipSeconds > 0) {
    // Moving test pictures and a tone, as a camera's clip would hold them.
    const QString clip = contents + "/bench_clip.mp4";
    const auto made = Task::run(
        Task::findExecutable("ffmpeg"),
        {"-v", "error", "-y", "-f", "lavfi", "-i", QString("testsrc2=size=1920x1080:rate=30:duration=%1").arg(clipSeconds),
         "-f", "lavfi", "-i", QString("sine=frequency=440:duration=%1").arg(clipSeconds), "-c:v", "libx264", "-preset",
         "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", clip},
        300000);
    if (!made.ok()) {
      *error = "cannot make the clip: " + QString::fromLocal8Bit(made.standardError);
      return nullptr;
    }
    auto slide = VideoSlideItem::makeWithClip(clip, error);
    if (!slide) return nullptr;
    // Integer division places the clip mid-show: with 4 photos it goes at index 2, between the
    // second and third photo.
    project->slideshowArray().insert(photos / 2, slide);
  }
  // A song as long as the show, with some movement in it.
  const double seconds = project->slideshowTotalDuration();
  // The duration is read after the clip is inserted, so the song also covers the clip.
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

// Draws count frames starting at frame from. It returns false if no context could be made or the
// sink refused a frame. If the director runs out of frames early it stops but still returns true.
// The sink receives the same reused buffer each time, so it must copy anything it keeps.
bool drawFrames(ExportFrameSource& director, GLContext* mainContext, const SlideshowProjectPtr& project, QSize size,
                quint64 from, quint64 count, const FrameSink& sink) {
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
      // The buffer holds 4 bytes per pixel; at 1920 x 1080 that is 8294400 bytes.
      std::vector<unsigned char> frame(std::size_t(size.width()) * size.height() * 4);
      ok = true;
      for (quint64 k = 0; k < count; ++k) {
        converter->switchOffScreenFBO(FrameBufferObject::Depth::Without);
        if (!director.playOneFrame()) break;
        converter->convert(frame.data());
        if (!sink(frame)) {
          ok = false;
          break;
        }
      }
      // The context is made current again so the converter's GL objects are released in the
      // context that created them.
      context->makeCurrent();
      director.setRgbConverterObject(nullptr);
      converter.reset();
      context->doneCurrent();
    }
    // This is set even when no context could be made, so the GUI loop below always ends.
    done = true;
  });
  // The context's surface is made on this (the GUI) thread.
  QTimer tick;
  // The 20 ms ticks wake processEvents so it rechecks done; without them, WaitForMoreEvents could
  // block indefinitely after the worker has finished.
  tick.start(20);
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  worker.join();
  return ok;
}

bool renderFrames(ExportFrameSource& director, GLContext* mainContext, const SlideshowProjectPtr& project, QSize size,
                  quint64 from, int count, std::vector<std::vector<unsigned char>>* frames) {
  // A negative count is clamped to zero frames; each frame is copied into *frames in order.
  return drawFrames(director, mainContext, project, size, from, quint64(std::max(count, 0)),
                    [frames](const std::vector<unsigned char>& frame) {
                      frames->push_back(frame);
                      return true;
                    });
}

namespace {

// User plus system time of the whole process, across all threads, in milliseconds.
double processCpuMs() {
  rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// 64-bit FNV-1a using its standard offset basis and prime; equal frames give equal hashes, so runs
// can be compared frame by frame.
std::uint64_t fnv1a(const std::vector<unsigned char>& bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// Runs `work` on a thread of its own while this (the GUI) thread serves the
// event loop, where contexts' surfaces are made.
void runBesideEventLoop(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  QTimer tick;
  tick.start(20);
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  worker.join();
}

}  // namespace

// Returns false if the hash file cannot be opened or no context could be made. When director is
// not a DirectorFrameSource the cast is null, and transition frames are then counted only as
// "transition".
bool timeDrawing(ExportFrameSource& director, GLContext* mainContext, const SlideshowProjectPtr& project, QSize size,
                 const QString& hashes, int dumpEvery, const QString& dumpDir, DrawTimes* times) {
  auto* source = dynamic_cast<DirectorFrameSource*>(&director);
  std::FILE* hashFile = hashes.isEmpty() ? nullptr : std::fopen(qPrintable(hashes), "w");
  if (!hashes.isEmpty() && !hashFile) return false;
  bool ok = false;
  runBesideEventLoop([&] {
    auto context = GLContext::create(mainContext);
    if (!context || !context->makeCurrent()) return;
    auto converter = std::make_shared<RGBConverterObject>(size.width(), size.height());
    converter->setContext(context.get());
    converter->switchOffScreenFBO();
    const QList<SlideItemPtr> slides = project->slideshowArray();
    director.setSlideshowArray(slides);
    director.setRgbConverterObject(converter);
    director.setNCurrentFrame(0);
    // The total is read only after the slide array is set, because it depends on the slides.
    const quint64 total = director.nTotalFrames();
    std::vector<unsigned char> frame(std::size_t(size.width()) * size.height() * 4);
    QElapsedTimer wall;
    for (quint64 n = 0; n < total; ++n) {
      const double cpuStart = processCpuMs();
      wall.start();
      converter->switchOffScreenFBO(FrameBufferObject::Depth::Without);
      if (!director.playOneFrame()) break;
      // Read back as the export does: blue, green, red, alpha, the order the
      // target stores (a plain copy, no swizzle on this thread).
      readTargetBGRA(size.width(), size.height(), frame.data());
      const double wallMs = double(wall.nsecsElapsed()) / 1e6;
      // Because this is process-wide CPU time, it can exceed the wall time when other threads work
      // during the frame.
      const double cpuMs = processCpuMs() - cpuStart;
      const SlideshowPosition pos = SlideshowDirector::CS_GetSlideIndexFromCurrentFrame(n, slides);
      std::string kind = pos.bInFadeIn ? "fade-in" : pos.bInPhoto ? "photo" : "transition";
      if (kind == "transition" && source) {
        if (SlideshowTransition* t = source->director()->slideTransitionObj()) {
          // The transition's runtime type name is whatever the compiler's typeid produces, so
          // labels can differ between toolchains.
          kind = typeid(*t).name();
          kind += t->bNeedFBO() ? " (frame buffers)" : " (self-drawing)";
        }
      }
      // Each frame is added both to its own kind and to the overall total.
      for (DrawTimes::Kind* k : {&times->kinds[kind], &times->total}) {
        ++k->frames;
        k->cpuMs += cpuMs;
        k->wallMs += wallMs;
      }
      if (hashFile) std::fprintf(hashFile, "%llu %016llx\n", static_cast<unsigned long long>(n),
                                 static_cast<unsigned long long>(fnv1a(frame)));
      // A dumpEvery of zero disables dumps; otherwise frame 0 and every dumpEvery-th frame after
      // it are written.
      if (dumpEvery > 0 && n % quint64(dumpEvery) == 0) {
        QFile out(QString("%1/frame_%2.bgra").arg(dumpDir).arg(n));
        if (out.open(QIODevice::WriteOnly)) out.write(reinterpret_cast<const char*>(frame.data()), qint64(frame.size()));
      }
    }
    context->makeCurrent();
    director.setRgbConverterObject(nullptr);
    converter.reset();
    context->doneCurrent();
    // This is set even when the director stopped before the last frame.
    ok = true;
  });
  if (hashFile) std::fclose(hashFile);
  return ok;
}

}  // namespace tessaly::bench

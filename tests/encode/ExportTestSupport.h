#pragma once
// Shared by the export tests: a main window controller stand-in, a director
// stand-in that paints each slide in one solid colour, a small project, and
// ffprobe/ffmpeg helpers for checking the movies.

#include "encode/ExportServices.h"
#include "model/SlideshowProject.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace tessaly::test {

// Paints frame f of the show in the colour of slide f / framesPerSlide (the
// last slide keeps the rest), with a small white square at the picture's
// top-left corner. Draws into whatever target is bound (the converter's
// offscreen frame buffer, bound by the render thread).
class SolidColourDirector : public ExportFrameSource {
 public:
  SolidColourDirector(std::vector<QColor> colours, quint64 totalFrames)
      : colours_(std::move(colours)), total_(totalFrames) {}

  void setSlideshowArray(const QList<SlideItemPtr>& slides) override { slideCount_ = slides.size(); }
  void setRgbConverterObject(std::shared_ptr<FrameConverterObject> converter) override;
  void setNCurrentFrame(quint64 frame) override { current_ = frame; }
  quint64 nTotalFrames() override { return total_; }
  bool playOneFrame() override;
  void finishDrawing() override {
    if (onFinishDrawing) onFinishDrawing();
  }
  // Run by finishDrawing() on the render thread (a test holds the thread there).
  std::function<void()> onFinishDrawing;

  QColor colourOfFrame(quint64 frame) const;
  int slideCount() const { return slideCount_; }
  bool converterInstalled() const { return installed_; }
  // Milliseconds each frame takes, to let a test act part-way.
  void setFrameDelayMs(int ms) { delayMs_ = ms; }
  // From frame `frame` on, drawingFailure() answers `desc` (a clip whose
  // reading stopped part-way). Set before the export starts.
  void failFromFrame(quint64 frame, const QString& desc) {
    failFrom_ = frame;
    failure_ = desc;
  }
  QString drawingFailure() override { return current_ >= failFrom_ ? failure_ : QString(); }

 private:
  std::vector<QColor> colours_;
  quint64 total_;
  quint64 current_ = 0;
  int slideCount_ = 0;
  std::atomic<bool> installed_{false};
  std::shared_ptr<FrameConverterObject> converter_;
  int delayMs_ = 0;
  quint64 failFrom_ = ~quint64(0);
  QString failure_;
};

class TestHost : public ExportHost {
 public:
  std::shared_ptr<ExportFrameSource> director() override { return director_; }
  GLContext* mainContext() override { return nullptr; }
  QList<SlideItemPtr> slideshowArray() override;
  void updateCompressProcess(float fraction) override;
  void updateCompressInfo(const QString& text) override;
  void movieEncoderDidFail(const QVariantMap& result) override;

  std::shared_ptr<ExportFrameSource> director_;
  std::mutex mutex;
  float lastProgress = -1.0f;
  QString lastInfo;
  int progressReports = 0;
  QVariantMap failure;
  int failures = 0;
};

// A project without a bundle, open until replaced: `slides` photos of
// `photo` s with `transition` s transitions, no songs.
SlideshowProjectPtr openSmallProject(int slides, float photo, float transition);

// ffprobe's JSON for a file: streams, format with its tags, and the video
// frames (key_frame, pts_time). Empty on failure.
QJsonObject probeMovie(const QString& path, bool withFrames = true);
// The RGB colour at the centre of every video frame, decoded by ffmpeg.
std::vector<QColor> centreColours(const QString& path);
// Whether two colours are within `tolerance` per channel.
bool near(const QColor& a, const QColor& b, int tolerance = 24);

// A 3-slide show of solid red, green and blue exported at 640 x 360 into a
// fresh folder: the fixture the movie routes' tests share. It counts
// "NOTIFY_ENCODE_MOVIE_FINISHED" and releases the project at the end.
class SolidShowExportTest : public ::testing::Test {
 protected:
  static inline const QColor kRed{220, 30, 30}, kGreen{30, 200, 40}, kBlue{30, 40, 210};

  // Opens the show with `photo` s photos and `transition` s transitions.
  void setUpShow(float photo, float transition);
  void TearDown() override;

  SlideshowProjectPtr project;
  quint64 total = 0;
  std::shared_ptr<SolidColourDirector> director;
  std::shared_ptr<TestHost> host;
  ObserverGuard finishedGuard;
  int finished = 0;
  QString output;
};

}  // namespace tessaly::test

#include "ExportTestSupport.h"

#include "../platform/gl/GLDriverPin.h"
#include "TestSupport.h"

#include "encode/EncodeConstants.h"
#include "encode/FrameConverterObject.h"
#include "platform/Task.h"
#include "render/FrameBufferObject.h"
#include "render/GLHeaders.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace tessaly::test {

void SolidColourDirector::setRgbConverterObject(std::shared_ptr<FrameConverterObject> converter) {
  converter_ = std::move(converter);
  // converterInstalled() reads this flag; it turns false again once the render thread hands back
  // nullptr.
  installed_ = converter_ != nullptr;
}

QColor SolidColourDirector::colourOfFrame(quint64 frame) const {
  // Slides share the frames evenly, and any remainder goes to the last colour. With total 47 and 3
  // colours, perSlide is 15, so frame 46 gives 46 / 15 = 3, which is clamped to index 2.
  const quint64 perSlide = std::max<quint64>(1, total_ / colours_.size());
  return colours_[std::min<std::size_t>(frame / perSlide, colours_.size() - 1)];
}

bool SolidColourDirector::playOneFrame() {
  // Returning false here is what ends the render thread's loop once the announced frame count has
  // been drawn.
  if (current_ >= total_) return false;
  // Binds the converter's offscreen target before drawing, so the clear lands in the frame that
  // gets read back.
  if (converter_) converter_->switchOffScreenFBO();
  const QColor c = colourOfFrame(current_);
  // A scissor left on from the previous frame's corner square would otherwise limit this full
  // clear to 2 x 2 pixels.
  glDisable(GL_SCISSOR_TEST);
  glClearColor(float(c.redF()), float(c.greenF()), float(c.blueF()), 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // The top-left corner in GL's bottom-up rows is the target's last rows.
  if (converter_ && converter_->fboOffScreen()) {
    const int h = converter_->fboOffScreen()->texHeight();
    glEnable(GL_SCISSOR_TEST);
    // At a height of 360 this covers rows 358 and 359, which are the picture's top two rows.
    glScissor(0, h - 2, 2, 2);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  }
  // The delay comes after drawing, so a test can act while the frame is still in flight.
  if (delayMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
  ++current_;
  return true;
}

QList<SlideItemPtr> TestHost::slideshowArray() {
  const auto project = SlideshowProject::currentProject();
  // With no open project, the render thread gets an empty show.
  return project ? project->slideshowArray() : QList<SlideItemPtr>{};
}

void TestHost::updateCompressProcess(float fraction) {
  std::lock_guard lock(mutex);
  lastProgress = fraction;
  ++progressReports;
}

void TestHost::updateCompressInfo(const QString& text) {
  std::lock_guard lock(mutex);
  lastInfo = text;
}

void TestHost::movieEncoderDidFail(const QVariantMap& result) {
  std::lock_guard lock(mutex);
  failure = result;
  ++failures;
}

SlideshowProjectPtr openSmallProject(int slides, float photo, float transition) {
  auto project = std::make_shared<SlideshowProject>();
  for (int i = 0; i < slides; ++i) {
    auto slide = std::make_shared<SlideItem>();
    slide->setFSecPhotoDuration(photo);
    slide->setFSecTransitionDuration(transition);
    project->slideshowArray().append(slide);
  }
  // The show has no songs.
  project->musicArray().clear();
  SlideshowProject::retainProject(project);
  return project;
}

QJsonObject probeMovie(const QString& path, bool withFrames) {
  QStringList args{"-v", "error", "-show_streams", "-show_format", "-of", "json"};
  // Selecting v:0 limits this run's streams to video, so the audio stream is read by a second run
  // below.
  if (withFrames) args << "-select_streams" << "v:0" << "-show_entries"
                       << "stream=codec_type,codec_name,width,height,r_frame_rate,avg_frame_rate,sample_rate,"
                          "channels,profile,pix_fmt:format=format_name:format_tags=major_brand:"
                          "frame=key_frame,pts_time";
  args << path;
  const auto r = Task::run(Task::findExecutable("ffprobe"), args, 600000);
  // Output that is not JSON yields an empty object.
  QJsonObject all = QJsonDocument::fromJson(r.standardOutput).object();
  if (withFrames) {
    // The audio stream comes from a second look without the selection.
    const auto a = Task::run(Task::findExecutable("ffprobe"),
                             {"-v", "error", "-show_streams", "-select_streams", "a:0", "-of", "json", path}, 600000);
    all.insert("audio", QJsonDocument::fromJson(a.standardOutput).object().value("streams"));
  }
  return all;
}

std::vector<QColor> centreColours(const QString& path) {
  const auto r = Task::run(Task::findExecutable("ffmpeg"),
                           {"-v", "error", "-i", path, "-fps_mode", "passthrough", "-vf", "scale=16:8", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
                           600000);
  std::vector<QColor> out;
  const QByteArray& raw = r.standardOutput;
  constexpr int kFrame = 16 * 8 * 3;
  for (int f = 0; f + kFrame <= raw.size(); f += kFrame) {
    // Picks the pixel at row 4, column 8: (4 * 16 + 8) * 3 = 216 bytes into each 384-byte frame. A
    // trailing partial frame is ignored.
    const auto* p = reinterpret_cast<const unsigned char*>(raw.constData() + f + (4 * 16 + 8) * 3);
    out.emplace_back(p[0], p[1], p[2]);
  }
  return out;
}

bool near(const QColor& a, const QColor& b, int tolerance) {
  // The tolerance is inclusive on every channel.
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

void SolidShowExportTest::setUpShow(float photo, float transition) {
  project = openSmallProject(3, photo, transition);
  SlideshowProject::setSizeVideoOutput(QSizeF(640, 360));
  // The frame count comes from the project, so the director draws exactly as many frames as the
  // export expects.
  total = project->totalFrameCount();
  director = std::make_shared<SolidColourDirector>(std::vector<QColor>{kRed, kGreen, kBlue}, total);
  host = std::make_shared<TestHost>();
  host->director_ = director;
  finishedGuard = ObserverGuard(NotificationCenter::defaultCenter(),
                                NotificationCenter::defaultCenter().addObserver(
                                    encode::kNotifyEncodeMovieFinished, [this](const Notification&) { ++finished; }));
  output = freshDir(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/video_640x360.mp4";
}

void SolidShowExportTest::TearDown() {
  pinGLDriver();
  // Clears the cancel flag that a cancelling test set, so the next test's export is not cancelled.
  project->setBExportProgressCancelButtonClicked(false);
  SlideshowProject::retainProject(nullptr);
}

}  // namespace tessaly::test

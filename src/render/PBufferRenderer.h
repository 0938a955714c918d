#pragma once
// Renders a composition slide's picture at a given time into a frame
// buffer's texture, in a context of its own that shares objects with the
// caller's. Compositions of the original platform cannot be read on Linux:
// QCRenderer here is a stand-in that loads the file, publishes the inputs
// the application's compositions take ("MoviePath", "Looping",
// "percentDone"), keeps what they are set to, and renders a transparent
// picture, so such a slide draws nothing of its own.
//
// Threads: made on any thread with a QGuiApplication (the own context is made
// through GLContext); updateTextureForTime() runs on the drawing thread and
// leaves that thread's context, bound frame buffer and viewport as it found
// them, so a show frame being drawn (on screen or into an export's offscreen
// target) goes on undisturbed.

#include "model/QuartzSlideItem.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <mutex>

namespace tessaly {

class FrameBufferObject;
class GLContext;

class QCRenderer {
 public:
  // nullptr when the composition file cannot be read.
  static std::unique_ptr<QCRenderer> load(const QString& path);
  bool hasInput(const QString& key) const;
  void setValue(const QString& key, const QVariant& value);
  QVariant value(const QString& key) const;
  // Draws the composition at `seconds` into the bound target. The stand-in
  // clears it to transparent. True when it rendered.
  bool renderAtTime(double seconds);

 private:
  QVariantMap inputs_;
};

class PBufferRenderer : public QuartzCompositionRenderer {
 public:
  static constexpr std::uint32_t kTextureRectangle = 0x84F5;

  // nullptr unless the composition path is not empty, the target is 2D or
  // rectangle, both sides are at least 16, a context is given, the own
  // context can be made and the composition loads. Renders once at 0.
  static std::shared_ptr<PBufferRenderer> create(const QString& compositionPath, std::uint32_t target,
                                                 std::uint32_t width, std::uint32_t height, GLContext* context,
                                                 const QString& videoPath);
  ~PBufferRenderer() override;

  bool updateTextureForTime(double seconds) override;
  void stop() override;
  float duration() const override;
  void setDuration(float seconds) override;
  std::uint32_t texture() const override;
  int width() const override { return width_; }
  int height() const override { return height_; }

  QString strVideoFilePath() const { return videoPath_; }
  bool isStopped() const;
  // The value of one of the composition's inputs (null when it has none, or
  // after stop()).
  QVariant compositionInput(const QString& key) const;

 private:
  PBufferRenderer() = default;
  mutable std::mutex mutex_;
  std::unique_ptr<GLContext> ownContext_;
  std::unique_ptr<QCRenderer> renderer_;
  std::unique_ptr<FrameBufferObject> frameBuffer_;
  QString videoPath_;
  float duration_ = 0.0f;
  bool stopped_ = false;
  int width_ = 0;
  int height_ = 0;
};

// Installs the clip and composition picture provider for slide drawing and
// the maker of composition renderers. Call once at start-up.
void installSlidePictureSources();

}  // namespace tessaly

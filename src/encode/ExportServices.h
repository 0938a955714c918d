#pragma once
// What the export road needs of its neighbours, as small interfaces:
// - ExportFrameSource: the show's director, which draws one frame a call
//   into the installed converter's offscreen frame buffer;
// - ExportHost: the main window controller, which lends the director and its
//   OpenGL context, shows progress, and runs the export render threads.

#include "model/SlideItem.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace tessaly {

class EncoderController;
class FrameConverterObject;
class GLContext;

// The show's director as the export sees it. Used by one render thread at a
// time, with that thread's OpenGL context current.
class ExportFrameSource {
 public:
  virtual ~ExportFrameSource() = default;
  // The slides to play.
  virtual void setSlideshowArray(const QList<SlideItemPtr>& slides) = 0;
  // While a converter is installed, playOneFrame() draws into its offscreen
  // frame buffer (after switchOffScreenFBO()) instead of the screen, and the
  // preview draws nothing. nullptr removes it.
  virtual void setRgbConverterObject(std::shared_ptr<FrameConverterObject> converter) = 0;
  virtual void setNCurrentFrame(quint64 frame) = 0;
  // Frames of the whole show.
  virtual quint64 nTotalFrames() = 0;
  // Draws the current frame and moves on; false once the show has ended
  // (and does not loop).
  virtual bool playOneFrame() = 0;
  // Why the frames drawn are no longer the show's, in words naming the file
  // (a clip whose reading was stopped: its helper passed a bound, crashed
  // or stopped answering); empty while they are. The export then ends with it.
  virtual QString drawingFailure() { return {}; }
  // The export draws no more: what the source runs to prepare its frames
  // (picture loaders) ends before this returns.
  virtual void finishDrawing() {}
};

// The arguments of an export render thread.
struct RenderThreadArgs {
  QString strVideoFIFO;                                  // the frame pipe, made by the consumer
  std::shared_ptr<EncoderController> encoderController;  // movie route only
  // The routes that run the ffmpeg tool (no encoder controller): told, on
  // the render thread before it ends, why it stopped early, in words naming
  // what failed (a clip whose reading stopped, no OpenGL context); not a
  // failure of the pipe, whose other end, the tool, tells its own.
  std::function<void(const QString& desc)> failed;
};

// The main window controller's part in an export. Held by shared pointer:
// the export's threads keep it while they run, and their reports to the main
// thread reach it only while it lives.
class ExportHost : public std::enable_shared_from_this<ExportHost> {
 public:
  virtual ~ExportHost() = default;

  // The director every export draws with; any thread.
  virtual std::shared_ptr<ExportFrameSource> director() = 0;
  // The preview's context: every render thread makes its own sharing it.
  virtual GLContext* mainContext() = 0;
  // The open project's slides.
  virtual QList<SlideItemPtr> slideshowArray() = 0;

  // Main thread only; the export threads send them without waiting.
  // The progress bar, 0..1.
  virtual void updateCompressProcess(float fraction) = 0;
  // The progress window's text.
  virtual void updateCompressInfo(const QString& text) = 0;
  // A movie export ended in failure: nothing was written and no
  // "NOTIFY_ENCODE_MOVIE_FINISHED" follows. `result` holds "result" (false)
  // and "desc" (the message). The host closes its progress window and shows
  // the message.
  virtual void movieEncoderDidFail(const QVariantMap& result) = 0;

  // The render thread bodies (thread entry points; they return when the
  // show has been drawn or the export stopped). The defaults draw with
  // director() into the frame pipe (ExportRenderThread.cpp).
  virtual void readRGBAFIFOThread(const RenderThreadArgs& args);
  virtual void dvdMPEGIIReadRGBAThreadProc(const RenderThreadArgs& args);
  virtual void dvdMenuMPEGIIReadRGBAThreadProc(const RenderThreadArgs& args);
  virtual void createMP4ReadRGBAThreadProc(const RenderThreadArgs& args);
};

}  // namespace tessaly

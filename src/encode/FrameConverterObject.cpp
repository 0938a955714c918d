/*
 * Keeps a converter's offscreen frame buffer, its size and the frame pipe's write end in step with
 * the GL context it was made in. Buffers are built lazily through createFramebuffer() or
 * switchOffScreenFBO(), and only with the context current. Changing the context or deleting the
 * frame buffer releases the buffer and closes the pipe. Each pipe open or write that fails leaves
 * its reason in pipeError_ for the render thread to report.
 */
#include "encode/FrameConverterObject.h"

#include "platform/gl/GLContext.h"
#include "render/FrameBufferObject.h"
#include "render/RenderGlobals.h"

#include <cstring>

namespace tessaly {

FrameConverterObject::FrameConverterObject(int width, int height) : nWidth_(width), nHeight_(height) {}

// Closing the pipe first ends the reader's stream even when there is no context to release the
// frame buffer with.
FrameConverterObject::~FrameConverterObject() {
  pipe_.close();
  if (context_ && fboOffScreen_) {
    context_->makeCurrent();
    fboOffScreen_.reset();
  }
}

bool FrameConverterObject::InitShaders() { return true; }

// sameSize is taken before the size is overwritten. The size is adopted even when no buffer is
// asked for.
bool FrameConverterObject::InitBuffersWithWidth(int width, int height, bool needCreateOffScreenFBO) {
  // The pipe stays as it is: a new size does not make a new stream.
  const bool sameSize = width == nWidth_ && height == nHeight_;
  nWidth_ = width;
  nHeight_ = height;
  if (!needCreateOffScreenFBO) return true;
  // Asking for 1920x1080 twice builds the buffer only once; any other size builds a new one.
  if (sameSize && fboOffScreen_) return true;
  fboOffScreen_.reset();
  auto fbo = std::make_shared<FrameBufferObject>();
  fbo->initFBOWithWidth(width, height);
  fboOffScreen_ = std::move(fbo);
  return true;
}

void FrameConverterObject::createFramebuffer() {
  if (!context_ || fboOffScreen_) return;
  context_->makeCurrent();
  InitShaders();
  InitBuffersWithWidth(nWidth_, nHeight_, true);
  // The ratio is set only for a positive height; 1920x1080 gives about 1.78.
  if (nHeight_ > 0) g_screenRatio = float(nWidth_) / float(nHeight_);
}

void FrameConverterObject::switchOffScreenFBO(FrameBufferObject::Depth depth) {
  if (!context_) return;
  context_->makeCurrent();
  if (!fboOffScreen_) createFramebuffer();
  if (fboOffScreen_) fboOffScreen_->switchToFBO(depth);
}

void FrameConverterObject::releaseOpenGLVar() {
  fboOffScreen_.reset();
  pipe_.close();
}

void FrameConverterObject::deleteFramebuffer() {
  if (!context_) return;
  context_->makeCurrent();
  releaseOpenGLVar();
}

// Four bytes per pixel, so 1920x1080 gives 8294400.
unsigned FrameConverterObject::nYUVBUffSize() const { return unsigned(nWidth_) * unsigned(nHeight_) * 4u; }

bool FrameConverterObject::convert(std::uint8_t*) { return false; }

void FrameConverterObject::setFboOffScreen(std::shared_ptr<FrameBufferObject> fbo) {
  fboOffScreen_ = std::move(fbo);
  // A buffer of another size only adopts that size (false builds nothing); one of the same size
  // changes nothing.
  if (fboOffScreen_ && (fboOffScreen_->texWidth() != nWidth_ || fboOffScreen_->texHeight() != nHeight_))
    InitBuffersWithWidth(fboOffScreen_->texWidth(), fboOffScreen_->texHeight(), false);
}

void FrameConverterObject::setContext(GLContext* context) {
  if (context == context_) return;
  // This runs while context_ is still the old context, so its objects are released there.
  deleteFramebuffer();
  context_ = context;
  // Leaves no context current here; switchOffScreenFBO() takes it again.
  if (context_) context_->doneCurrent();
}

bool FrameConverterObject::openPipe() {
  if (pipe_.isOpen()) return true;
  // stop_ is asked while waiting for a reader; a Stopped result gets its own message, and any
  // other failure reports errno.
  const PipeResult r = pipe_.open(strVideoFIFOFullPath_, stop_);
  if (r == PipeResult::Ok) return true;
  pipeError_ = r == PipeResult::Stopped ? QStringLiteral("The export stopped before the frames were taken.")
                                        : QStringLiteral("The frame pipe cannot be opened: %1")
                                              .arg(QString::fromLocal8Bit(std::strerror(pipe_.lastErrno())));
  return false;
}

bool FrameConverterObject::writeToPipe(const void* data, std::size_t size) {
  const PipeResult r = pipe_.writeAll(data, size, stop_);
  return r == PipeResult::Ok || writeFailed(r);
}

bool FrameConverterObject::writeFailed(PipeResult r) {
  pipeError_ = r == PipeResult::Broken    ? QStringLiteral("The reader of the frames has gone.")
               : r == PipeResult::Stopped ? QStringLiteral("The export stopped while frames were written.")
                                          : QStringLiteral("The frames cannot be written: %1")
                                                .arg(QString::fromLocal8Bit(std::strerror(pipe_.lastErrno())));
  pipe_.close();
  return false;
}

}  // namespace tessaly

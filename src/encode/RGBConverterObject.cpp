#include "encode/RGBConverterObject.h"

#include "encode/EncodeConstants.h"
#include "encode/FrameWriteQueue.h"
#include "platform/gl/GLContext.h"
#include "render/FrameBufferObject.h"
#include "render/FrameReadback.h"
#include "render/ShaderProgramObject.h"

namespace tessaly {

namespace {

// Frames that may wait for the writer: one lent to the pipe until its
// reader has taken it (the next one's writing waits for that too, the pipe
// being full), one queued and one read back, so the render thread does not
// wait on the pipe's reader. Each is a whole BGRA frame (8 MB at 1080p):
// the frames waiting for the encoder are held further on, converted.
constexpr int kWriteBuffers = 3;

}  // namespace

RGBConverterObject::RGBConverterObject() = default;

RGBConverterObject::RGBConverterObject(int width, int height) : FrameConverterObject(width, height) {}

RGBConverterObject::~RGBConverterObject() {
  // The writer goes first: it uses the pipe and the frame copy file.
  stopWriter();
  if (context_) context_->makeCurrent();
  shader_.reset();
  fboRGB_.reset();
  drawnFrame_.reset();
  setRgbaDataFile(nullptr);
}

void RGBConverterObject::setRgbaDataFile(std::FILE* file) {
  if (rgbaDataFile_ && rgbaDataFile_ != file) std::fclose(rgbaDataFile_);
  rgbaDataFile_ = file;
}

bool RGBConverterObject::InitShaders() {
  if (!FrameConverterObject::InitShaders()) return false;
  auto program = std::make_unique<ShaderProgramObject>();
  program->setAttriKey({"position", "texcoord"});
  program->setUniformKey({"texture"});
  program->setShaderFileName(encode::kShaderSimple);
  const bool ok = program->loadShaders();
  // A program that fails to load leaves the one the converter had.
  if (ok || !shader_) shader_ = std::move(program);
  return ok;
}

bool RGBConverterObject::InitBuffersWithWidth(int width, int height, bool needCreateOffScreenFBO) {
  const bool result = FrameConverterObject::InitBuffersWithWidth(width, height, needCreateOffScreenFBO);
  // The flip pass's target is made by the first convert(): the frame pipe's
  // frames never use it, and at 1080p it is 8 MB the export need not hold.
  fboRGB_.reset();
  return result;
}

void RGBConverterObject::releaseOpenGLVar() {
  // Releasing closes the pipe, which the writer uses.
  stopWriter();
  drawnFrame_.reset();
  fboRGB_.reset();
  FrameConverterObject::releaseOpenGLVar();
}

bool RGBConverterObject::convert(std::uint8_t* buffer) {
  if (!shader_ || !fboOffScreen_ || !buffer) return false;
  if (!fboRGB_ || fboRGB_->texWidth() != nWidth_ || fboRGB_->texHeight() != nHeight_) {
    auto fbo = std::make_shared<FrameBufferObject>();
    if (!fbo->initFBOWithWidth(nWidth_, nHeight_)) return false;
    fboRGB_ = std::move(fbo);
  }
  drawFrameFlipped(*shader_, *fboRGB_, fboOffScreen_->texture());
  readTargetRGBA(fboOffScreen_->texWidth(), fboOffScreen_->texHeight(), buffer);
  return true;
}

bool RGBConverterObject::convert_old(std::uint8_t* buffer) {
  if (!fboOffScreen_ || !buffer) return false;
  readTargetRGBA(fboOffScreen_->texWidth(), fboOffScreen_->texHeight(), buffer);
  return true;
}

bool RGBConverterObject::convertFIFO() {
  if (!fboOffScreen_) {
    pipeError_ = QStringLiteral("The frame cannot be read back.");
    return false;
  }
  const int width = fboOffScreen_->texWidth();
  const int height = fboOffScreen_->texHeight();
  const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
  if (writer_ && writer_->frameBytes() != bytes) {
    if (!finishFIFO()) return false;
    stopWriter();
  }
  // The pipe opens at the first written frame, once its reader is there.
  if (!openPipe()) return false;
  if (!writer_) {
    closing_ = false;
    // Frames go to the pipe by reference: the queue keeps each one until
    // the pipe's reader has taken it.
    writer_ = std::make_unique<FrameWriteQueue>(
        bytes, kWriteBuffers, [this, width, height](const std::uint8_t* f) { return writeFrame(f, width, height); },
        [this] { return pipe_.unreadBytes(); });
  }
  // The frame just drawn is rasterised while the one before it, in the
  // other target, is read back; the next frame is drawn into that one.
  flushGL();
  if (drawnFrame_ && !queueFrame(*drawnFrame_)) return false;
  std::shared_ptr<FrameBufferObject> next = std::move(drawnFrame_);
  if (!next || next->texWidth() != width || next->texHeight() != height) {
    next = std::make_shared<FrameBufferObject>();
    if (!next->initFBOWithWidth(width, height)) {
      pipeError_ = QStringLiteral("The frame cannot be read back.");
      return false;
    }
  }
  drawnFrame_ = std::move(fboOffScreen_);
  fboOffScreen_ = std::move(next);
  return true;
}

bool RGBConverterObject::queueFrame(const FrameBufferObject& target) {
  std::uint8_t* frame = writer_->acquire(stop_);
  if (!frame) {
    // The writer is stopped before its error is looked at.
    stopWriter();
    if (pipeError_.isEmpty()) pipeError_ = QStringLiteral("The export stopped while frames were written.");
    return false;
  }
  // The frame is read straight from the target as blue, green, red, alpha,
  // what the pipe carries and how the target stores it: a plain copy. Rows
  // come back bottom first; the writer sends them top first, gathered by
  // the kernel.
  bindTargetForReading(target);
  readTargetBGRA(target.texWidth(), target.texHeight(), frame);
  writer_->submit(frame);
  return true;
}

bool RGBConverterObject::finishFIFO() {
  if (!writer_) return true;
  if (drawnFrame_) {
    const bool queued = queueFrame(*drawnFrame_);
    drawnFrame_.reset();
    if (!queued) return false;
  }
  return writer_->drain([this] { return closing_.load() || (stop_ && stop_()) || pipe_.readerGone(); });
}

void RGBConverterObject::stopWriter() {
  closing_ = true;
  writer_.reset();
}

bool RGBConverterObject::writeFrame(const std::uint8_t* frame, int width, int height) {
  const std::size_t rowBytes = std::size_t(width) * 4;
  const PipeStopCondition stop = [this] { return closing_.load() || (stop_ && stop_()); };
  const PipeResult r = pipe_.spliceRowsReversed(frame, rowBytes, height, stop);
  if (r != PipeResult::Ok) return writeFailed(r);
  if (rgbaDataFile_) {
    for (int row = height - 1; row >= 0; --row) std::fwrite(frame + std::size_t(row) * rowBytes, 1, rowBytes, rgbaDataFile_);
  }
  return true;
}

namespace {

inline std::uint8_t clampByte(int v) { return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

template <int Bpp>
void packedToYuv420p(const std::uint8_t* src, std::uint8_t* dst, int width, int height) {
  std::uint8_t* yPlane = dst;
  std::uint8_t* uPlane = dst + std::size_t(width) * height;
  std::uint8_t* vPlane = uPlane + std::size_t(width / 2) * (height / 2);
  const int cw = width / 2;
  const int ch = height / 2;
  for (int row = 0; row < height; ++row) {
    const std::uint8_t* p = src + std::size_t(row) * width * Bpp;
    for (int col = 0; col < width; ++col, p += Bpp) {
      const int b = p[0], g = p[1], r = p[2];
      yPlane[std::size_t(row) * width + col] = clampByte(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
      // Chroma from even rows and columns only, inside the quarter planes.
      if ((row & 1) == 0 && (col & 1) == 0 && row / 2 < ch && col / 2 < cw) {
        const std::size_t at = std::size_t(row / 2) * cw + col / 2;
        uPlane[at] = clampByte(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
        vPlane[at] = clampByte(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
      }
    }
  }
}

}  // namespace

void RGBConverterObject::rgb2yuv420p(const std::uint8_t* rgb, std::uint8_t* yuv420, int width, int height) {
  if (height < 1 || width < 1 || !rgb || !yuv420) return;
  packedToYuv420p<3>(rgb, yuv420, width, height);
}

void RGBConverterObject::bgra2yuv420p(const std::uint8_t* bgra, std::uint8_t* yuv420, int width, int height) {
  if (height <= 0 || width < 1 || !bgra || !yuv420) return;
  packedToYuv420p<4>(bgra, yuv420, width, height);
}

}  // namespace tessaly

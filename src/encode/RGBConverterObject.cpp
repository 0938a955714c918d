#include "encode/RGBConverterObject.h"

#include "encode/EncodeConstants.h"
#include "platform/gl/GLContext.h"
#include "render/FrameBufferObject.h"
#include "render/FrameReadback.h"
#include "render/ShaderProgramObject.h"

namespace tessaly {

RGBConverterObject::RGBConverterObject() = default;

RGBConverterObject::RGBConverterObject(int width, int height) : FrameConverterObject(width, height) {}

RGBConverterObject::~RGBConverterObject() {
  if (context_) context_->makeCurrent();
  readback_.reset();
  shader_.reset();
  fboRGB_.reset();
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
  fboRGB_.reset();
  auto fbo = std::make_shared<FrameBufferObject>();
  fbo->initFBOWithWidth(nWidth_, nHeight_);
  fboRGB_ = std::move(fbo);
  return result;
}

void RGBConverterObject::releaseOpenGLVar() {
  readback_.reset();
  fboRGB_.reset();
  FrameConverterObject::releaseOpenGLVar();
}

bool RGBConverterObject::convert(std::uint8_t* buffer) {
  if (!shader_ || !fboRGB_ || !fboOffScreen_ || !buffer) return false;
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
  // The pipe opens at the first written frame, once its reader is there.
  if (!openPipe()) return false;
  // The frame is read straight from the offscreen target as blue, green,
  // red, alpha (what the pipe carries; on the software renderer a plain
  // copy) into the next pixel buffer; the one before it is written
  // meanwhile. Rows come back bottom first and go out top first, gathered
  // by the kernel: no pass and no copy of our own turns the picture over.
  if (!readback_) readback_ = std::make_unique<PixelReadbackRing>();
  if (readback_->pending() == 2 && !writeOldest()) return false;
  bindTargetForReading(*fboOffScreen_);
  readback_->queue(width, height, true);
  pendingWidth_ = width;
  pendingHeight_ = height;
  if (readback_->pending() == 2) return writeOldest();
  return true;
}

bool RGBConverterObject::finishFIFO() {
  while (readback_ && readback_->pending() > 0) {
    if (!writeOldest()) return false;
  }
  return true;
}

bool RGBConverterObject::writeOldest() {
  const std::size_t rowBytes = std::size_t(pendingWidth_) * 4;
  const std::uint8_t* bytes = readback_->mapOldest();
  if (!bytes) {
    // A buffer that cannot be mapped: draw the frame over and read it at once.
    readback_->unmapOldest();
    rgbaLine_.resize(rowBytes * std::size_t(pendingHeight_));
    if (!convert(rgbaLine_.data())) return false;
    const bool ok = writeToPipe(rgbaLine_.data(), rgbaLine_.size());
    if (ok && rgbaDataFile_) std::fwrite(rgbaLine_.data(), 1, rgbaLine_.size(), rgbaDataFile_);
    return ok;
  }
  const bool ok = writeRowsReversedToPipe(bytes, rowBytes, pendingHeight_);
  if (ok && rgbaDataFile_) {
    for (int row = pendingHeight_ - 1; row >= 0; --row)
      std::fwrite(bytes + std::size_t(row) * rowBytes, 1, rowBytes, rgbaDataFile_);
  }
  readback_->unmapOldest();
  return ok;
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

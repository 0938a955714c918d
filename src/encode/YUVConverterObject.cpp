/*
 * Implements the YUV converter. Each frame already drawn into the offscreen target goes through
 * the YUV program three times, once per plane, with a PlanePass's coefficients and limits, and
 * each pass is read back into its slot of one flat I420 buffer. convert() fills the caller's
 * buffer and appends it to the inspection file. convertFIFO() fills the converter's own line
 * buffer and sends it to the pipe. Both return false until the program, the plane targets and the
 * offscreen target exist, which InitShaders() and InitBuffersWithWidth() provide.
 */
#include "encode/YUVConverterObject.h"

#include "encode/EncodeConstants.h"
#include "platform/TemporaryDirectory.h"
#include "platform/gl/GLContext.h"
#include "render/FrameBufferObject.h"
#include "render/FrameReadback.h"
#include "render/ShaderProgramObject.h"

#include <QFile>

namespace tessaly {

namespace {

// One plane: "coeff" applies to (R, G, B, 1); the result is kept between
// "minValue" and "maxValue" (16/255 and 235/255 or 240/255).
struct PlanePass {
  float coeff[4];
  float minValue;
  float maxValue;
};

// Worked on white (1, 1, 1): Y = 0.299 + 0.587 + 0.114 = 1.0, which is held at the 235/255
// ceiling. U = -0.169 - 0.331 + 0.5 + 0.5 = 0.5, and V = 0.5 - 0.419 - 0.081 + 0.5 = 0.5. The
// fourth coefficient, applied to the constant 1, supplies that 0.5 offset for U and V and is zero
// for Y.
constexpr PlanePass kPassY{{0.299f, 0.587f, 0.114f, 0.0f}, 0.06274f, 0.92156f};
constexpr PlanePass kPassU{{-0.169f, -0.331f, 0.5f, 0.5f}, 0.06274f, 0.93725f};
constexpr PlanePass kPassV{{0.5f, -0.419f, -0.081f, 0.5f}, 0.06274f, 0.93725f};

}  // namespace

YUVConverterObject::YUVConverterObject() = default;

YUVConverterObject::YUVConverterObject(int width, int height) : FrameConverterObject(width, height) {}

// The context is made current first so the program and targets are deleted in the context that
// made them; passing a null file closes the inspection file.
YUVConverterObject::~YUVConverterObject() {
  if (context_) context_->makeCurrent();
  yuvShader_.reset();
  fboY_.reset();
  fboUV_.reset();
  setYuvDataFile(nullptr);
}

QString YUVConverterObject::yuvDataFilePath() { return temporaryFilePath(encode::kYuvInspectionFileName); }

void YUVConverterObject::setYuvDataFile(std::FILE* file) {
  // Handing in the file already held leaves it open; any other file replaces the old one, which is
  // closed.
  if (yuvDataFile_ && yuvDataFile_ != file) std::fclose(yuvDataFile_);
  yuvDataFile_ = file;
}

bool YUVConverterObject::InitShaders() {
  if (!FrameConverterObject::InitShaders()) return false;
  auto program = std::make_unique<ShaderProgramObject>();
  program->setAttriKey({"position", "texcoord"});
  program->setUniformKey({"texture", "coeff", "minValue", "maxValue"});
  program->setShaderFileName(encode::kShaderYuv);
  // With no earlier program, the new one is stored even when it failed to load.
  const bool ok = program->loadShaders();
  // A program that fails to load leaves the one the converter had.
  if (ok || !yuvShader_) yuvShader_ = std::move(program);
  return ok;
}

bool YUVConverterObject::InitBuffersWithWidth(int width, int height, bool needCreateOffScreenFBO) {
  nBytesPerPixel_ = 4;
  // Measured before the base class runs, because the targets below are sized from nWidth_ and
  // nHeight_ as they stand after it.
  const bool sizeChanged = width != nWidth_ || height != nHeight_;
  const bool result = FrameConverterObject::InitBuffersWithWidth(width, height, needCreateOffScreenFBO);
  if (sizeChanged || !fboY_) {
    fboY_.reset();
    auto fbo = std::make_shared<FrameBufferObject>();
    fbo->initFBOWithWidth(nWidth_, nHeight_);
    fboY_ = std::move(fbo);
  }
  if (sizeChanged || !fboUV_) {
    fboUV_.reset();
    auto fbo = std::make_shared<FrameBufferObject>();
    // U and V share this one half-size target; integer halving turns a 641 x 481 frame into 320 x
    // 240.
    fbo->initFBOWithWidth(nWidth_ / 2, nHeight_ / 2);
    fboUV_ = std::move(fbo);
  }
  const std::size_t dataSize = std::size_t(nBytesPerPixel_) * std::size_t(nWidth_) * std::size_t(nHeight_);
  // Four bytes per pixel: a 1920 x 1080 frame gives 8,294,400 bytes.
  if (sizeChanged || pData_.size() != dataSize) pData_.assign(dataSize, 0);
  // The inspection file lives in our private temporary folder, so making it
  // afresh can only ever replace our own earlier copy.
  if (!yuvDataFile_) {
    const QByteArray path = QFile::encodeName(yuvDataFilePath());
    QFile::remove(yuvDataFilePath());
    // Opened only while no file is held, so later calls with the same or a new size keep appending
    // to the open file; "wb" truncates what an earlier run left there.
    yuvDataFile_ = std::fopen(path.constData(), "wb");
  }
  return result;
}

void YUVConverterObject::releaseOpenGLVar() {
  yuvShader_.reset();
  fboY_.reset();
  fboUV_.reset();
  // shrink_to_fit returns the pipe buffer's memory, not just its contents; the inspection file
  // stays open.
  yuvLine_.clear();
  yuvLine_.shrink_to_fit();
  FrameConverterObject::releaseOpenGLVar();
}

unsigned YUVConverterObject::nYUVBUffSize() const {
  // At 1920 x 1080 this is 2,073,600 luma bytes plus half as much again for U and V, 3,110,400 in
  // all.
  return unsigned(nWidth_) * unsigned(nHeight_) * 3u / 2u;
}

bool YUVConverterObject::convertInto(std::uint8_t* buffer) {
  if (!yuvShader_ || !fboY_ || !fboUV_ || !fboOffScreen_ || !buffer) return false;
  // Plane sizes come from the Y target's texture, not from nWidth_ and nHeight_.
  const int width = fboY_->texWidth();
  const int height = fboY_->texHeight();
  const std::size_t lumaSize = std::size_t(width) * std::size_t(height);
  // The chroma planes follow the Y plane at a quarter of its size each;
  // offsets use the true half sizes so odd sizes never overlap.
  const std::size_t chromaSize = std::size_t(width / 2) * std::size_t(height / 2);
  struct Target {
    const PlanePass& pass;
    FrameBufferObject& fbo;
    std::size_t offset;
  };
  // At 1920 x 1080, U starts at 2,073,600 and V at 2,592,000, each 518,400 bytes long. U and V
  // reuse one target, which works because each pass is read back before the next one draws.
  const Target targets[] = {{kPassY, *fboY_, 0},
                            {kPassU, *fboUV_, lumaSize},
                            {kPassV, *fboUV_, lumaSize + chromaSize}};
  for (const Target& t : targets) {
    drawFrameFlipped(*yuvShader_, t.fbo, fboOffScreen_->texture(), [&] {
      setUniform1f(*yuvShader_, "minValue", t.pass.minValue);
      setUniform1f(*yuvShader_, "maxValue", t.pass.maxValue);
      setUniform4f(*yuvShader_, "coeff", t.pass.coeff[0], t.pass.coeff[1], t.pass.coeff[2], t.pass.coeff[3]);
    });
    // Reads back one channel of the pass's target, one byte per plane pixel by the offsets above,
    // straight into the plane's slot.
    readTargetBlue(t.fbo.texWidth(), t.fbo.texHeight(), buffer + t.offset);
  }
  return true;
}

bool YUVConverterObject::convert(std::uint8_t* buffer) {
  // Stored before converting, so it names this buffer even when the call returns false.
  pYUVBuff_ = buffer;
  if (!convertInto(buffer)) return false;
  if (yuvDataFile_) std::fwrite(buffer, 1, nYUVBUffSize(), yuvDataFile_);
  return true;
}

bool YUVConverterObject::convertFIFO() {
  if (!fboY_) {
    pipeError_ = QStringLiteral("The frame cannot be read back.");
    return false;
  }
  // Same size as the three planes convertInto writes; the buffer is reallocated only when the
  // frame size changes.
  const std::size_t size = std::size_t(fboY_->texWidth()) * std::size_t(fboY_->texHeight()) * 3 / 2;
  if (yuvLine_.size() != size) yuvLine_.assign(size, 0);
  // The pipe is opened before any pass is drawn, so a pipe that fails to open stops the frame
  // without GPU work.
  if (!openPipe()) return false;
  if (!convertInto(yuvLine_.data())) {
    pipeError_ = QStringLiteral("The frame cannot be read back.");
    return false;
  }
  return writeToPipe(yuvLine_.data(), size);
}

}  // namespace tessaly

#pragma once
// A frame converter that turns the composed export frame into planar YUV
// 4:2:0 (I420) on the graphics processor, in three passes through the
// program "Shader_yuv": the Y plane (width x height bytes), then U, then V
// (width/2 x height/2 bytes each), rows from the top of the picture down.
// Levels are BT.601 video range: Y 16..235, U and V 16..240.
//
// convert() fills a caller's buffer (the encoder buffer manager's hand-over);
// convertFIFO() writes each frame into the frame pipe instead. Every frame
// convert() makes is also appended to the inspection file "test.yuv" in the
// private temporary folder, truncated whenever the converter makes its
// buffers.
//
// Threads: the render thread that owns the converter, with its context
// current.

#include "encode/FrameConverterObject.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace tessaly {

class ShaderProgramObject;

class YUVConverterObject : public FrameConverterObject {
 public:
  YUVConverterObject();
  YUVConverterObject(int width, int height);
  // Releases the program and the plane targets (with the converter's context
  // current) and closes the inspection file.
  ~YUVConverterObject() override;

  bool InitShaders() override;
  // Keeps the plane targets and buffers when the size is unchanged.
  bool InitBuffersWithWidth(int width, int height, bool needCreateOffScreenFBO) override;
  void releaseOpenGLVar() override;
  // Bytes of one converted frame: width x height x 3 / 2.
  unsigned nYUVBUffSize() const override;
  // Converts the offscreen frame into `buffer` (nYUVBUffSize() bytes).
  // False without a buffer or before the GL objects exist.
  bool convert(std::uint8_t* buffer) override;
  // Converts the offscreen frame and writes it into the frame pipe, opening
  // the pipe first when needed. False when the pipe fails.
  bool convertFIFO() override;

  // The planes' targets.
  std::shared_ptr<FrameBufferObject> fboY() const { return fboY_; }
  std::shared_ptr<FrameBufferObject> fboUV() const { return fboUV_; }
  // The destination of the last convert(); not owned.
  std::uint8_t* pYUVBuff() const { return pYUVBuff_; }
  void setPYUVBuff(std::uint8_t* buffer) { pYUVBuff_ = buffer; }
  // 4 once the buffers are made; 0 before.
  int nBytesPerPixel() const { return nBytesPerPixel_; }
  // The inspection file; the converter closes it.
  std::FILE* yuvDataFile() const { return yuvDataFile_; }
  void setYuvDataFile(std::FILE* file);
  // The pipe route's frame buffer.
  const std::vector<std::uint8_t>& yuvLine() const { return yuvLine_; }
  // Scratch of nBytesPerPixel() x width x height bytes, made with the buffers.
  const std::vector<std::uint8_t>& pData() const { return pData_; }

  // The inspection file's path.
  static QString yuvDataFilePath();

 private:
  bool convertInto(std::uint8_t* buffer);

  std::unique_ptr<ShaderProgramObject> yuvShader_;
  std::shared_ptr<FrameBufferObject> fboY_;
  std::shared_ptr<FrameBufferObject> fboUV_;
  std::uint8_t* pYUVBuff_ = nullptr;
  std::vector<std::uint8_t> yuvLine_;
  std::vector<std::uint8_t> pData_;
  int nBytesPerPixel_ = 0;
  std::FILE* yuvDataFile_ = nullptr;
};

}  // namespace tessaly

#pragma once
// The converter every export uses: each finished frame is turned upside
// down (and red and blue exchanged) by the program "Shader_simple" into a
// read-back target, read back as 4 bytes a pixel and written whole into the
// frame pipe: rows from the top of the picture down, pixels blue, green,
// red, alpha.
//
// Frames are drawn into two offscreen targets in turn: convertFIFO() sends
// the frame just drawn off to be rasterised, reads back the one before it
// (done meanwhile) and hands the other target to the next frame. Each frame
// read back goes into one of a few frame buffers and is written into the
// pipe by a writer thread of the converter's own (FrameWriteQueue), so the
// render thread draws on while the pipe's reader takes the frames.
// finishFIFO() reads back the last frame and waits until every frame is
// written; the render thread calls it after the last frame.
//
// Threads: the render thread that owns the converter, with its context
// current; the pipe is written on the writer thread once open.

#include "encode/FrameConverterObject.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

namespace tessaly {

class FrameWriteQueue;
class ShaderProgramObject;

class RGBConverterObject : public FrameConverterObject {
 public:
  RGBConverterObject();
  RGBConverterObject(int width, int height);
  // Releases the program, the read-back target and buffers; closes the
  // frame copy file. Needs the converter's context current for the GL objects.
  ~RGBConverterObject() override;

  bool InitShaders() override;
  bool InitBuffersWithWidth(int width, int height, bool needCreateOffScreenFBO) override;
  void releaseOpenGLVar() override;
  // Draws the frame flipped and reads it into `buffer` (the offscreen
  // frame's width x height x 4 bytes, rows top first); true.
  bool convert(std::uint8_t* buffer) override;
  bool convertFIFO() override;
  bool finishFIFO() override;
  // Reads the bound target at the offscreen frame's size into `buffer`
  // without drawing (rows bottom first).
  bool convert_old(std::uint8_t* buffer);

  // Planar 4:2:0 from packed pixels, integer BT.601: the Y plane (width x
  // height), then U and V (width/2 x height/2 each), chroma from the even
  // rows and columns. `rgb` holds 3-byte (blue, green, red) pixels, `bgra`
  // 4-byte ones; `yuv420` takes width x height x 3 / 2 bytes.
  static void rgb2yuv420p(const std::uint8_t* rgb, std::uint8_t* yuv420, int width, int height);
  static void bgra2yuv420p(const std::uint8_t* bgra, std::uint8_t* yuv420, int width, int height);

  // When set, every frame written into the pipe is appended here too (on
  // the writer thread). The converter closes it.
  std::FILE* rgbaDataFile() const { return rgbaDataFile_; }
  void setRgbaDataFile(std::FILE* file);
  const std::vector<std::uint8_t>& rgbaLine() const { return rgbaLine_; }

 private:
  // Reads the frame in `target` back and queues it for the writer.
  bool queueFrame(const FrameBufferObject& target);
  // Writes one frame read back bottom row first; on the writer thread.
  bool writeFrame(const std::uint8_t* frame, int width, int height);
  // Stops the writer thread, dropping frames not yet written.
  void stopWriter();

  std::unique_ptr<ShaderProgramObject> shader_;
  std::shared_ptr<FrameBufferObject> fboRGB_;
  std::shared_ptr<FrameBufferObject> drawnFrame_;  // drawn, not read back yet
  std::unique_ptr<FrameWriteQueue> writer_;
  std::atomic<bool> closing_{false};  // the writer's pipe waits give up
  std::vector<std::uint8_t> rgbaLine_;
  std::FILE* rgbaDataFile_ = nullptr;
};

}  // namespace tessaly

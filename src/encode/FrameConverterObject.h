#pragma once
// A frame converter owns the offscreen frame buffer the director composes
// each export frame into, turns the finished frame into bytes and hands them
// to the frame pipe. This base holds the frame buffer, the context, the size
// and the pipe's write end; RGBConverterObject (BGRA frames, every export)
// and YUVConverterObject (planar 4:2:0) do the converting.
//
// Threads: one converter serves one render thread, with its context current
// there. The context is not owned: the render thread that made it keeps it
// alive until the converter is gone.

#include "platform/fifo/NamedPipe.h"
#include "render/FrameBufferObject.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace tessaly {

class GLContext;

class FrameConverterObject {
 public:
  FrameConverterObject() : FrameConverterObject(16, 16) {}
  FrameConverterObject(int width, int height);
  // Closes the pipe (the end of the stream for its reader) and releases the
  // frame buffer (with the context current).
  virtual ~FrameConverterObject();
  FrameConverterObject(const FrameConverterObject&) = delete;
  FrameConverterObject& operator=(const FrameConverterObject&) = delete;

  // Builds the programs a converter draws with; true in the base.
  virtual bool InitShaders();
  // Adopts the size; with needCreateOffScreenFBO makes the offscreen frame
  // buffer unless one of that size exists. Always true.
  virtual bool InitBuffersWithWidth(int width, int height, bool needCreateOffScreenFBO);
  // With a context and no frame buffer yet: makes the context current and
  // builds programs and buffers at the stored size.
  void createFramebuffer();
  // Makes the context current, builds the frame buffer on first use and
  // binds it for drawing, with its depth buffer or (flat frames) without.
  void switchOffScreenFBO(FrameBufferObject::Depth depth = FrameBufferObject::Depth::With);
  // Releases the GL objects; closes the pipe.
  virtual void releaseOpenGLVar();
  // With a context: makes it current and releases the GL objects.
  void deleteFramebuffer();

  // Bytes of one converted frame.
  virtual unsigned nYUVBUffSize() const;
  // The conversions; false in the base.
  virtual bool convertYUV() { return false; }
  virtual bool convert(std::uint8_t* buffer);
  // Converts the frame just drawn and writes it into the frame pipe. False
  // when the pipe cannot be opened or written (its reader gone, or the stop
  // condition answered true while waiting).
  virtual bool convertFIFO() { return false; }
  // Writes what convertFIFO() still holds back (read-backs run one frame
  // behind drawing). False as for convertFIFO().
  virtual bool finishFIFO() { return true; }

  std::shared_ptr<FrameBufferObject> fboOffScreen() const { return fboOffScreen_; }
  // Takes the frame buffer; one of another size makes the converter adopt
  // that size.
  void setFboOffScreen(std::shared_ptr<FrameBufferObject> fbo);
  GLContext* context() const { return context_; }
  // Nothing for the same context; otherwise releases what was made in the
  // old one, keeps the new one and leaves no context current on this thread.
  void setContext(GLContext* context);

  int nWidth() const { return nWidth_; }
  void setNWidth(int w) { nWidth_ = w; }
  int nHeight() const { return nHeight_; }
  void setNHeight(int h) { nHeight_ = h; }
  // The pipe's write descriptor; -1 while closed.
  int nVideoWriteFD() const { return pipe_.fd(); }
  QString strVideoFIFOFullPath() const { return strVideoFIFOFullPath_; }
  void setStrVideoFIFOFullPath(const QString& path) { strVideoFIFOFullPath_ = path; }
  // Asked while the pipe's reader is awaited; true gives up the export.
  void setStopCondition(PipeStopCondition stop) { stop_ = std::move(stop); }
  // Why the last pipe operation failed ("" when none did).
  QString pipeError() const { return pipeError_; }

 protected:
  // Records why a pipe write failed and closes the pipe; false.
  bool writeFailed(PipeResult r);
  // Opens the pipe when it is not open yet, waiting for its reader.
  bool openPipe();
  // Writes a whole frame; closes the pipe when its reader has gone.
  bool writeToPipe(const void* data, std::size_t size);

  std::shared_ptr<FrameBufferObject> fboOffScreen_;
  int nWidth_;
  int nHeight_;
  GLContext* context_ = nullptr;
  QString strVideoFIFOFullPath_;
  PipeWriter pipe_;
  PipeStopCondition stop_;
  QString pipeError_;
};

}  // namespace tessaly

#pragma once
// The common part of the movie encoders that run the ffmpeg tool: the
// temporary files they share (the frame pipe, an audio pipe and the
// temporary soundtrack, all in the private temporary folder), their
// clean-up, the start of an encode on a thread of its own, and the flags.
//
// Made as a shared pointer: the encode's threads hold it while they run.
// startEncodeMovie() is called on the main thread; the flags are atomic and
// may be read anywhere.

#include "encode/ExportThreads.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace tessaly {

class AudioExportSession;
class ExportHost;
struct RenderThreadArgs;

class FFMMCreateObjectBase : public std::enable_shared_from_this<FFMMCreateObjectBase> {
 public:
  explicit FFMMCreateObjectBase(std::shared_ptr<ExportHost> host = {});
  // Clears the output path and drops the soundtrack exporter (its own
  // destructor cancels it when it still runs).
  virtual ~FFMMCreateObjectBase();
  FFMMCreateObjectBase(const FFMMCreateObjectBase&) = delete;
  FFMMCreateObjectBase& operator=(const FFMMCreateObjectBase&) = delete;

  // "<stem>_video_fifo", "<stem>_audio_fifo" and "<stem>_temp_audio.m4a" in
  // the private temporary folder.
  static QString strVideoFIFOName();
  static QString strAudioFIFOName();
  static QString strTempM4AAudioFullPath();
  // Removes the three; what is not there is skipped.
  static void deleteTempFiles();

  // `args` holds "strOutputFullPath", the movie to write. Removes the
  // temporary files, sets the frame rate to 30 and runs
  // startEncodeMovieThreadProc(args) on a new thread. True.
  bool startEncodeMovie(const QVariantMap& args);
  // The encode's work; nothing in the base.
  virtual void startEncodeMovieThreadProc(const QVariantMap& args);

  // Back to the state of a new object (the cancel request and the failure
  // cleared).
  virtual void deInitVar();

  // The main window controller: runs the render threads, hears failures.
  std::shared_ptr<ExportHost> slideshowMainObject() const;
  void setSlideshowMainObject(std::shared_ptr<ExportHost> host);
  // Cancels the running soundtrack export.
  void cancelCreateTempM4A();
  // Why the encode failed ("result" false, "desc"); empty otherwise.
  QVariantMap dictEncodeResult() const;

  QString strOutputFullPath() const;
  void setStrOutputFullPath(const QString& path);
  // Stored for the caller; the encode stops on the project's cancel flag.
  bool bCancelRequest() const { return bCancelRequest_.load(); }
  void setBCancelRequest(bool v) { bCancelRequest_.store(v); }
  // Waits up to `timeout` until no thread of the encode runs (what the
  // last one posted has been posted); true when so.
  bool waitUntilThreadsEnd(std::chrono::milliseconds timeout) { return threads_.waitUntilEnded(timeout); }
  // Runs `observer` once no thread of the encode runs (at once when none
  // does, else on the last thread as it ends).
  void notifyWhenThreadsEnd(std::function<void()> observer) { threads_.notifyWhenEnded(std::move(observer)); }
  // Raised once the tool's run has ended.
  bool bFFMMEncodeFinished() const { return bFFMMEncodeFinished_.load(); }
  void setBFFMMEncodeFinished(bool v) { bFFMMEncodeFinished_.store(v); }

 protected:
  // The project's export cancel flag.
  bool cancelled() const;
  // The first failure of an encode: kept as dictEncodeResult() and passed to
  // the host's movieEncoderDidFail() on the main thread once every thread of
  // the encode has ended; later ones are dropped.
  void fail(const QString& desc);
  bool failed() const { return failed_.load(); }
  void clearFailure();
  // The render thread's arguments for the frame pipe `videoFifo`: a failure
  // of the thread (a clip whose reading stopped, no OpenGL context) is noted
  // for renderFailure(). Clears the one noted before.
  RenderThreadArgs renderThreadArgs(const QString& videoFifo);
  // What the render thread last noted; read once the thread has ended.
  QString renderFailure() const;
  // The running soundtrack export, so another thread can cancel it.
  void setExporter(std::shared_ptr<AudioExportSession> exporter);

  // The encode's threads, counted until they have let go of what they held;
  // the heap they freed goes back to the system as the last one ends.
  ExportThreads threads_{ExportThreads::FreedHeap::Returned};
  mutable std::mutex mutex_;  // guards the strings, the host, the exporter and the result
  QString strOutputFullPath_;
  std::shared_ptr<ExportHost> host_;
  std::shared_ptr<AudioExportSession> exporter_;
  QVariantMap dictEncodeResult_;
  QString renderFailure_;
  std::atomic<bool> failed_{false};
  std::atomic<bool> bCancelRequest_{false};
  std::atomic<bool> bFFMMEncodeFinished_{false};
};

}  // namespace tessaly

#pragma once
// Writes the show as an H.264/AAC movie: the soundtrack is mixed to a
// temporary M4A file first, then the frames arrive through the frame pipe
// from the export render thread and both go into the movie file.
//
// The main window controller makes one per export (as a shared pointer:
// the export's threads hold it too), sets the host, bit rate and output
// path, and calls encodeVideo_2_FIFO() on the main thread. From then on the
// export runs by itself and ends in one of three ways:
// - finished: the movie is complete at strVideoOutputFullPath() (replacing
//   an earlier file there in one step) and "NOTIFY_ENCODE_MOVIE_FINISHED" is
//   posted on the main thread (no object, no user information);
// - failed: nothing of this export is left, an earlier file at the output
//   path stays as it was, dictEncodeResult() says why, and the host's
//   movieEncoderDidFail() is called on the main thread;
// - cancelled (setBCancelRequest(true), or the project's cancel flag during
//   the soundtrack step): the same, and nothing is posted. A cancel ends the
//   export's readings at once (the soundtrack reader, the clip slides'
//   streams), so it never waits on a helper that stopped answering.
// In all three, bVideoWriteThreadFinished() and bAudioThreadFinished()
// become true, and bVideoReadThreadFinished() once the render thread has
// ended (at once when none was started), so a cancel wait always ends.
// Once all three are set, the export's work files (the frame pipe and the
// temporary soundtrack) are removed, unless a newer export has started
// meanwhile and uses the same names; a start that fails removes them too.
//
// Threads: encodeVideo_2_FIFO() on the main thread; the soundtrack step on
// the encoder thread; the input blocks on the thread "mediaInputQueue"; the
// render thread on its own. The flags are atomic and may be read anywhere.

#include "encode/ExportThreads.h"
#include "platform/media/AssetWriter.h"
#include "platform/media/AudioExportSession.h"
#include "platform/media/ReadingInterrupt.h"
#include "platform/media/SoundStream.h"

#include <QSize>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace tessaly {

class ExportHost;
class PipeReader;

class EncoderController : public std::enable_shared_from_this<EncoderController> {
 public:
  static constexpr quint64 kDefaultBitrate = 10800000;

  // Whether movies can be written here: the encoders exist and the largest
  // frame size is not 0 x 0.
  static bool deviceSupportsVideoEncoding();
  // The H.264 and AAC encoders are present.
  static bool softwareAvailable();
  // The largest export size the writer takes (0 x 0 without encoders).
  static QSize maximumFrameSize();
  // "v_fifo_<pid>" in the private temporary folder.
  static QString strOpenGLRGBAVideoFIFOFullPath();
  // "<stem>_temp_audio.m4a" in the private temporary folder.
  static QString strTempM4AAudioFullPath();

  EncoderController();
  ~EncoderController();
  EncoderController(const EncoderController&) = delete;
  EncoderController& operator=(const EncoderController&) = delete;

  // Starts an export of the open project at the class-wide output size.
  // True when the encoder thread has started; false with dictEncodeResult()
  // set (protected songs, an output that cannot be written, a size the
  // writer refuses). Main thread.
  bool encodeVideo_2_FIFO();

  // True, with dictEncodeResult() set, when a song of the open project is
  // protected (extension "m4p" in any case).
  bool doesExistProtectedMusicFileInProject();
  // Opens the temporary soundtrack for reading; `songIndex` only names the
  // song in the message when it cannot be read.
  bool initAudioVar(int songIndex);
  // Back to the state of a new encoder: pipe closed, flags cleared, writer
  // cancelled (its partial file removed) and released.
  void deInitVar();

  // ---- Properties ---------------------------------------------------------------
  std::shared_ptr<ExportHost> slideshowMainObject() const;
  void setSlideshowMainObject(std::shared_ptr<ExportHost> host);
  quint64 nEncodeVideoBitrate() const { return nEncodeVideoBitrate_; }
  void setNEncodeVideoBitrate(quint64 bps) { nEncodeVideoBitrate_ = bps; }
  QString strVideoOutputFullPath() const;
  void setStrVideoOutputFullPath(const QString& path);
  QString strVideoFIFOPath() const;
  QVariantMap dictEncodeResult() const;

  bool bCancelRequest() const { return bCancelRequest_.load(); }
  // Set: the export is cancelled, and its readings (the soundtrack's, the
  // clip slides') are ended at once, so nothing waits on a helper that
  // stopped answering. Any thread.
  void setBCancelRequest(bool v);
  bool bVideoReadThreadFinished() const { return bVideoReadThreadFinished_.load(); }
  void setBVideoReadThreadFinished(bool v);
  bool bVideoWriteThreadFinished() const { return bVideoWriteThreadFinished_.load(); }
  bool bAudioThreadFinished() const { return bAudioThreadFinished_.load(); }

  // For the render thread: true once it should stop drawing because the
  // writer side has ended early (cancelled or failed).
  bool shouldStopRendering() const;
  // The render thread could not draw or deliver its frames; the export
  // fails with `desc`.
  void renderThreadFailed(const QString& desc);

  // Waits up to `timeout` until no thread of the export runs and its end
  // (if any) has been posted to the main thread; true when so. An export's
  // threads may need the main thread meanwhile (a context is made there):
  // a main-thread caller lets its events run between waits.
  bool waitUntilThreadsEnd(std::chrono::milliseconds timeout);
  // Runs `observer` once no thread of the export runs any more (and its end,
  // if any, has been posted): at once when none runs, else on the last
  // thread as it ends. A cancel's clean-up waits here.
  void notifyWhenThreadsEnd(std::function<void()> observer) { threads_.notifyWhenEnded(std::move(observer)); }

  // Frames appended to the movie so far.
  std::int64_t framesWritten() const { return framesWritten_.load(); }

  // Where the export's time goes, summed over its frames (nanoseconds), for
  // the benchmark: the render thread drawing and handing frames over
  // (read-back, pipe writes), the input blocks waiting for the pipe and
  // converting and encoding the pictures and the sound.
  struct StageTimes {
    std::atomic<std::int64_t> draw{0};
    std::atomic<std::int64_t> handOver{0};
    std::atomic<std::int64_t> pipeWait{0};
    std::atomic<std::int64_t> encodeVideo{0};
    std::atomic<std::int64_t> encodeAudio{0};
    std::atomic<std::int64_t> soundtrack{0};
  };
  StageTimes& stageTimes() { return stageTimes_; }

 private:
  void encodeVideo_2_FIFO_ThreadProc();
  void runInputBlocks();
  // Each returns when its input is not ready any more or its stream ended.
  void videoInputBlock();
  void audioInputBlock();
  void videoBlockFinished_2();
  void readDiscardFIFOVideoData();
  void movieEncoderDidFinishEncoding();
  // Runs `body` on a thread of the export (the encoder thread, the input
  // blocks, the render thread, the pipe's drain), counted as running until
  // it has let go of everything `body` held (this controller, the host, the
  // director).
  void startThread(std::function<void()> body, const QString& name);
  // Runs `report` once no thread of the export runs any more: the end of an
  // export is told only when nothing of it is left running, so its owner
  // may then release the director, its contexts and the application.
  void whenThreadsEnded(std::function<void()> report);
  // Ends an export that fails after encodeVideo_2_FIFO() has returned.
  void failAfterStart(const QString& desc);
  // Tells the host of the failure in dictEncodeResult() once the export's
  // threads have ended.
  void reportFailure();
  void setResult(const QString& desc, int errnoValue = 0);
  bool cancelled() const;
  // Ends every reading of the export at once (cancel, or the writer side
  // ended early): the soundtrack reader and the clip slides' streams.
  void interruptReadings();
  void setWriterSideFinished();
  // Removes the work files once every side has ended (see above).
  void removeWorkFilesIfEnded();
  // Removes them now, when no newer export has started.
  void removeWorkFiles();

  // The heap the export freed (frames, the encoder's buffers) goes back to
  // the system as its last thread ends.
  ExportThreads threads_{ExportThreads::FreedHeap::Returned};
  std::shared_ptr<ExportHost> host_;
  quint64 nEncodeVideoBitrate_ = kDefaultBitrate;
  mutable std::mutex mutex_;  // guards the strings, the result and the objects below
  QString strVideoOutputFullPath_;
  QString strVideoFIFOPath_;
  QVariantMap dictEncodeResult_;
  std::shared_ptr<AssetWriter> assetWriter_;
  std::shared_ptr<AudioExportSession> exporter_;
  std::unique_ptr<SoundStream> assetReaderAudio_;
  // Ends assetReaderAudio_'s reading; a fresh one for each export.
  mutable std::mutex readingsMutex_;  // guards readings_ alone (never held while reading)
  std::shared_ptr<ReadingInterrupt> readings_ = std::make_shared<ReadingInterrupt>();
  class FrameReadAhead;
  std::unique_ptr<FrameReadAhead> readAhead_;  // the input blocks' thread only
  QSize size_;

  std::atomic<bool> bCancelRequest_{false};
  std::atomic<bool> bVideoReadThreadFinished_{false};
  std::atomic<bool> bVideoWriteThreadFinished_{false};
  std::atomic<bool> bAudioThreadFinished_{false};
  std::atomic<bool> failed_{false};
  std::atomic<bool> renderStarted_{false};
  std::atomic<bool> workFilesRemoved_{false};
  quint64 generation_ = 0;  // this export's number among the process's exports
  std::atomic<std::int64_t> framesWritten_{0};
  StageTimes stageTimes_;
  std::int64_t frameCounter_ = 0;  // the video block's presentation time, 1/30 s
  bool videoEnded_ = false;        // the video block has handed over to the finish
};

}  // namespace tessaly

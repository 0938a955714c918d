#pragma once
// The MPEG-2 streams of a DVD: the show (the project's slides) and the menu's
// motion background (the DVD menu's slides). Each stream is made in two
// steps on the run's own thread: its soundtrack is mixed and exported to the
// temporary M4A file, then the host's DVD render thread writes every frame
// into the frame pipe while the ffmpeg tool reads the pipe and the M4A file
// and writes the ".mpg" stream (DVD-Video MPEG-2 program stream, mp2 sound).
//
// One object serves one run; the main window controller (the ExportHost)
// makes it, keeps it while the run goes on and starts it on the main thread
// with one of the three start operations. A run ends in one of three ways:
// - finished: every stream of the run is written and
//   "NOTIFY_ENCODE_MOVIE_FINISHED" is posted once on the main thread;
// - failed (a soundtrack, a pipe, the tool, or the render thread: a clip
//   whose reading stopped, told in words naming the clip): the stream being
//   made is removed, nothing further runs, and the host's
//   movieEncoderDidFail() is called on the main thread with "result" false
//   and "desc";
// - cancelled (the project's bExportProgressCancelButtonClicked): the
//   soundtrack export or the tool is stopped, the stream being made is
//   removed, nothing is posted and the cancelled handler runs on the main
//   thread.
// Progress: "NOTIFY_ENCODE_MPEGII_PROGRESS" (sender this object) with the
// "tempbackgroundmusic" step while a soundtrack is made; the render thread
// reports the frames with the "ffmmpegiidvd" step.
//
// Threads: the run's stream thread is counted in the base's threads; it
// starts each stream's render thread and tool thread and waits for both to
// end, so waitUntilThreadsEnd() and notifyWhenThreadsEnd() cover all three.
// Nothing of a run is detached: its owner cancels it and waits there.
//
// The work files have fixed names in the private temporary folder, so only
// one run exists at a time.

#include "encode/FFMMCreateObjectBase.h"
#include "encode/ThreadEndSignal.h"

#include <QSizeF>
#include <QStringList>

#include <functional>

namespace tessaly {

class AudioExportSession;
class ExportHost;

class DVDMPEGIICreateObject : public FFMMCreateObjectBase {
 public:
  enum class Stream { Show, Menu };

  explicit DVDMPEGIICreateObject(std::shared_ptr<ExportHost> host = {});

  // "<stem>_temp_video.m2v" in the private temporary folder.
  static QString strTempM2VVideoFullPath();
  // Removes the four work files (the two pipes, the soundtrack, the m2v
  // file); what is not there is skipped. Called at start-up, by every start
  // and by every stream step.
  static void deleteTempFiles();
  // {"tempbackgroundmusic": {0.0, 0.1, ...}, "ffmmpegiidvd": {0.1, 0.9, ...}},
  // each with "start", "step" and the localised "desc".
  static QVariantMap dictEncodingProgressStep();

  // The ffmpeg output options for a TV system and aspect.
  static QString targetString(bool pal, bool aspect16x9);
  // The video filter that puts the 16:9 frames into the picture's area of
  // the DVD frame (dvd/DVDPictureArea.h): at 4:3 scaled to the full width
  // and padded with black above and below; "" at 16:9, where the target's
  // own scaling fills the frame.
  static QString videoFilter(bool pal, bool aspect16x9);
  // The tool's arguments for frames of `size` from `videoFifo`, the
  // soundtrack `m4a`, the video filter (none when ""), the target options
  // and the stream `output`. Paths go as "file:" URLs of their absolute
  // paths, so no name reads as an option.
  static QStringList ffmpegArguments(QSizeF size, const QString& videoFifo, const QString& m4a,
                                     const QString& filter, const QString& target, const QString& output);
  // Whether ffmpeg's closing frame count covers a show of `totalFrames`
  // drawn at 30 frames a second (frame 0 is dropped) and written at the
  // target's rate.
  static bool framesComplete(qint64 encoded, quint64 totalFrames, bool pal);

  // ---- Start operations (main thread); true when a run was started ----
  // The show alone: {"strOutputFullPath": show file}.
  bool startRun(const QVariantMap& args);
  // The menu alone: {"strOutputFullPath": menu file}.
  bool startRunDVDMenu(const QVariantMap& args);
  // The DVD road: the menu when the DVD-menu settings' bUseDVDMenu is set,
  // then the show. {"strOutputFullPath": show file,
  // "strDVDMenuOutputFullPath": menu file}.
  bool startRunDVDMenuAndSlideshow(const QVariantMap& args);

  // ---- The run's threads ----
  void startRunThreadProc(const QVariantMap& pipes);
  void startRunDVDMenuThreadProc(const QVariantMap& pipes);
  void startRunDVDMenuAndSlideshowThreadProc(const QVariantMap& args);
  // The stream step: runs the tool on {"strVideoFIFO", "strAudioFIFO"}
  // until it ends or the run is cancelled.
  void startFFMMEncodeProc(const QVariantMap& pipes);

  // Called on the main thread once a cancelled run's threads have all
  // ended (its tool stopped, its stream removed), since a cancel posts
  // nothing. Set before the start.
  void setCancelledHandler(std::function<void()> handler) { cancelledHandler_ = std::move(handler); }

  // Tests only: runs on the run's thread just before a run that made its
  // streams hands its success to the main thread. Set it while no run runs.
  static void setBeforeSuccessReportedForTesting(std::function<void()> hook);

  bool bNeedCreateDVDMenuAndSlideshow() const { return bNeedCreateDVDMenuAndSlideshow_.load(); }
  // Whether the run's threads have all ended.
  bool runFinished() const { return runFinished_.load(); }

 private:
  bool startThread(const QVariantMap& args, void (DVDMPEGIICreateObject::*proc)(const QVariantMap&));
  // One stream: soundtrack, then render thread and tool. True when written.
  bool makeStream(Stream stream, const QString& output);
  void endRun(bool postFinished);

  Stream stream_ = Stream::Show;
  std::function<void()> cancelledHandler_;
  std::atomic<bool> bNeedCreateDVDMenuAndSlideshow_{false};
  ThreadEndSignal renderEnded_;  // raised by the running stream's render thread
  std::atomic<bool> runFinished_{false};
};

}  // namespace tessaly

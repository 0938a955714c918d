#pragma once
// A second way to make an MP4 movie: the project's soundtrack is exported to
// the temporary M4A file, then the ffmpeg tool reads raw BGRA frames from
// the frame pipe (written by the host's render thread createMP4ReadRGBAThreadProc)
// together with that file and writes H.264 video (4:2:0) and AAC audio into
// the movie.
//
// Made by its starter with the host (the main window controller), which
// keeps it while it runs; startEncodeMovie({"strOutputFullPath": path}) on
// the main thread starts it. It ends in one of three ways:
// - finished: the movie is at the output path and
//   "NOTIFY_ENCODE_MOVIE_FINISHED" is posted once on the main thread (no
//   object, no user information);
// - failed (the soundtrack, the pipes, the tool, or the render thread: a clip
//   whose reading stopped, told in words naming the clip): nothing is left
//   at the output path and the host's movieEncoderDidFail() is called on the
//   main thread with "result" false and "desc";
// - cancelled (the project's bExportProgressCancelButtonClicked): the
//   soundtrack export or the tool is stopped, nothing is left at the output
//   path and nothing is posted.
// Progress: "NOTIFY_ENCODE_MPEGII_PROGRESS" from the supervising thread with
// the "tempbackgroundmusic" step while the soundtrack is mixed; the render
// thread reports the frames.
//
// Threads: the supervising thread, the render thread and the encoder
// thread (which runs the tool) meet through atomic flags and the pipe.

#include "encode/FFMMCreateObjectBase.h"
#include "encode/ThreadEndSignal.h"

#include <QSize>
#include <QStringList>

namespace tessaly {

class AudioExportSession;
class ExportHost;

class FFMMP4CreateObject : public FFMMCreateObjectBase {
 public:
  explicit FFMMP4CreateObject(std::shared_ptr<ExportHost> host = {});

  // {"tempbackgroundmusic": {0.0, 0.1, "Creating background music ..."},
  //  "ffmmp4": {0.1, 0.9, "Encoding slideshow to video now, please waiting..."}},
  // each with "start", "step" and the localised "desc".
  static QVariantMap dictEncodingProgressStep();

  // The tool's arguments for frames of `size` from `videoFifo`, the
  // soundtrack `m4a` and the movie `output`. Every path is passed as a
  // "file:" URL of its absolute path, so no name can read as an option or
  // another protocol.
  static QStringList ffmpegArguments(QSize size, const QString& videoFifo, const QString& m4a, const QString& output);

  // The supervising thread: soundtrack, then the render and encoder threads.
  void startEncodeMovieThreadProc(const QVariantMap& args) override;
  // The encoder thread: runs the tool until it ends or the export is
  // cancelled. `args` holds "strVideoFIFO" and "strAudioFIFO".
  void startFFMMEncodeProc(const QVariantMap& args);
  void deInitVar() override;

  // Whether the render thread has ended.
  bool renderThreadFinished() const { return renderEnded_.raised(); }

 private:
  ThreadEndSignal renderEnded_;  // raised by the render thread as it ends
  ThreadEndSignal toolEnded_;    // raised by the encoder thread as it ends
};

}  // namespace tessaly

#pragma once
// The export render threads and the progress observer that sit with the
// main window controller (ExportHost): every export draws its pictures the
// same way, a thread with its own OpenGL context driving the director
// through the whole show into an RGBConverterObject, which writes frames 1
// to N-1 into the frame pipe (frame 0 is drawn and dropped).
//
// The four routes differ in their slides, their stop condition and what
// they leave behind:
// - movie: the project's slides; stops when its encoder's writer side has
//   ended early (cancel or failure); leaves the pipe; sets the encoder's
//   bVideoReadThreadFinished at the end;
// - DVD and ffmpeg movie: the project's slides; stop on the project's cancel
//   flag, tested before every frame; remove the pipe at the end;
// - DVD menu: the DVD menu's slides, and sets the project's encoding flag.
// Progress goes to the host on the main thread once a frame is written, and
// 1.0 at the end.

#include "encode/ExportServices.h"
#include "platform/NotificationCenter.h"

namespace tessaly {

enum class ExportRoute { Movie, DVD, DVDMenu, FFmpegMovie };

// Runs one render thread body on the calling thread until the show has been
// drawn or the route's stop condition holds.
void runExportRenderThread(ExportHost& host, const RenderThreadArgs& args, ExportRoute route);

// Observes "NOTIFY_ENCODE_MPEGII_PROGRESS" from any sender for the host:
// progress = "baseinfo"'s step x "progress" + its start, passed to the
// host's updateCompressProcess() and, as text, updateCompressInfo() on the
// main thread. Observes while the guard lives.
ObserverGuard initByOpenGLConvert_Catg(std::weak_ptr<ExportHost> host);
// The observer's work for one notification.
void notifyEncodeMpegiiProgress(ExportHost& host, const Notification& note);

}  // namespace tessaly

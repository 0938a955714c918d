#pragma once
// The show the export benchmark plays: generated photos or an existing
// bundle, and the frames of it the encoder-only baseline encodes.

#include "encode/ExportServices.h"
#include "model/SlideshowProject.h"

#include <QImage>
#include <QSize>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tessaly {
class GLContext;
}

namespace tessaly::bench {

// A photo-like 1280 x 853 picture, one of its own for each `index`: a
// gradient sky, shapes of many sizes and fine detail, so the encoder has
// real work.
QImage generatedPhoto(int index);

// A bundle project of `photos` generated 1280 x 853 photos (4 s each, 2 s
// transitions) and a generated song as long as the show; the open project.
// With `backgrounds` each photo also gets the blurred background picture
// import makes (the default theme draws it behind the photo); without, the
// background is black. With `clipSeconds` > 0 a 1080p H.264 clip of that
// length with sound (made by the ffmpeg tool into the bundle) is a slide
// between the photos, at the middle of the show.
SlideshowProjectPtr makeGeneratedShow(int photos, bool backgrounds, QString* error, int clipSeconds = 0);
// The bundle at `path`, opened as the open project.
SlideshowProjectPtr openBundle(const QString& path, QString* error);

// Draws frames [from, from + count) of the open project's show at `size` on
// a thread of its own and hands each to `sink` as a pipe frame (BGRA, rows
// top first) while this thread serves the event loop. False when no context
// could be made or `sink` answered false.
using FrameSink = std::function<bool(const std::vector<unsigned char>& frame)>;
bool drawFrames(ExportFrameSource& director, GLContext* mainContext, const SlideshowProjectPtr& project, QSize size,
                quint64 from, quint64 count, const FrameSink& sink);
// Draws frames [from, from + count) of the open project's show at `size` on
// a thread of its own and keeps them as pipe frames (BGRA, rows top first).
bool renderFrames(ExportFrameSource& director, GLContext* mainContext, const SlideshowProjectPtr& project, QSize size,
                  quint64 from, int count, std::vector<std::vector<unsigned char>>* frames);

// Drawing alone, frame by frame through the export's converter (each frame
// drawn and read back at once, nothing encoded): CPU and wall milliseconds a
// frame summed by kind ("photo", "fade-in" or the transition's class).
// With `hashes` set, writes one line a frame: its number and a 64-bit hash
// of its pixels, for checking that a change of the drawing keeps every
// picture the same. `dumpEvery` > 0 also keeps every such frame as raw RGBA
// in `dumpDir` (frame_<n>.rgba) for a numerical comparison.
struct DrawTimes {
  struct Kind {
    int frames = 0;
    double cpuMs = 0;
    double wallMs = 0;
  };
  std::map<std::string, Kind> kinds;
  Kind total;
};
bool timeDrawing(ExportFrameSource& director, GLContext* mainContext, const SlideshowProjectPtr& project, QSize size,
                 const QString& hashes, int dumpEvery, const QString& dumpDir, DrawTimes* times);

}  // namespace tessaly::bench

#pragma once
// The show the export benchmark plays: generated photos or an existing
// bundle, and the frames of it the encoder-only baseline encodes.

#include "encode/ExportServices.h"
#include "model/SlideshowProject.h"

#include <QSize>

#include <memory>
#include <vector>

namespace tessaly {
class GLContext;
}

namespace tessaly::bench {

// A bundle project of `photos` generated 1280 x 853 photos (4 s each, 2 s
// transitions) and a generated song as long as the show; the open project.
SlideshowProjectPtr makeGeneratedShow(int photos, QString* error);
// The bundle at `path`, opened as the open project.
SlideshowProjectPtr openBundle(const QString& path, QString* error);

// Draws frames [from, from + count) of the open project's show at `size` on
// a thread of its own and keeps them as pipe frames (BGRA, rows top first).
bool renderFrames(ExportFrameSource& director, GLContext* mainContext, const SlideshowProjectPtr& project, QSize size,
                  quint64 from, int count, std::vector<std::vector<unsigned char>>* frames);

}  // namespace tessaly::bench

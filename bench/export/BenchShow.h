#pragma once
// The show the export benchmark plays: generated photos or an existing
// bundle, and a director stand-in that plays the open project's slides with
// the renderer's own slide drawing and transitions (each slide over the
// cloud background, the nine transitions in turn).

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

class BenchDirector : public ExportFrameSource {
 public:
  BenchDirector();
  ~BenchDirector() override;
  void setSlideshowArray(const QList<SlideItemPtr>& slides) override;
  void setRgbConverterObject(std::shared_ptr<FrameConverterObject> converter) override;
  void setNCurrentFrame(quint64 frame) override { current_ = frame; }
  quint64 nTotalFrames() override;
  bool playOneFrame() override;

 private:
  struct Gl;
  void drawFrame(quint64 frame);
  void prepare(int index);

  QList<SlideItemPtr> slides_;
  std::vector<quint64> starts_;  // first frame of each slide's photo part
  quint64 fadeIn_ = 0;
  quint64 total_ = 0;
  quint64 current_ = 0;
  std::shared_ptr<FrameConverterObject> converter_;
  std::unique_ptr<Gl> gl_;
};

// Draws frames [from, from + count) of the open project's show at `size` on
// a thread of its own and keeps them as pipe frames (BGRA, rows top first).
bool renderFrames(BenchDirector& director, GLContext* mainContext, const SlideshowProjectPtr& project, QSize size,
                  quint64 from, int count, std::vector<std::vector<unsigned char>>* frames);

}  // namespace tessaly::bench

#pragma once
// The show's director as the export road sees it: ExportFrameSource over the
// renderer's SlideshowDirector. The export's converter is lent to the
// director through the director's converter seam (FrameConverterTarget), so
// each frame ends in the converter's offscreen frame buffer.
//
// Threads: as ExportFrameSource (one render thread at a time, its context
// current).

#include "encode/ExportServices.h"

#include <memory>
#include <vector>

namespace tessaly {

class SlideshowDirector;
class VideoSlideItem;

class DirectorFrameSource : public ExportFrameSource {
 public:
  explicit DirectorFrameSource(std::shared_ptr<SlideshowDirector> director);

  void setSlideshowArray(const QList<SlideItemPtr>& slides) override;
  void setRgbConverterObject(std::shared_ptr<FrameConverterObject> converter) override;
  void setNCurrentFrame(quint64 frame) override;
  quint64 nTotalFrames() override;
  bool playOneFrame() override;
  // A clip slide of the show whose reading was stopped.
  QString drawingFailure() override;
  void finishDrawing() override;

  const std::shared_ptr<SlideshowDirector>& director() const { return director_; }

 private:
  std::shared_ptr<SlideshowDirector> director_;
  std::vector<std::shared_ptr<VideoSlideItem>> clipSlides_;
};

}  // namespace tessaly

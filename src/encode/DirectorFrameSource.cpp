/*
 * Adapts a SlideshowDirector to the export frame source interface, and most calls pass straight
 * through to the director. The export's converter is wrapped in a ConverterTarget, so the director
 * draws each frame into that converter's offscreen frame buffer. When the slide array is set, the
 * video clip slides are also kept aside, and drawingFailure scans only those for a stopped
 * reading.
 */
#include "encode/DirectorFrameSource.h"

#include "encode/FrameConverterObject.h"
#include "model/VideoSlideItem.h"
#include "render/FrameBufferObject.h"
#include "render/FrameConverterTarget.h"
#include "render/SlideshowDirector.h"

namespace tessaly {

namespace {

// Lends an export converter's offscreen frame buffer to the director.
class ConverterTarget : public FrameConverterTarget {
 public:
  explicit ConverterTarget(std::shared_ptr<FrameConverterObject> converter) : converter_(std::move(converter)) {}
  void switchOffScreenFBO() override { converter_->switchOffScreenFBO(); }
  void switchOffScreenFBOForFlatFrame() override {
    // Flat frames use the same offscreen buffer, switched without a depth attachment.
    converter_->switchOffScreenFBO(FrameBufferObject::Depth::Without);
  }
  FrameBufferObject* fboOffScreen() const override { return converter_->fboOffScreen().get(); }

 private:
  std::shared_ptr<FrameConverterObject> converter_;
};

}  // namespace

DirectorFrameSource::DirectorFrameSource(std::shared_ptr<SlideshowDirector> director)
    : director_(std::move(director)) {}

void DirectorFrameSource::setSlideshowArray(const QList<SlideItemPtr>& slides) {
  director_->setSlideshowArray(slides);
  // Cleared before refilling so that a second show does not keep the clips of the one before.
  clipSlides_.clear();
  for (const SlideItemPtr& slide : slides)
    if (auto clip = std::dynamic_pointer_cast<VideoSlideItem>(slide)) clipSlides_.push_back(std::move(clip));
}

void DirectorFrameSource::setRgbConverterObject(std::shared_ptr<FrameConverterObject> converter) {
  // A null converter reaches the director as null, not as a wrapper around an empty pointer.
  director_->setRgbConverterObject(converter ? std::make_shared<ConverterTarget>(std::move(converter)) : nullptr);
}

void DirectorFrameSource::setNCurrentFrame(quint64 frame) { director_->setNCurrentFrame(frame); }

quint64 DirectorFrameSource::nTotalFrames() { return director_->nTotalFrames(); }

bool DirectorFrameSource::playOneFrame() { return director_->playOneFrame(); }

QString DirectorFrameSource::drawingFailure() {
  // The first clip in show order with a non-empty error decides; an empty result means no clip was
  // stopped.
  for (const auto& clip : clipSlides_)
    if (QString stopped = clip->readingStoppedError(); !stopped.isEmpty()) return stopped;
  return {};
}

void DirectorFrameSource::finishDrawing() { director_->stopLoaders(); }

}  // namespace tessaly

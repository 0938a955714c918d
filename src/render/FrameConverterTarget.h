#pragma once
// What the director needs of an export's frame converter: the offscreen
// frame buffer each export frame ends in. The export's converter
// (FrameConverterObject of the encoding subsystem) implements it and is
// installed with SlideshowDirector::setRgbConverterObject for the length of
// one export; while one is installed the preview draws nothing.
//
// Threads: called on the export's render thread only, with the converter's
// context current or about to be made current.

namespace tessaly {

class FrameBufferObject;

class FrameConverterTarget {
 public:
  virtual ~FrameConverterTarget() = default;
  // Makes the converter's context current, creates the offscreen frame
  // buffer on first use and binds it (with its viewport).
  virtual void switchOffScreenFBO() = 0;
  // The same for a flat frame (layers back to front, no depth test): bound
  // without the depth buffer, which makes such frames cheaper to draw on
  // the software renderer. By default the ordinary binding.
  virtual void switchOffScreenFBOForFlatFrame() { switchOffScreenFBO(); }
  // The offscreen frame buffer; null before the first switchOffScreenFBO().
  virtual FrameBufferObject* fboOffScreen() const = 0;
};

}  // namespace tessaly

#pragma once
// Mask wipe: the incoming picture replaces the outgoing one in the order a
// grey mask picture gives (resources masks/01.jpg .. 50.jpg; dark first).

#include "render/transitions/SlideshowTransition.h"

#include <memory>

namespace tessaly {

class TextureObject;

class SlideshowTransitionMask : public SlideshowTransition {
 public:
  static constexpr int kMaskCount = 50;

  SlideshowTransitionMask();
  ~SlideshowTransitionMask() override;

  // A random mask of the 50.
  void initTransition() override;
  // The mask the picker chose: picture index + 1.
  void initTransition(int index);
  void transition(quint64 position) override;
  bool drawsFlat() const override { return true; }
  bool samplesFramesOneToOne() const override { return true; }

  // The mask picture number in use (1-based).
  int maskNumber() const { return maskNumber_; }

 private:
  void chooseMask(int number);

  std::unique_ptr<TextureObject> maskTexture_;
  int maskNumber_ = 1;
  int loadedMask_ = 0;
  float textRatio_ = 4.0f / 3.0f;
  float fBlendFactor_ = 0.0f;
};

}  // namespace tessaly

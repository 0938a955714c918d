/*
 * Builds the nine transitions once into fixed slots and hands them out. getRandomTransition draws
 * a slot, sets 30 frames per second and half the default frame count, falling back to the current
 * project's count, then re-initialises the transition. getTransitionByInfo maps the info map's
 * category and index to a slot, falling back to random for indices it does not know. Returned
 * pointers remain owned by the manager.
 */
#include "render/transitions/TransitionManager.h"

#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "render/RenderRandom.h"
#include "render/transitions/SlideshowTransition3DMove.h"
#include "render/transitions/SlideshowTransitionAlphaBlend.h"
#include "render/transitions/SlideshowTransitionDoor.h"
#include "render/transitions/SlideshowTransitionExchange3D.h"
#include "render/transitions/SlideshowTransitionFlipOver.h"
#include "render/transitions/SlideshowTransitionGrayscale.h"
#include "render/transitions/SlideshowTransitionMask.h"
#include "render/transitions/SlideshowTransitionNivo.h"
#include "render/transitions/SlideshowTransitionNivoBox.h"

namespace tessaly {

namespace {
constexpr char kRandom[] = "Random";
constexpr char kMask[] = "Mask";
constexpr char k3D[] = "3D";
constexpr const char* kBlend = model::kAlphaBlendCategory;
constexpr char kSlices[] = "Slices";
// Matches the push order in createTransitioArray, where the mask wipe is the eighth entry.
constexpr int kMaskSlot = 7;
}  // namespace

TransitionManager::TransitionManager() { createTransitioArray(); }

TransitionManager::~TransitionManager() = default;

// This order fixes the slot numbers that kMaskSlot and the slot tables in getTransitionByInfo rely
// on, so reordering breaks those mappings.
void TransitionManager::createTransitioArray() {
  transitionArray_.clear();
  transitionArray_.push_back(std::make_unique<SlideshowTransition3DMove>());
  transitionArray_.push_back(std::make_unique<SlideshowTransitionDoor>());
  transitionArray_.push_back(std::make_unique<SlideshowTransitionFlipOver>());
  transitionArray_.push_back(std::make_unique<SlideshowTransitionExchange3D>());
  transitionArray_.push_back(std::make_unique<SlideshowTransitionNivo>());
  transitionArray_.push_back(std::make_unique<SlideshowTransitionGrayscale>());
  transitionArray_.push_back(std::make_unique<SlideshowTransitionNivoBox>());
  transitionArray_.push_back(std::make_unique<SlideshowTransitionMask>());
  transitionArray_.push_back(std::make_unique<SlideshowTransitionAlphaBlend>());
}

SlideshowTransition* TransitionManager::transitionAt(int slot) const {
  if (slot < 0 || slot >= static_cast<int>(transitionArray_.size())) return nullptr;
  return transitionArray_[static_cast<size_t>(slot)].get();
}

SlideshowTransition* TransitionManager::getRandomTransition() {
  if (transitionArray_.empty()) return nullptr;
  // renderRand() % 9 picks the slot, and the choice is kept in transitionObj_.
  SlideshowTransition* chosen = transitionAt(renderRand() % static_cast<int>(transitionArray_.size()));
  transitionObj_ = chosen;
  chosen->setNFrameRate(30);
  int frames = defaultTransitionFrames_;
  // A negative default means unset, so the open project's count is used. With no project, frames
  // stays -1 and the instance keeps its previous length. A count of 90 gives 45 frames.
  if (frames < 0) {
    auto project = SlideshowProject::currentProject();
    frames = project ? project->nTransitionDurationFrameCount() : -1;
  }
  if (frames >= 0) chosen->setNTotalTransitionFrame(frames / 2);
  chosen->initTransition();
  return chosen;
}

SlideshowTransition* TransitionManager::getTransitionByInfo(const QVariantMap& info) {
  const QString category = info.value(model::kTransitionCategory).toString();
  // An empty map also yields an empty category, and either case leads to random.
  if (info.isEmpty() || category == kRandom) return getRandomTransition();
  const int index = info.value(model::kTransitionIndex).toInt();

  if (category == kMask) {
    // The static_cast depends on slot 7 holding the mask wipe. initTransition(index) chooses mask
    // index + 1, and the generic initTransition below is not called.
    auto* mask = static_cast<SlideshowTransitionMask*>(transitionAt(kMaskSlot));
    mask->initTransition(index);
    return mask;
  }
  int slot = -1;
  if (category == k3D) {
    // Picker index 0..3 maps to Door, Flip Over, Exchange and Move, so index 3 gives slot 0.
    static constexpr int kSlots3D[] = {1, 2, 3, 0};
    if (index >= 0 && index < 4) slot = kSlots3D[index];
  } else if (category == kBlend) {
    if (index == 0) slot = 5;
    if (index == 1) slot = 8;
  } else if (category == kSlices) {
    if (index == 0) slot = 4;
    if (index == 1) slot = 6;
  } else {
    // Unknown categories return slot 0 without initTransition, so it carries its last run's state.
    return transitionAt(0);
  }
  // A known category with an index out of range falls to random, which already initialises;
  // initTransition then runs a second time.
  SlideshowTransition* chosen = slot >= 0 ? transitionAt(slot) : getRandomTransition();
  chosen->initTransition();
  return chosen;
}

}  // namespace tessaly

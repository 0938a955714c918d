#include "platform/media/ClipPictureRing.h"

#include <algorithm>

namespace tessaly {

ClipPictureRing::ClipPictureRing(unsigned char* memory, std::shared_ptr<void> keep, int slotCount,
                                 qsizetype slotBytes)
    : memory_(memory), keep_(std::move(keep)), slotCount_(slotCount), slotBytes_(slotBytes), held_(size_t(slotCount)) {}

std::shared_ptr<ClipPictureRing> ClipPictureRing::make(unsigned char* memory, std::shared_ptr<void> keep, int slotCount,
                                                       qsizetype slotBytes) {
  return std::shared_ptr<ClipPictureRing>(new ClipPictureRing(memory, std::move(keep), slotCount, slotBytes));
}

std::shared_ptr<ClipPictureRing> ClipPictureRing::makeOwn(int slotCount, qsizetype slotBytes) {
  // Not zeroed: a slot's pages are touched only when a picture is written.
  std::shared_ptr<unsigned char[]> memory(new unsigned char[size_t(slotCount) * size_t(slotBytes)]);
  unsigned char* start = memory.get();
  return make(start, std::move(memory), slotCount, slotBytes);
}

int ClipPictureRing::takeFreeSlot() {
  std::lock_guard lock(mutex_);
  const auto free = std::find(held_.begin(), held_.end(), false);
  if (free == held_.end()) return -1;
  *free = true;
  return int(free - held_.begin());
}

void ClipPictureRing::giveBack(int index) {
  std::lock_guard lock(mutex_);
  held_[size_t(index)] = false;
}

ClipFrame ClipPictureRing::lend(int index, QSize size, double seconds) {
  ClipFrame frame;
  frame.width = size.width();
  frame.height = size.height();
  frame.seconds = seconds;
  frame.pixels = slot(index);
  frame.lent = true;
  // The frame's storage is the slot itself; its release gives the slot back
  // and holds the ring (and so its memory) until then.
  frame.storage = std::shared_ptr<const unsigned char>(
      frame.pixels, [ring = shared_from_this(), index](const unsigned char*) { ring->giveBack(index); });
  return frame;
}

int ClipPictureRing::slotsHeld() const {
  std::lock_guard lock(mutex_);
  return int(std::count(held_.begin(), held_.end(), true));
}

}  // namespace tessaly

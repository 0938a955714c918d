#pragma once
// The picture slots a clip stream converts its pictures into, lent to the
// frames it hands out (ClipFrame) instead of copied out of them.
//
// The stream that owns the ring takes a free slot, has the next picture
// converted into it, and lends it: the frame holds the slot until its last
// copy goes, and only then is the slot taken again. The ring's memory is kept
// by the ring, and the ring by every frame lent from it, so a frame outlives
// its stream safely. With every slot held, takeFreeSlot() says so and the
// stream hands out a frame of its own instead.
//
// Threads: any thread; a frame may go on a thread other than the stream's
// (the drawing thread drops the picture it uploaded).

#include "platform/media/ClipFrame.h"

#include <QSize>

#include <memory>
#include <mutex>
#include <vector>

namespace tessaly {

class ClipPictureRing : public std::enable_shared_from_this<ClipPictureRing> {
 public:
  // `slotCount` slots of `slotBytes` each from `memory`, which `keep` keeps
  // alive (a mapping's owner, a buffer) for as long as the ring lives.
  static std::shared_ptr<ClipPictureRing> make(unsigned char* memory, std::shared_ptr<void> keep, int slotCount,
                                               qsizetype slotBytes);
  // A buffer of the process's own as the ring's memory (untouched until a
  // picture is written into a slot).
  static std::shared_ptr<ClipPictureRing> makeOwn(int slotCount, qsizetype slotBytes);

  int slotCount() const { return slotCount_; }
  qsizetype slotBytes() const { return slotBytes_; }
  unsigned char* slot(int index) const { return memory_ + qsizetype(index) * slotBytes_; }

  // Marks a slot no one holds as taken and returns it; -1 when all are held.
  int takeFreeSlot();
  // A slot taken and not lent (its picture did not come) is free again.
  void giveBack(int index);
  // The frame of a taken slot holding a picture of `size`, which must fit the
  // slot: the slot is free again once the frame and every copy of it have gone.
  ClipFrame lend(int index, QSize size, double seconds);
  // Slots taken or held by frames (tests).
  int slotsHeld() const;

 private:
  ClipPictureRing(unsigned char* memory, std::shared_ptr<void> keep, int slotCount, qsizetype slotBytes);

  unsigned char* const memory_;
  const std::shared_ptr<void> keep_;
  const int slotCount_;
  const qsizetype slotBytes_;
  mutable std::mutex mutex_;
  std::vector<bool> held_;
};

}  // namespace tessaly

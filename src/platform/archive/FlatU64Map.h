#pragma once
// A map from 64-bit keys to 64-bit values for the archive writer's look-ups
// (numbers already stored, objects already encoded, key pointers already
// seen). Open addressing in one flat array: a look-up is a multiply and
// usually one probe, and an insertion allocates nothing until the table
// grows. Every key is valid (there is no reserved empty key). Keys are mixed
// with the process's random hash seed, so numbers read from a crafted file
// cannot be chosen to pile up in one run of slots.
//
// A plain value used by one thread at a time.

#include <QHashFunctions>
#include <QtGlobal>

#include <utility>
#include <vector>

namespace tessaly::archive_detail {

class FlatU64Map {
 public:
  FlatU64Map() : seed_(quint64(QHashSeed::globalSeed())) {}

  // The value stored for `key`, or nullptr. The pointer is valid until the
  // next insertion.
  quint64* find(quint64 key) {
    if (slots_.empty()) return nullptr;
    for (size_t i = index(key);; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (!s.used) return nullptr;
      if (s.key == key) return &s.value;
    }
  }

  // Stores `value` for `key` unless the key is present. Answers the stored
  // value (valid until the next insertion) and whether this call stored it.
  std::pair<quint64*, bool> tryEmplace(quint64 key, quint64 value) {
    if ((size_ + 1) * 2 > slots_.size()) grow();
    for (size_t i = index(key);; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (!s.used) {
        s = Slot{key, value, true};
        ++size_;
        return {&s.value, true};
      }
      if (s.key == key) return {&s.value, false};
    }
  }

  size_t size() const { return size_; }

 private:
  struct Slot {
    quint64 key = 0;
    quint64 value = 0;
    bool used = false;
  };

  size_t index(quint64 key) const {
    // The finalizer of MurmurHash3: spreads pointers (aligned, so low bits
    // are zero) and small integers over the whole table.
    key ^= seed_;
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    return size_t(key) & mask_;
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    const size_t capacity = old.empty() ? 64 : old.size() * 2;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    size_ = 0;
    for (const Slot& s : old) {
      if (s.used) tryEmplace(s.key, s.value);
    }
  }

  quint64 seed_;
  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t size_ = 0;
};

}  // namespace tessaly::archive_detail

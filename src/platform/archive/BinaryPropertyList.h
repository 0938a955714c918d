#pragma once
// The binary property-list layout ("bplist00"): a header, the objects one
// after another, an offset table and a 32-byte trailer. Containers refer to
// their elements by object number, so one object may be shared by many
// containers.
//
// BinaryPlistReader reads objects on demand straight from the buffer and never
// expands shared references into a tree: a file whose objects are shared a
// million times over costs no more memory than its own size. Every offset,
// length and reference is checked against the buffer before use, so a
// truncated or crafted file gives an error, never a read out of bounds.
//
// BinaryPlistWriter collects objects and lays them out; equal strings, numbers
// and booleans are stored once. Objects are numbered in the order they are
// added, so the same calls always give the same bytes.
//
// Both are plain values used by one thread at a time.

#include "platform/archive/FlatU64Map.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace tessaly::bplist {

enum class Kind : std::uint8_t { Null, Bool, Int, Real, Date, Data, String, Uid, Array, Set, Dict };

// One object as found in the buffer. Scalars carry their value; strings and
// data point into the buffer; containers carry their element count and where
// their references start.
struct Object {
  Kind kind = Kind::Null;
  bool boolean = false;
  qint64 integer = 0;       // Int (signed view); Uid
  quint64 unsignedInt = 0;  // Int: the value when it does not fit a qint64
  bool isUnsigned = false;  // Int: the value is above INT64_MAX
  double real = 0;          // Real, Date (seconds since 2001-01-01 UTC)
  bool singlePrecision = false;  // Real stored in 4 bytes
  bool utf16 = false;            // String stored as UTF-16 (else ASCII / UTF-8)
  bool utf8 = false;
  qsizetype count = 0;   // Data/String: bytes or UTF-16 units; containers: elements
  qsizetype start = 0;   // offset of the payload (bytes, characters or references)
};

class BinaryPlistReader {
 public:
  // Checks the header, the trailer and the offset table. The reader keeps a
  // (shared, implicitly copied) reference to `data`.
  bool open(const QByteArray& data, QString* error);

  quint64 objectCount() const { return numObjects_; }
  quint64 topObject() const { return topObject_; }

  // Reads object `index`; false with *error when the index, its offset or a
  // size it claims lies outside the file.
  bool object(quint64 index, Object* out, QString* error) const;
  // Element `i` of an Array or Set; key `i` of a Dict (i < count) and value
  // `i` at count + i. Checked against the object count.
  bool reference(const Object& container, qsizetype i, quint64* out, QString* error) const;

  QString string(const Object& object) const;
  QByteArray data(const Object& object) const;

  // True when `data` starts like a binary property list.
  static bool looksBinary(const QByteArray& data);

 private:
  QByteArray data_;
  const unsigned char* bytes_ = nullptr;
  quint64 numObjects_ = 0;
  quint64 topObject_ = 0;
  quint64 offsetTable_ = 0;  // objects live in [8, offsetTable_)
  int offsetSize_ = 0;
  int refSize_ = 0;
};

class BinaryPlistWriter {
 public:
  using Ref = quint64;

  BinaryPlistWriter();

  Ref addNull();
  Ref addBool(bool value);
  Ref addInt(qint64 value);
  Ref addUnsigned(quint64 value);
  Ref addReal(double value);
  Ref addFloat(float value);
  Ref addDate(double secondsSince2001);
  Ref addData(const QByteArray& bytes);
  Ref addString(const QString& text);
  Ref addUid(quint64 value);
  // Containers may be reserved first and filled later, so that a container
  // can be numbered before its elements are made. The elements are copied.
  Ref reserve();
  void setArray(Ref at, const Ref* elements, size_t count);
  void setDict(Ref at, const Ref* keys, const Ref* values, size_t count);
  Ref addArray(const Ref* elements, size_t count);
  Ref addDict(const Ref* keys, const Ref* values, size_t count);
  void setArray(Ref at, const std::vector<Ref>& elements) { setArray(at, elements.data(), elements.size()); }
  void setDict(Ref at, const std::vector<Ref>& keys, const std::vector<Ref>& values);
  Ref addArray(const std::vector<Ref>& elements) { return addArray(elements.data(), elements.size()); }
  Ref addDict(const std::vector<Ref>& keys, const std::vector<Ref>& values);

  // Objects added so far; every Ref is below this.
  quint64 objectCount() const { return entries_.size(); }

  // Lays the objects out with `top` as the root object: one pass to size
  // the file, one to write it into a buffer of exactly that size.
  QByteArray finish(Ref top) const;

 private:
  // Strings and data are stored encoded (marker and payload) back to back in
  // bytes_; other scalars keep their marker and payload in the entry itself;
  // containers keep their references back to back in refs_ (a dictionary's
  // keys, then its values).
  enum class Form : std::uint8_t { Inline, Bytes, Array, Dict };
  struct Entry {
    quint64 a = 0;           // Inline: payload; Bytes: start in bytes_; containers: start in refs_
    quint64 b = 0;           // Bytes: length; containers: references
    std::uint8_t marker = 0; // Inline: the marker byte (a reserved entry not yet set is a null)
    std::uint8_t size = 0;   // Inline: payload bytes after the marker (0, 1, 2, 4 or 8)
    Form form = Form::Inline;
  };
  Ref pushInline(std::uint8_t marker, quint64 payload, int size);
  Ref pushBytes(quint64 start);
  char* grow(size_t bytes);
  void setContainer(Ref at, Form form, const Ref* first, size_t count, const Ref* second);
  void growStringTable();

  std::vector<Entry> entries_;
  std::vector<char> bytes_;
  std::vector<Ref> refs_;
  // Strings stored so far: an open-addressing table of (seeded hash, index
  // into strings_ + 1; 0 is an empty slot).
  struct StringSlot {
    size_t hash = 0;
    quint64 index = 0;
  };
  struct StoredString {
    QString text;
    Ref ref;
  };
  std::vector<StringSlot> stringSlots_;
  std::vector<StoredString> strings_;
  size_t stringSeed_ = 0;
  archive_detail::FlatU64Map ints_;
  archive_detail::FlatU64Map reals_;   // keyed by the bit pattern of the double
  archive_detail::FlatU64Map floats_;  // keyed by the bit pattern of the float
  Ref true_ = ~Ref(0), false_ = ~Ref(0), null_ = ~Ref(0);
};

}  // namespace tessaly::bplist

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
// and booleans are stored once.
//
// Both are plain values used by one thread at a time.

#include <QByteArray>
#include <QHash>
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
  // can be numbered before its elements are made.
  Ref reserve();
  void setArray(Ref at, std::vector<Ref> elements);
  void setDict(Ref at, std::vector<Ref> keys, std::vector<Ref> values);
  Ref addArray(std::vector<Ref> elements);
  Ref addDict(std::vector<Ref> keys, std::vector<Ref> values);

  // Lays the objects out with `top` as the root object.
  QByteArray finish(Ref top) const;

 private:
  struct Entry {
    QByteArray scalar;       // encoded scalar (marker + payload)
    std::uint8_t marker = 0; // 0xA0 array or 0xD0 dict for containers
    std::vector<Ref> refs;   // dict: keys then values
  };
  Ref push(QByteArray encoded);
  std::vector<Entry> entries_;
  QHash<QString, Ref> strings_;
  QHash<qint64, Ref> ints_;
  QHash<quint64, Ref> reals_;   // keyed by the bit pattern of the double
  QHash<quint32, Ref> floats_;
  Ref true_ = ~Ref(0), false_ = ~Ref(0), null_ = ~Ref(0);
};

}  // namespace tessaly::bplist

/*
 * Reads and writes the binary property list format: an 8-byte "bplist0…" header, the objects one
 * after another, a table of each object's offset, and a 32-byte trailer giving the widths of
 * offsets and references, the object count, the root and where the table starts. The reader keeps
 * its own copy of the bytes, checks the trailer once in open(), and then decodes one object at a
 * time on request, bounding each against the offset table. The writer collects entries (inline
 * scalars, pre-encoded byte runs, containers whose references sit in one shared vector), shares
 * equal strings, integers and reals, and lays everything out in finish().
 */
#include "platform/archive/BinaryPropertyList.h"

#include <QHashFunctions>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

namespace tessaly::bplist {

namespace {

// Fixed sizes of the format: the trailer at the end and the magic-and-version header at the start.
constexpr qsizetype kTrailerSize = 32;
constexpr qsizetype kHeaderSize = 8;

// Big-endian unsigned value of `size` bytes (0 to 8); e.g. bytes 01 02 with size 2 give 0x0102 =
// 258.
quint64 readBigEndian(const unsigned char* p, int size) {
  quint64 v = 0;
  for (int i = 0; i < size; ++i) v = (v << 8) | p[i];
  return v;
}

bool setError(QString* error, const QString& message) {
  if (error) *error = message;
  return false;
}

// Smallest width of 1, 2, 4 or 8 bytes that holds value: 255 needs 1, 256 needs 2, 70000 needs 4.
int byteCountFor(quint64 value) {
  if (value <= 0xFF) return 1;
  if (value <= 0xFFFF) return 2;
  if (value <= 0xFFFFFFFFull) return 4;
  return 8;
}

// The exponent the format stores for a width: 1 gives 0, 2 gives 1, 4 gives 2, anything else 3 (8
// bytes).
int log2Size(int size) { return size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3; }

}  // namespace

bool BinaryPlistReader::looksBinary(const QByteArray& data) {
  // Only the first seven bytes are checked, so any version digit after "bplist0" passes.
  return data.startsWith("bplist0");
}

bool BinaryPlistReader::open(const QByteArray& data, QString* error) {
  // data_ keeps the bytes alive for bytes_ and for later string() and data() calls; opening again
  // replaces both.
  data_ = data;
  bytes_ = reinterpret_cast<const unsigned char*>(data_.constData());
  const qsizetype size = data_.size();
  // Smallest file accepted: header, at least one object byte, trailer, which is 41 bytes.
  if (size < kHeaderSize + 1 + kTrailerSize || !looksBinary(data_))
    return setError(error, QStringLiteral("not a binary property list"));
  const unsigned char* trailer = bytes_ + size - kTrailerSize;
  offsetSize_ = trailer[6];
  refSize_ = trailer[7];
  numObjects_ = readBigEndian(trailer + 8, 8);
  topObject_ = readBigEndian(trailer + 16, 8);
  offsetTable_ = readBigEndian(trailer + 24, 8);
  // Widths outside 1 to 8 cannot be held in the 64-bit values readBigEndian returns.
  if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8)
    return setError(error, QStringLiteral("the property list's trailer is damaged"));
  const quint64 tableEnd = quint64(size - kTrailerSize);
  // The offset table must start after the header and the first object byte, and at or before the
  // trailer.
  if (offsetTable_ < quint64(kHeaderSize + 1) || offsetTable_ > tableEnd)
    return setError(error, QStringLiteral("the property list's offset table lies outside the file"));
  // Division instead of multiplication, so a huge object count cannot overflow: 100 bytes of table
  // with 2-byte offsets allow at most 50 objects.
  if (numObjects_ == 0 || numObjects_ > (tableEnd - offsetTable_) / quint64(offsetSize_))
    return setError(error, QStringLiteral("the property list claims more objects than the file holds"));
  if (topObject_ >= numObjects_)
    return setError(error, QStringLiteral("the property list's root object is out of range"));
  return true;
}

bool BinaryPlistReader::object(quint64 index, Object* out, QString* error) const {
  if (index >= numObjects_) return setError(error, QStringLiteral("object reference out of range"));
  // After open(), index < numObjects_ keeps this slot inside the offset table.
  const quint64 offset = readBigEndian(bytes_ + offsetTable_ + index * quint64(offsetSize_), offsetSize_);
  // Objects sit between the header and the offset table; an offset in that range also keeps the
  // marker byte read below inside the file.
  if (offset < quint64(kHeaderSize) || offset >= offsetTable_)
    return setError(error, QStringLiteral("object offset outside the file"));
  // Everything an object claims must lie before the offset table.
  auto fits = [&](quint64 pos, quint64 bytes) { return pos <= offsetTable_ && bytes <= offsetTable_ - pos; };
  // The high nibble picks the type and the low nibble carries a width or count: 0x5A is an ASCII
  // string of 10 bytes.
  const std::uint8_t marker = bytes_[offset];
  const int high = marker >> 4;
  const int low = marker & 0x0F;
  *out = Object{};

  // Length of strings, data and containers: in the marker, or an integer after it.
  auto readCount = [&](quint64* count, quint64* start) -> bool {
    // A low nibble of 15 means the count follows as an integer object whose marker must be 0x1n
    // with n ≤ 3: 5F 11 01 2C is an ASCII string of 300 bytes starting at offset + 4.
    if (low != 0x0F) {
      *count = quint64(low);
      *start = offset + 1;
      return true;
    }
    if (!fits(offset + 1, 1)) return setError(error, QStringLiteral("truncated length"));
    const std::uint8_t lenMarker = bytes_[offset + 1];
    const int lenSize = 1 << (lenMarker & 0x0F);
    if ((lenMarker >> 4) != 0x1 || (lenMarker & 0x0F) > 3 || !fits(offset + 2, quint64(lenSize)))
      return setError(error, QStringLiteral("damaged length"));
    *count = readBigEndian(bytes_ + offset + 2, lenSize);
    *start = offset + 2 + quint64(lenSize);
    return true;
  };
  // Dividing the room left, instead of multiplying count, keeps a huge claimed count from
  // overflowing; 10 bytes left with 2-byte units allow at most 5.
  auto payload = [&](quint64 count, quint64 unit, quint64 start) -> bool {
    if (unit != 0 && count > (offsetTable_ - std::min(start, offsetTable_)) / unit)
      return setError(error, QStringLiteral("an object claims more bytes than the file holds"));
    out->count = qsizetype(count);
    out->start = qsizetype(start);
    return true;
  };

  quint64 count = 0, start = 0;
  switch (high) {
    case 0x0:
      // Any other 0x0n marker falls through to the unknown-type error.
      if (marker == 0x00) { out->kind = Kind::Null; return true; }
      if (marker == 0x08 || marker == 0x09) {
        out->kind = Kind::Bool;
        out->boolean = marker == 0x09;
        return true;
      }
      break;
    case 0x1: {
      // Widths 1, 2, 4, 8 and 16 bytes (low nibble 0 to 4).
      if (low > 4) break;
      const int size = 1 << low;
      if (!fits(offset + 1, quint64(size))) return setError(error, QStringLiteral("truncated integer"));
      out->kind = Kind::Int;
      if (size == 16) {
        const quint64 upper = readBigEndian(bytes_ + offset + 1, 8);
        const quint64 lower = readBigEndian(bytes_ + offset + 9, 8);
        // A 16-byte integer is taken only when it fits 64 bits. An upper half of 0 gives a
        // non-negative value, kept in unsignedInt and flagged isUnsigned above the qint64 range;
        // an upper half of all ones with the lower half's top bit set is a negative number.
        if (upper == 0) {
          out->unsignedInt = lower;
          out->isUnsigned = lower > quint64(std::numeric_limits<qint64>::max());
          out->integer = out->isUnsigned ? 0 : qint64(lower);
        } else if (upper == ~quint64(0) && (lower >> 63) == 1) {
          out->integer = qint64(lower);  // sign-extended negative
        } else {
          return setError(error, QStringLiteral("integer too large"));
        }
      } else {
        // An 8-byte value above the qint64 range becomes negative through the cast:
        // 0xFFFFFFFFFFFFFFFF gives -1.
        const quint64 v = readBigEndian(bytes_ + offset + 1, size);
        // 1, 2 and 4 byte integers are unsigned; 8 byte ones are signed.
        out->integer = qint64(v);
      }
      return true;
    }
    case 0x2:
      // Only 4-byte (0x22) and 8-byte (0x23) reals; the big-endian bits are copied into the float
      // or double as they are.
      if (low == 2 || low == 3) {
        const int size = 1 << low;
        if (!fits(offset + 1, quint64(size))) return setError(error, QStringLiteral("truncated number"));
        out->kind = Kind::Real;
        const quint64 bits = readBigEndian(bytes_ + offset + 1, size);
        if (size == 4) {
          float f;
          const quint32 b32 = quint32(bits);
          std::memcpy(&f, &b32, 4);
          out->real = f;
          out->singlePrecision = true;
        } else {
          std::memcpy(&out->real, &bits, 8);
        }
        return true;
      }
      break;
    case 0x3:
      // Only 0x33 is a date: an 8-byte double kept in `real`.
      if (marker == 0x33) {
        if (!fits(offset + 1, 8)) return setError(error, QStringLiteral("truncated date"));
        const quint64 bits = readBigEndian(bytes_ + offset + 1, 8);
        std::memcpy(&out->real, &bits, 8);
        out->kind = Kind::Date;
        return true;
      }
      break;
    case 0x4:
      out->kind = Kind::Data;
      return readCount(&count, &start) && payload(count, 1, start);
    case 0x5:
      out->kind = Kind::String;
      return readCount(&count, &start) && payload(count, 1, start);
    case 0x6:
      out->kind = Kind::String;
      out->utf16 = true;
      // A UTF-16 string's count is in 2-byte units, so 0x63 claims 6 bytes.
      return readCount(&count, &start) && payload(count, 2, start);
    case 0x7:
      out->kind = Kind::String;
      out->utf8 = true;
      return readCount(&count, &start) && payload(count, 1, start);
    case 0x8: {
      // The low nibble holds the width minus one, so 0x80 is a 1-byte UID and 0x87 an 8-byte one;
      // 0x88 and up are refused.
      const int size = low + 1;
      if (size > 8) return setError(error, QStringLiteral("UID too large"));
      if (!fits(offset + 1, quint64(size))) return setError(error, QStringLiteral("truncated UID"));
      out->kind = Kind::Uid;
      // Clearing the top bit keeps the value a non-negative qint64.
      out->integer = qint64(readBigEndian(bytes_ + offset + 1, size) & 0x7FFFFFFFFFFFFFFFull);
      return true;
    }
    case 0xA:
    case 0xB:
    case 0xC:
      // 0xB and 0xC both come out as Set; the payload is count references of refSize_ bytes each.
      out->kind = high == 0xA ? Kind::Array : Kind::Set;
      return readCount(&count, &start) && payload(count, quint64(refSize_), start);
    case 0xD:
      out->kind = Kind::Dict;
      if (!readCount(&count, &start)) return false;
      // A dictionary holds count key references and then count value references. The doubling is
      // checked for overflow first, and out->count, which payload set to twice the count, is set
      // back to the number of pairs.
      if (count > std::numeric_limits<quint64>::max() / 2)
        return setError(error, QStringLiteral("an object claims more bytes than the file holds"));
      if (!payload(count * 2, quint64(refSize_), start)) return false;
      out->count = qsizetype(count);
      return true;
    default:
      break;
  }
  return setError(error, QStringLiteral("unknown object type 0x%1").arg(marker, 2, 16, QLatin1Char('0')));
}

bool BinaryPlistReader::reference(const Object& container, qsizetype i, quint64* out, QString* error) const {
  // For a dictionary, indices 0 to count-1 are the keys and count to 2·count-1 the values of the
  // same pairs, so i = count + 2 is the value of key 2.
  const qsizetype limit = container.kind == Kind::Dict ? container.count * 2 : container.count;
  if (i < 0 || i >= limit) return setError(error, QStringLiteral("element index out of range"));
  *out = readBigEndian(bytes_ + container.start + i * refSize_, refSize_);
  // start and the width were bounded in object(), so only the object the reference names still
  // needs checking.
  if (*out >= numObjects_) return setError(error, QStringLiteral("object reference out of range"));
  return true;
}

QString BinaryPlistReader::string(const Object& object) const {
  // object must come from object() on this reader with Kind::String; its start and count were
  // checked there against the offset table.
  const char* p = data_.constData() + object.start;
  if (object.utf16) {
    QString s(object.count, Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(s.data());
    // Each UTF-16 unit is stored big-endian and swapped one at a time.
    for (qsizetype i = 0; i < object.count; ++i) d[i] = qFromBigEndian<quint16>(p + 2 * i);
    return s;
  }
  if (object.utf8) return QString::fromUtf8(p, object.count);
  // The plain form (0x5) is read as Latin-1, which maps ASCII bytes unchanged.
  return QString::fromLatin1(p, object.count);
}

QByteArray BinaryPlistReader::data(const Object& object) const {
  // Copies count bytes from start, the range object() checked.
  return data_.mid(object.start, object.count);
}

// ---------------------------------------------------------------------------

namespace {

// Big-endian `size` bytes of `value` at p (size 1 to 8).
void putBigEndian(char* p, quint64 value, int size) {
  // Fills from the last byte backwards: 258 with size 2 gives 01 02.
  for (int i = size - 1; i >= 0; --i) {
    p[i] = char(value & 0xFF);
    value >>= 8;
  }
}

// Bytes taken by a marker with an element or byte count (a count of 15 or more follows as an integer object).
size_t markerWithCountSize(quint64 count) { return count < 15 ? 1 : 2 + size_t(byteCountFor(count)); }

char* putMarkerWithCount(char* p, std::uint8_t marker, quint64 count) {
  // Counts under 15 fit in the low nibble. From 15 on, the marker's low nibble is F and an integer
  // marker and the count follow: 300 with marker 0x50 writes 5F 11 01 2C, four bytes, as
  // markerWithCountSize(300) = 2 + 2 says.
  if (count < 15) {
    *p++ = char(marker | count);
    return p;
  }
  *p++ = char(marker | 0x0F);
  const int size = byteCountFor(count);
  *p++ = char(0x10 | log2Size(size));
  putBigEndian(p, count, size);
  return p + size;
}

}  // namespace

// Writes `count` references of `Size` bytes each, big-endian.
template <int Size>
char* putRefs(char* p, const BinaryPlistWriter::Ref* refs, quint64 count) {
  // Size is a template parameter, so each width gets its own loop with no branch per element.
  for (quint64 i = 0; i < count; ++i, p += Size) {
    // A value wider than Size keeps only its low bytes; finish() picks widths from the largest
    // index and offset, so every value fits.
    if constexpr (Size == 1) *p = char(refs[i]);
    else if constexpr (Size == 2) qToBigEndian(quint16(refs[i]), p);
    else if constexpr (Size == 4) qToBigEndian(quint32(refs[i]), p);
    else qToBigEndian(quint64(refs[i]), p);
  }
  return p;
}

char* putRefs(char* p, const BinaryPlistWriter::Ref* refs, quint64 count, int size) {
  switch (size) {
    case 1: return putRefs<1>(p, refs, count);
    case 2: return putRefs<2>(p, refs, count);
    case 4: return putRefs<4>(p, refs, count);
    // Any width other than 1, 2 or 4 writes 8 bytes.
    default: return putRefs<8>(p, refs, count);
  }
}

// The seed is fixed at construction, and every string this writer adds is hashed with it.
BinaryPlistWriter::BinaryPlistWriter() : stringSeed_(QHashSeed::globalSeed()) {}

char* BinaryPlistWriter::grow(size_t bytes) {
  const size_t at = bytes_.size();
  // Reserves at least double plus 4096 bytes, so many small appends do not each reallocate; the
  // pointer returned is valid only until the next grow.
  if (bytes_.capacity() < at + bytes) bytes_.reserve(std::max(at + bytes, 2 * bytes_.capacity() + 4096));
  bytes_.resize(at + bytes);
  return bytes_.data() + at;
}

// An inline entry keeps its payload in `a`, and finish() writes it as the marker plus `size`
// big-endian bytes. The Ref is the entry's index, which is also the object's index in the file.
BinaryPlistWriter::Ref BinaryPlistWriter::pushInline(std::uint8_t marker, quint64 payload, int size) {
  Entry e;
  e.a = payload;
  e.marker = marker;
  e.size = std::uint8_t(size);
  entries_.push_back(e);
  return entries_.size() - 1;
}

// Records the bytes appended since `start` (marker and payload already encoded in bytes_) as one
// object.
BinaryPlistWriter::Ref BinaryPlistWriter::pushBytes(quint64 start) {
  Entry e;
  e.a = start;
  e.b = quint64(bytes_.size()) - start;
  e.form = Form::Bytes;
  entries_.push_back(e);
  return entries_.size() - 1;
}

BinaryPlistWriter::Ref BinaryPlistWriter::addNull() {
  // ~Ref(0) marks a slot not yet used; null, true and false are each written once and shared.
  if (null_ == ~Ref(0)) null_ = pushInline(0x00, 0, 0);
  return null_;
}

BinaryPlistWriter::Ref BinaryPlistWriter::addBool(bool value) {
  Ref& slot = value ? true_ : false_;
  if (slot == ~Ref(0)) slot = pushInline(value ? 0x09 : 0x08, 0, 0);
  return slot;
}

BinaryPlistWriter::Ref BinaryPlistWriter::addInt(qint64 value) {
  // Equal integers share one object: tryEmplace stores the index the new entry will get, and a key
  // already present returns its stored Ref.
  const auto [stored, added] = ints_.tryEmplace(quint64(value), entries_.size());
  if (!added) return *stored;
  // Negative numbers always take 8 bytes; others the smallest of 1, 2, 4, 8.
  const int size = value < 0 ? 8 : byteCountFor(quint64(value));
  return pushInline(std::uint8_t(0x10 | log2Size(size)), quint64(value), size);
}

BinaryPlistWriter::Ref BinaryPlistWriter::addUnsigned(quint64 value) {
  // Values above the qint64 range are written as 16-byte integers (0x14) with a zero upper half,
  // the form the reader keeps in unsignedInt.
  if (value <= quint64(std::numeric_limits<qint64>::max())) return addInt(qint64(value));
  const quint64 start = bytes_.size();
  char* p = grow(17);
  *p = char(0x14);
  putBigEndian(p + 1, 0, 8);
  putBigEndian(p + 9, value, 8);
  return pushBytes(start);
}

BinaryPlistWriter::Ref BinaryPlistWriter::addReal(double value) {
  quint64 bits;
  std::memcpy(&bits, &value, 8);
  // Reals are shared by bit pattern, so 0.0 and -0.0 stay two objects.
  const auto [stored, added] = reals_.tryEmplace(bits, entries_.size());
  if (!added) return *stored;
  return pushInline(0x23, bits, 8);
}

BinaryPlistWriter::Ref BinaryPlistWriter::addFloat(float value) {
  quint32 bits;
  std::memcpy(&bits, &value, 4);
  const auto [stored, added] = floats_.tryEmplace(bits, entries_.size());
  if (!added) return *stored;
  return pushInline(0x22, bits, 4);
}

BinaryPlistWriter::Ref BinaryPlistWriter::addDate(double secondsSince2001) {
  quint64 bits;
  std::memcpy(&bits, &secondsSince2001, 8);
  // Dates are not shared: each call adds an object.
  return pushInline(0x33, bits, 8);
}

BinaryPlistWriter::Ref BinaryPlistWriter::addData(const QByteArray& bytes) {
  const quint64 count = quint64(bytes.size());
  const quint64 start = bytes_.size();
  char* p = putMarkerWithCount(grow(markerWithCountSize(count) + count), 0x40, count);
  if (count) std::memcpy(p, bytes.constData(), count);
  return pushBytes(start);
}

void BinaryPlistWriter::growStringTable() {
  // Table sizes stay powers of two (256, 512, …) so `& mask` replaces a modulo; index 0 means an
  // empty slot, so stored indices are one-based.
  const size_t capacity = stringSlots_.empty() ? 256 : 2 * stringSlots_.size();
  std::vector<StringSlot> table(capacity);
  const size_t mask = capacity - 1;
  for (const StringSlot& old : stringSlots_) {
    if (old.index == 0) continue;
    size_t i = old.hash & mask;
    while (table[i].index != 0) i = (i + 1) & mask;
    table[i] = old;
  }
  stringSlots_ = std::move(table);
}

BinaryPlistWriter::Ref BinaryPlistWriter::addString(const QString& text) {
  // Qt's seeded string hash: a file full of crafted names cannot make
  // every look-up collide.
  const size_t hash = qHash(QStringView(text), stringSeed_);
  // Keeps the table at most half full, so a probe always ends at a free slot.
  if ((strings_.size() + 1) * 2 > stringSlots_.size()) growStringTable();
  const size_t mask = stringSlots_.size() - 1;
  size_t slot = hash & mask;
  for (; stringSlots_[slot].index != 0; slot = (slot + 1) & mask) {
    const StringSlot& s = stringSlots_[slot];
    // Equal hashes are confirmed by comparing the text, so a hash collision never merges two
    // strings.
    if (s.hash == hash && strings_[s.index - 1].text == text) return strings_[s.index - 1].ref;
  }

  const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
  const qsizetype length = text.size();
  bool ascii = true;
  // Pure ASCII goes out as one byte per unit (0x5n); anything else as big-endian UTF-16 (0x6n)
  // with the count in units, so "é" becomes 61 00 E9.
  for (qsizetype i = 0; i < length; ++i) {
    if (units[i] >= 0x80) {
      ascii = false;
      break;
    }
  }
  const quint64 count = quint64(length);
  const quint64 start = bytes_.size();
  if (ascii) {
    char* p = putMarkerWithCount(grow(markerWithCountSize(count) + count), 0x50, count);
    for (qsizetype i = 0; i < length; ++i) p[i] = char(units[i]);
  } else {
    char* p = putMarkerWithCount(grow(markerWithCountSize(count) + 2 * count), 0x60, count);
    for (qsizetype i = 0; i < length; ++i) qToBigEndian(quint16(units[i]), p + 2 * i);
  }
  const Ref r = pushBytes(start);
  strings_.push_back(StoredString{text, r});
  // slot is still the free slot the probe stopped at; nothing in between touched the table.
  stringSlots_[slot] = StringSlot{hash, strings_.size()};
  return r;
}

BinaryPlistWriter::Ref BinaryPlistWriter::addUid(quint64 value) {
  const int size = byteCountFor(value);
  // 300 gives marker 0x81 and two bytes, which the reader decodes back as width 2.
  return pushInline(std::uint8_t(0x80 | (size - 1)), value, size);
}

BinaryPlistWriter::Ref BinaryPlistWriter::reserve() {
  // A placeholder entry gives a container its index before its elements exist, so parents and
  // children can be added in either order; setArray or setDict fills it in later.
  entries_.emplace_back();
  return entries_.size() - 1;
}

// Appends the references to refs_ and records their start in `a` and their number in `b`: for a
// dict, count keys then count values, so b = 2·count.
void BinaryPlistWriter::setContainer(Ref at, Form form, const Ref* first, size_t count, const Ref* second) {
  Entry& e = entries_[at];
  e.form = form;
  e.a = refs_.size();
  e.b = second ? 2 * count : count;
  const size_t needed = refs_.size() + size_t(e.b);
  // The same doubling growth as grow(), counted in references.
  if (refs_.capacity() < needed) refs_.reserve(std::max(needed, 2 * refs_.capacity() + 1024));
  // Containers are small: a plain loop beats a library call per container.
  for (size_t i = 0; i < count; ++i) refs_.push_back(first[i]);
  if (second) {
    for (size_t i = 0; i < count; ++i) refs_.push_back(second[i]);
  }
}

void BinaryPlistWriter::setArray(Ref at, const Ref* elements, size_t count) {
  setContainer(at, Form::Array, elements, count, nullptr);
}

void BinaryPlistWriter::setDict(Ref at, const Ref* keys, const Ref* values, size_t count) {
  setContainer(at, Form::Dict, keys, count, values);
}

void BinaryPlistWriter::setDict(Ref at, const std::vector<Ref>& keys, const std::vector<Ref>& values) {
  // Unequal lengths: the keys then the values, as given.
  Entry& e = entries_[at];
  e.form = Form::Dict;
  e.a = refs_.size();
  refs_.insert(refs_.end(), keys.begin(), keys.end());
  refs_.insert(refs_.end(), values.begin(), values.end());
  e.b = refs_.size() - e.a;
}

BinaryPlistWriter::Ref BinaryPlistWriter::addArray(const Ref* elements, size_t count) {
  const Ref r = reserve();
  setArray(r, elements, count);
  return r;
}

BinaryPlistWriter::Ref BinaryPlistWriter::addDict(const Ref* keys, const Ref* values, size_t count) {
  const Ref r = reserve();
  setDict(r, keys, values, count);
  return r;
}

BinaryPlistWriter::Ref BinaryPlistWriter::addDict(const std::vector<Ref>& keys, const std::vector<Ref>& values) {
  const Ref r = reserve();
  setDict(r, keys, values);
  return r;
}

QByteArray BinaryPlistWriter::finish(Ref top) const {
  const quint64 n = entries_.size();
  // Every reference is an entry index below n, so n - 1 sets the width: 300 objects need 2-byte
  // references.
  const int refSize = byteCountFor(n == 0 ? 0 : n - 1);

  // Sizing: every object's offset, then the table's width.
  std::vector<quint64> offsets(n);
  // The first pass computes each object's offset from the same sizes the second pass writes, so
  // the output is allocated once at its exact size.
  quint64 pos = kHeaderSize;
  for (quint64 i = 0; i < n; ++i) {
    const Entry& e = entries_[i];
    offsets[i] = pos;
    switch (e.form) {
      case Form::Inline: pos += 1 + e.size; break;
      case Form::Bytes: pos += e.b; break;
      case Form::Array: pos += markerWithCountSize(e.b) + e.b * quint64(refSize); break;
      case Form::Dict: pos += markerWithCountSize(e.b / 2) + e.b * quint64(refSize); break;
    }
  }
  const quint64 tableOffset = pos;
  // Offsets only grow, so the last one sets a width that fits the whole offset table.
  const int offsetSize = byteCountFor(offsets.empty() ? 0 : offsets.back());
  // 3 objects, the last at offset 20 and the table at 30: 1-byte offsets and 30 + 3 + 32 = 65
  // bytes in all.
  const quint64 total = tableOffset + n * quint64(offsetSize) + quint64(kTrailerSize);

  QByteArray out(qsizetype(total), Qt::Uninitialized);
  char* p = out.data();
  std::memcpy(p, "bplist00", kHeaderSize);
  p += kHeaderSize;
  for (const Entry& e : entries_) {
    switch (e.form) {
      case Form::Inline:
        *p = char(e.marker);
        putBigEndian(p + 1, e.a, e.size);
        p += 1 + e.size;
        break;
      case Form::Bytes:
        std::memcpy(p, bytes_.data() + e.a, e.b);
        p += e.b;
        break;
      case Form::Array:
        p = putMarkerWithCount(p, 0xA0, e.b);
        p = putRefs(p, refs_.data() + e.a, e.b, refSize);
        break;
      case Form::Dict:
        p = putMarkerWithCount(p, 0xD0, e.b / 2);
        p = putRefs(p, refs_.data() + e.a, e.b, refSize);
        break;
    }
  }
  // Offsets go through putRefs, reusing its big-endian loop at the offset width.
  p = putRefs(p, offsets.data(), n, offsetSize);
  // Trailer: six zero bytes, the two widths, then the count, root and table offset as 8-byte
  // values, where open() reads them.
  std::memset(p, 0, 6);
  p[6] = char(offsetSize);
  p[7] = char(refSize);
  putBigEndian(p + 8, n, 8);
  // `top` is written as given; open() on the result refuses it unless it is below n.
  putBigEndian(p + 16, top, 8);
  putBigEndian(p + 24, tableOffset, 8);
  return out;
}

}  // namespace tessaly::bplist

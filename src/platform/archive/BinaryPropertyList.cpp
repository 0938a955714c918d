#include "platform/archive/BinaryPropertyList.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

namespace tessaly::bplist {

namespace {

constexpr qsizetype kTrailerSize = 32;
constexpr qsizetype kHeaderSize = 8;

quint64 readBigEndian(const unsigned char* p, int size) {
  quint64 v = 0;
  for (int i = 0; i < size; ++i) v = (v << 8) | p[i];
  return v;
}

bool setError(QString* error, const QString& message) {
  if (error) *error = message;
  return false;
}

void appendBigEndian(QByteArray& out, quint64 value, int size) {
  for (int i = size - 1; i >= 0; --i) out.append(char((value >> (8 * i)) & 0xFF));
}

int byteCountFor(quint64 value) {
  if (value <= 0xFF) return 1;
  if (value <= 0xFFFF) return 2;
  if (value <= 0xFFFFFFFFull) return 4;
  return 8;
}

int log2Size(int size) { return size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3; }

void appendInt(QByteArray& out, qint64 value) {
  // Negative numbers always take 8 bytes; others the smallest of 1, 2, 4, 8.
  const int size = value < 0 ? 8 : byteCountFor(quint64(value));
  out.append(char(0x10 | log2Size(size)));
  appendBigEndian(out, quint64(value), size);
}

void appendMarkerWithCount(QByteArray& out, std::uint8_t marker, quint64 count) {
  if (count < 15) {
    out.append(char(marker | count));
  } else {
    out.append(char(marker | 0x0F));
    appendInt(out, qint64(count));
  }
}

}  // namespace

bool BinaryPlistReader::looksBinary(const QByteArray& data) {
  return data.startsWith("bplist0");
}

bool BinaryPlistReader::open(const QByteArray& data, QString* error) {
  data_ = data;
  bytes_ = reinterpret_cast<const unsigned char*>(data_.constData());
  const qsizetype size = data_.size();
  if (size < kHeaderSize + 1 + kTrailerSize || !looksBinary(data_))
    return setError(error, QStringLiteral("not a binary property list"));
  const unsigned char* trailer = bytes_ + size - kTrailerSize;
  offsetSize_ = trailer[6];
  refSize_ = trailer[7];
  numObjects_ = readBigEndian(trailer + 8, 8);
  topObject_ = readBigEndian(trailer + 16, 8);
  offsetTable_ = readBigEndian(trailer + 24, 8);
  if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8)
    return setError(error, QStringLiteral("the property list's trailer is damaged"));
  const quint64 tableEnd = quint64(size - kTrailerSize);
  if (offsetTable_ < quint64(kHeaderSize + 1) || offsetTable_ > tableEnd)
    return setError(error, QStringLiteral("the property list's offset table lies outside the file"));
  if (numObjects_ == 0 || numObjects_ > (tableEnd - offsetTable_) / quint64(offsetSize_))
    return setError(error, QStringLiteral("the property list claims more objects than the file holds"));
  if (topObject_ >= numObjects_)
    return setError(error, QStringLiteral("the property list's root object is out of range"));
  return true;
}

bool BinaryPlistReader::object(quint64 index, Object* out, QString* error) const {
  if (index >= numObjects_) return setError(error, QStringLiteral("object reference out of range"));
  const quint64 offset = readBigEndian(bytes_ + offsetTable_ + index * quint64(offsetSize_), offsetSize_);
  if (offset < quint64(kHeaderSize) || offset >= offsetTable_)
    return setError(error, QStringLiteral("object offset outside the file"));
  // Everything an object claims must lie before the offset table.
  auto fits = [&](quint64 pos, quint64 bytes) { return pos <= offsetTable_ && bytes <= offsetTable_ - pos; };
  const std::uint8_t marker = bytes_[offset];
  const int high = marker >> 4;
  const int low = marker & 0x0F;
  *out = Object{};

  // Length of strings, data and containers: in the marker, or an integer after it.
  auto readCount = [&](quint64* count, quint64* start) -> bool {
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
      if (marker == 0x00) { out->kind = Kind::Null; return true; }
      if (marker == 0x08 || marker == 0x09) {
        out->kind = Kind::Bool;
        out->boolean = marker == 0x09;
        return true;
      }
      break;
    case 0x1: {
      if (low > 4) break;
      const int size = 1 << low;
      if (!fits(offset + 1, quint64(size))) return setError(error, QStringLiteral("truncated integer"));
      out->kind = Kind::Int;
      if (size == 16) {
        const quint64 upper = readBigEndian(bytes_ + offset + 1, 8);
        const quint64 lower = readBigEndian(bytes_ + offset + 9, 8);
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
        const quint64 v = readBigEndian(bytes_ + offset + 1, size);
        // 1, 2 and 4 byte integers are unsigned; 8 byte ones are signed.
        out->integer = qint64(v);
      }
      return true;
    }
    case 0x2:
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
      return readCount(&count, &start) && payload(count, 2, start);
    case 0x7:
      out->kind = Kind::String;
      out->utf8 = true;
      return readCount(&count, &start) && payload(count, 1, start);
    case 0x8: {
      const int size = low + 1;
      if (size > 8) return setError(error, QStringLiteral("UID too large"));
      if (!fits(offset + 1, quint64(size))) return setError(error, QStringLiteral("truncated UID"));
      out->kind = Kind::Uid;
      out->integer = qint64(readBigEndian(bytes_ + offset + 1, size) & 0x7FFFFFFFFFFFFFFFull);
      return true;
    }
    case 0xA:
    case 0xB:
    case 0xC:
      out->kind = high == 0xA ? Kind::Array : Kind::Set;
      return readCount(&count, &start) && payload(count, quint64(refSize_), start);
    case 0xD:
      out->kind = Kind::Dict;
      if (!readCount(&count, &start)) return false;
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
  const qsizetype limit = container.kind == Kind::Dict ? container.count * 2 : container.count;
  if (i < 0 || i >= limit) return setError(error, QStringLiteral("element index out of range"));
  *out = readBigEndian(bytes_ + container.start + i * refSize_, refSize_);
  if (*out >= numObjects_) return setError(error, QStringLiteral("object reference out of range"));
  return true;
}

QString BinaryPlistReader::string(const Object& object) const {
  const char* p = data_.constData() + object.start;
  if (object.utf16) {
    QString s(object.count, Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(s.data());
    for (qsizetype i = 0; i < object.count; ++i) d[i] = qFromBigEndian<quint16>(p + 2 * i);
    return s;
  }
  if (object.utf8) return QString::fromUtf8(p, object.count);
  return QString::fromLatin1(p, object.count);
}

QByteArray BinaryPlistReader::data(const Object& object) const {
  return data_.mid(object.start, object.count);
}

// ---------------------------------------------------------------------------

BinaryPlistWriter::Ref BinaryPlistWriter::push(QByteArray encoded) {
  Entry e;
  e.scalar = std::move(encoded);
  entries_.push_back(std::move(e));
  return entries_.size() - 1;
}

BinaryPlistWriter::Ref BinaryPlistWriter::addNull() {
  if (null_ == ~Ref(0)) null_ = push(QByteArray(1, '\0'));
  return null_;
}

BinaryPlistWriter::Ref BinaryPlistWriter::addBool(bool value) {
  Ref& slot = value ? true_ : false_;
  if (slot == ~Ref(0)) slot = push(QByteArray(1, char(value ? 0x09 : 0x08)));
  return slot;
}

BinaryPlistWriter::Ref BinaryPlistWriter::addInt(qint64 value) {
  auto it = ints_.constFind(value);
  if (it != ints_.constEnd()) return *it;
  QByteArray out;
  appendInt(out, value);
  const Ref r = push(std::move(out));
  ints_.insert(value, r);
  return r;
}

BinaryPlistWriter::Ref BinaryPlistWriter::addUnsigned(quint64 value) {
  if (value <= quint64(std::numeric_limits<qint64>::max())) return addInt(qint64(value));
  QByteArray out(1, char(0x14));
  appendBigEndian(out, 0, 8);
  appendBigEndian(out, value, 8);
  return push(std::move(out));
}

BinaryPlistWriter::Ref BinaryPlistWriter::addReal(double value) {
  quint64 bits;
  std::memcpy(&bits, &value, 8);
  auto it = reals_.constFind(bits);
  if (it != reals_.constEnd()) return *it;
  QByteArray out(1, char(0x23));
  appendBigEndian(out, bits, 8);
  const Ref r = push(std::move(out));
  reals_.insert(bits, r);
  return r;
}

BinaryPlistWriter::Ref BinaryPlistWriter::addFloat(float value) {
  quint32 bits;
  std::memcpy(&bits, &value, 4);
  auto it = floats_.constFind(bits);
  if (it != floats_.constEnd()) return *it;
  QByteArray out(1, char(0x22));
  appendBigEndian(out, bits, 4);
  const Ref r = push(std::move(out));
  floats_.insert(bits, r);
  return r;
}

BinaryPlistWriter::Ref BinaryPlistWriter::addDate(double secondsSince2001) {
  quint64 bits;
  std::memcpy(&bits, &secondsSince2001, 8);
  QByteArray out(1, char(0x33));
  appendBigEndian(out, bits, 8);
  return push(std::move(out));
}

BinaryPlistWriter::Ref BinaryPlistWriter::addData(const QByteArray& bytes) {
  QByteArray out;
  out.reserve(bytes.size() + 10);
  appendMarkerWithCount(out, 0x40, quint64(bytes.size()));
  out.append(bytes);
  return push(std::move(out));
}

BinaryPlistWriter::Ref BinaryPlistWriter::addString(const QString& text) {
  auto it = strings_.constFind(text);
  if (it != strings_.constEnd()) return *it;
  bool ascii = true;
  for (QChar c : text) {
    if (c.unicode() >= 0x80) {
      ascii = false;
      break;
    }
  }
  QByteArray out;
  if (ascii) {
    out.reserve(text.size() + 10);
    appendMarkerWithCount(out, 0x50, quint64(text.size()));
    out.append(text.toLatin1());
  } else {
    out.reserve(2 * text.size() + 10);
    appendMarkerWithCount(out, 0x60, quint64(text.size()));
    for (QChar c : text) {
      out.append(char(c.unicode() >> 8));
      out.append(char(c.unicode() & 0xFF));
    }
  }
  const Ref r = push(std::move(out));
  strings_.insert(text, r);
  return r;
}

BinaryPlistWriter::Ref BinaryPlistWriter::addUid(quint64 value) {
  const int size = byteCountFor(value);
  QByteArray out(1, char(0x80 | (size - 1)));
  appendBigEndian(out, value, size);
  return push(std::move(out));
}

BinaryPlistWriter::Ref BinaryPlistWriter::reserve() {
  entries_.emplace_back();
  return entries_.size() - 1;
}

void BinaryPlistWriter::setArray(Ref at, std::vector<Ref> elements) {
  Entry& e = entries_[at];
  e.marker = 0xA0;
  e.refs = std::move(elements);
}

void BinaryPlistWriter::setDict(Ref at, std::vector<Ref> keys, std::vector<Ref> values) {
  Entry& e = entries_[at];
  e.marker = 0xD0;
  e.refs = std::move(keys);
  e.refs.insert(e.refs.end(), values.begin(), values.end());
}

BinaryPlistWriter::Ref BinaryPlistWriter::addArray(std::vector<Ref> elements) {
  const Ref r = reserve();
  setArray(r, std::move(elements));
  return r;
}

BinaryPlistWriter::Ref BinaryPlistWriter::addDict(std::vector<Ref> keys, std::vector<Ref> values) {
  const Ref r = reserve();
  setDict(r, std::move(keys), std::move(values));
  return r;
}

QByteArray BinaryPlistWriter::finish(Ref top) const {
  const quint64 n = entries_.size();
  const int refSize = byteCountFor(n == 0 ? 0 : n - 1);
  QByteArray out("bplist00");
  std::vector<quint64> offsets;
  offsets.reserve(n);
  for (const Entry& e : entries_) {
    offsets.push_back(quint64(out.size()));
    if (e.marker == 0) {
      out.append(e.scalar.isEmpty() ? QByteArray(1, '\0') : e.scalar);
      continue;
    }
    const quint64 count = e.marker == 0xD0 ? e.refs.size() / 2 : e.refs.size();
    appendMarkerWithCount(out, e.marker, count);
    for (Ref r : e.refs) appendBigEndian(out, r, refSize);
  }
  const quint64 tableOffset = quint64(out.size());
  const int offsetSize = byteCountFor(offsets.empty() ? 0 : offsets.back());
  for (quint64 o : offsets) appendBigEndian(out, o, offsetSize);
  out.append(QByteArray(6, '\0'));
  out.append(char(offsetSize));
  out.append(char(refSize));
  appendBigEndian(out, n, 8);
  appendBigEndian(out, top, 8);
  appendBigEndian(out, tableOffset, 8);
  return out;
}

}  // namespace tessaly::bplist

/*
 * Turns property-list bytes into QVariant trees. Data the binary reader recognises goes through
 * BinaryConverter, which follows object references using a memo of finished containers and a set
 * of containers still being read. Other input is parsed as XML by libplist and walked by fromNode.
 * Both paths stop at the first error and keep only that message, and fromData then answers an
 * invalid QVariant. fromFile first reads at most kMaxFileSize bytes and puts the path in front of
 * any error.
 */
#include "platform/archive/PropertyList.h"

#include "platform/BoundedFileRead.h"
#include "platform/archive/BinaryPropertyList.h"
#include "platform/archive/KeyedArchiveFormat.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSet>

#include <plist/plist.h>

#include <cstdlib>
#include <memory>

namespace tessaly {

namespace {

using archive_format::kMaxDepth;
using archive_format::kSecondsFrom1970To2001;

QDateTime dateFrom2001(double seconds) {
  // Non-finite input or more than 1e13 seconds gives an invalid QDateTime instead of an
  // overflowing millisecond count; otherwise 1.5 seconds lands 1500 ms after the
  // kSecondsFrom1970To2001 offset.
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e13) return {};
  return QDateTime::fromMSecsSinceEpoch(qint64(std::llround((seconds + kSecondsFrom1970To2001) * 1000.0)), Qt::UTC);
}

// A UID becomes a one-key map, so it stays distinct from an Int of the same value, which stays a
// plain number.
QVariant uidValue(quint64 uid) { return QVariantMap{{QStringLiteral("CF$UID"), QVariant(uid)}}; }

// Binary lists: containers are read once each, however often they are shared,
// and the result shares them too (QVariant containers are implicitly shared).
class BinaryConverter {
 public:
  explicit BinaryConverter(const bplist::BinaryPlistReader& reader) : reader_(reader) {}

  QVariant convert(quint64 index, int depth) {
    // Once an error is recorded, every later call returns at once, so a deep failure unwinds
    // without further reads.
    if (!error_.isEmpty()) return {};
    // The memo is checked before the depth and cycle tests, so a shared container converted once
    // is reused even when reached again more deeply; only containers are memoised, and scalars are
    // re-read.
    auto done = memo_.constFind(index);
    if (done != memo_.constEnd()) return *done;
    if (depth > kMaxDepth) return fail(QStringLiteral("nested more than %1 levels deep").arg(kMaxDepth));
    // active_ holds the containers on the current path, so meeting one of them again means a
    // cycle.
    if (active_.contains(index)) return fail(QStringLiteral("a container contains itself"));
    bplist::Object o;
    QString why;
    if (!reader_.object(index, &o, &why)) return fail(why);
    QVariant result;
    switch (o.kind) {
      case bplist::Kind::Null: break;
      case bplist::Kind::Bool: result = o.boolean; break;
      case bplist::Kind::Int: result = o.isUnsigned ? QVariant(o.unsignedInt) : QVariant(o.integer); break;
      case bplist::Kind::Real: result = o.real; break;
      case bplist::Kind::Date: result = dateFrom2001(o.real); break;
      case bplist::Kind::Data: result = reader_.data(o); break;
      case bplist::Kind::String: result = reader_.string(o); break;
      case bplist::Kind::Uid: result = uidValue(quint64(o.integer)); break;
      case bplist::Kind::Array:
      case bplist::Kind::Set:
      case bplist::Kind::Dict: {
        // The index is removed again afterwards, so a sibling that shares the container is not
        // mistaken for a cycle.
        active_.insert(index);
        result = o.kind == bplist::Kind::Dict ? dict(o, depth) : array(o, depth);
        active_.remove(index);
        // A container that failed is never memoised.
        if (!error_.isEmpty()) return {};
        memo_.insert(index, result);
        break;
      }
    }
    return result;
  }

  const QString& error() const { return error_; }

 private:
  QVariant fail(const QString& message) {
    if (error_.isEmpty()) error_ = message;
    return {};
  }

  // Containers are read once each, so this bounds the work by what the file
  // holds (KeyedArchiveFormat.h).
  bool spend(qint64 count) {
    // Each container is charged its element count once, because memo hits skip this. For example,
    // an array of 3 and a dict of 2 pairs take 5 from the budget.
    if (count <= referencesLeft_) {
      referencesLeft_ -= count;
      return true;
    }
    fail(QStringLiteral("the list refers to more than %1 objects").arg(archive_format::kMaxArchiveReferences));
    return false;
  }

  QVariant array(const bplist::Object& o, int depth) {
    if (!spend(o.count)) return {};
    QVariantList list;
    // The reserve is bounded because spend has already capped o.count.
    list.reserve(o.count);
    for (qsizetype i = 0; i < o.count; ++i) {
      quint64 r;
      QString why;
      if (!reader_.reference(o, i, &r, &why)) return fail(why);
      list.append(convert(r, depth + 1));
      if (!error_.isEmpty()) return {};
    }
    return list;
  }

  QVariant dict(const bplist::Object& o, int depth) {
    if (!spend(o.count)) return {};
    QVariantMap map;
    for (qsizetype i = 0; i < o.count; ++i) {
      quint64 k, v;
      QString why;
      // A dict's references hold all keys first, then all values: with count 2, slots 0 and 1 are
      // keys and slots 2 and 3 are values.
      if (!reader_.reference(o, i, &k, &why) || !reader_.reference(o, o.count + i, &v, &why)) return fail(why);
      bplist::Object key;
      if (!reader_.object(k, &key, &why)) return fail(why);
      // Keys are read directly, not through convert, so they are neither memoised nor charged to
      // the budget.
      if (key.kind != bplist::Kind::String) return fail(QStringLiteral("a dictionary key is not a string"));
      // A repeated key keeps the later value.
      map.insert(reader_.string(key), convert(v, depth + 1));
      if (!error_.isEmpty()) return {};
    }
    return map;
  }

  const bplist::BinaryPlistReader& reader_;
  QHash<quint64, QVariant> memo_;
  QSet<quint64> active_;
  QString error_;
  qint64 referencesLeft_ = archive_format::kMaxArchiveReferences;
};

struct PlistFree {
  void operator()(plist_t p) const { plist_free(p); }
};

// XML lists arrive from libplist as a tree; only the depth needs a bound.
QVariant fromNode(plist_t node, int depth, QString* error) {
  // The first message wins: later failures leave *error unchanged.
  if (depth > kMaxDepth) {
    if (error->isEmpty()) *error = QStringLiteral("nested more than %1 levels deep").arg(kMaxDepth);
    return {};
  }
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return bool(b);
    }
    case PLIST_UINT: {
      // libplist keeps negative integers in two's complement.
      uint64_t v = 0;
      plist_get_uint_val(node, &v);
      return qint64(v);
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      return d;
    }
    case PLIST_STRING:
    case PLIST_KEY: {
      uint64_t len = 0;
      const char* s = plist_get_string_ptr(node, &len);
      // A null string pointer gives an empty QString.
      return s ? QString::fromUtf8(s, qsizetype(len)) : QString();
    }
    case PLIST_DATE: {
      int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      // Seconds and microseconds combine into fractional seconds: sec 10 and usec 500000 give
      // 10.5.
      return dateFrom2001(double(sec) + double(usec) / 1e6);
    }
    case PLIST_DATA: {
      uint64_t len = 0;
      const char* p = plist_get_data_ptr(node, &len);
      return QByteArray(p, qsizetype(len));
    }
    case PLIST_UID: {
      uint64_t v = 0;
      plist_get_uid_val(node, &v);
      return uidValue(v);
    }
    case PLIST_ARRAY: {
      QVariantList list;
      const uint32_t n = plist_array_get_size(node);
      list.reserve(n);
      for (uint32_t i = 0; i < n; ++i) {
        list.append(fromNode(plist_array_get_item(node, i), depth + 1, error));
        if (!error->isEmpty()) return {};
      }
      return list;
    }
    case PLIST_DICT: {
      QVariantMap map;
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, it, &key, &value);
        // A null value marks the end of the dictionary; the key is freed on that path too.
        if (!value) {
          std::free(key);
          break;
        }
        // A null key becomes the empty string, and a repeated key keeps the later value.
        const QString k = QString::fromUtf8(key ? key : "");
        std::free(key);
        map.insert(k, fromNode(value, depth + 1, error));
        if (!error->isEmpty()) break;
      }
      std::free(it);
      // A partly built map is discarded on error.
      return error->isEmpty() ? QVariant(map) : QVariant();
    }
    default:
      // Other node types give an invalid QVariant without setting an error.
      return {};
  }
}

}  // namespace

QVariant PropertyList::fromData(const QByteArray& data, QString* error) {
  QString why;
  QVariant result;
  // The binary path has no size check here; bounds are left to the reader.
  if (bplist::BinaryPlistReader::looksBinary(data)) {
    bplist::BinaryPlistReader reader;
    if (reader.open(data, &why)) {
      BinaryConverter converter(reader);
      result = converter.convert(reader.topObject(), 0);
      why = converter.error();
    }
  } else if (data.size() > kMaxFileSize) {
    why = QStringLiteral("the property list is too large");
  } else {
    plist_t root = nullptr;
    plist_from_xml(data.constData(), uint32_t(data.size()), &root);
    // owner frees the libplist tree on every path out of this block.
    std::unique_ptr<void, PlistFree> owner(root);
    if (!root) why = QStringLiteral("not a property list");
    else result = fromNode(root, 0, &why);
  }
  // On success *error is set to the empty string, so a stale message never survives.
  if (error) *error = why;
  return why.isEmpty() ? result : QVariant();
}

QVariant PropertyList::fromFile(const QString& path, QString* error) {
  QByteArray data;
  QString reason;
  // readFileWithin never reads more than kMaxFileSize, so a larger file is reported as too large.
  switch (readFileWithin(path, kMaxFileSize, &data, &reason)) {
    case BoundedReadResult::Ok:
      break;
    case BoundedReadResult::TooLarge:
      if (error) *error = QStringLiteral("Could not read \"%1\": the file is too large").arg(path);
      return {};
    case BoundedReadResult::CannotOpen:
    case BoundedReadResult::ReadFailed:
      if (error) *error = QStringLiteral("Could not read \"%1\": %2").arg(path, reason);
      return {};
  }
  QString why;
  QVariant result = fromData(data, &why);
  if (!why.isEmpty()) {
    if (error) *error = QStringLiteral("Could not read \"%1\": %2").arg(path, why);
    return {};
  }
  // The error is cleared only after the whole read has succeeded.
  if (error) error->clear();
  return result;
}

}  // namespace tessaly

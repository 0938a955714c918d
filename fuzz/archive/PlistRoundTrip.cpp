/*
 * Checks that a value tree read from a property list survives a second trip. The tree is written
 * back to binary-list bytes, read again and compared node by node with the first, then written
 * once more, and those bytes must equal the first write exactly. Writer maps each value kind onto
 * the binary writer, and Comparer walks both trees. Both key containers by identity(), so a list
 * or map reached through several references is written once and compared once. Any difference
 * aborts with a message naming the first path where the trees part, such as top.key[2].
 */
#include "PlistRoundTrip.h"

#include "platform/archive/BinaryPropertyList.h"
#include "platform/archive/KeyedArchiveFormat.h"
#include "platform/archive/PropertyList.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace tessaly::fuzz {

namespace {

using Ref = bplist::BinaryPlistWriter::Ref;

// Printing and then aborting makes the fuzzer and the replay treat a failed check as a crash, with
// this message just before the sanitizer's report.
[[noreturn]] void fail(const QString& what) {
  std::fprintf(stderr, "property list round trip: %s\n", qPrintable(what));
  std::abort();
}

// What makes a container the reader shared one object: the elements of
// copies of one list or map live in one place. Empty ones have none (and
// cost nothing to repeat).
const void* identity(const QVariant& v) {
  if (v.metaType().id() == QMetaType::QVariantList) {
    const auto* list = static_cast<const QVariantList*>(v.constData());
    // For a map the identity is the address of its first value; anything that is not a list is
    // read as a map, so callers pass only lists or maps.
    return list->isEmpty() ? nullptr : list->constData();
  }
  const auto* map = static_cast<const QVariantMap*>(v.constData());
  return map->isEmpty() ? nullptr : &*map->constBegin();
}

// A one-entry map whose key is CF$UID and whose value is an unsigned 64-bit number; any other map,
// even one holding that key among others, is written as a dictionary.
bool isUid(const QVariantMap& map) {
  return map.size() == 1 && map.constBegin().key() == QLatin1String("CF$UID") &&
         map.constBegin()->metaType().id() == QMetaType::ULongLong;
}

class Writer {
 public:
  QByteArray write(const QVariant& value) {
    const Ref top = add(value);
    return writer_.finish(top);
  }

 private:
  // Each value kind that gets here has a case; reaching the default means the tree holds a kind
  // the binary writer cannot store, and the run aborts.
  Ref add(const QVariant& v) {
    switch (v.metaType().id()) {
      case QMetaType::UnknownType: return writer_.addNull();
      case QMetaType::Bool: return writer_.addBool(v.toBool());
      case QMetaType::LongLong: return writer_.addInt(v.toLongLong());
      case QMetaType::ULongLong: return writer_.addUnsigned(v.toULongLong());
      case QMetaType::Double: return writer_.addReal(v.toDouble());
      case QMetaType::QByteArray: return writer_.addData(v.toByteArray());
      case QMetaType::QString: return writer_.addString(v.toString());
      case QMetaType::QDateTime: {
        const QDateTime date = v.toDateTime();
        // An invalid date goes out as NaN seconds; Comparer accepts it back only if the reread
        // date is invalid too.
        if (!date.isValid()) return writer_.addDate(std::numeric_limits<double>::quiet_NaN());
        // Dates are stored as seconds from the 2001 reference: a date 1.5 seconds after it gives
        // ms = 1500 and writes 1.5, and one 2 seconds before it gives -2.0.
        const qint64 ms = date.toMSecsSinceEpoch() - qint64(archive_format::kSecondsFrom1970To2001) * 1000;
        return writer_.addDate(double(ms) / 1000.0);
      }
      case QMetaType::QVariantList:
      case QMetaType::QVariantMap: return container(v);
      default: fail(QStringLiteral("the reader made a value of kind %1").arg(QString::fromLatin1(v.typeName())));
    }
  }

  Ref container(const QVariant& v) {
    const void* id = identity(v);
    // A shared container that was already written returns its earlier reference, so the output
    // shares it as the input did instead of holding copies; empty containers have no identity and
    // are written again each time.
    if (id) {
      const auto done = written_.constFind(id);
      if (done != written_.constEnd()) return *done;
    }
    Ref ref;
    if (v.metaType().id() == QMetaType::QVariantList) {
      std::vector<Ref> elements;
      for (const QVariant& e : *static_cast<const QVariantList*>(v.constData())) elements.push_back(add(e));
      ref = writer_.addArray(elements);
    } else {
      const auto& map = *static_cast<const QVariantMap*>(v.constData());
      const quint64 uid = isUid(map) ? map.constBegin()->toULongLong() : 0;
      // A UID above the qint64 maximum is written as an ordinary one-key dictionary rather than as
      // a UID object.
      if (isUid(map) && uid <= quint64(std::numeric_limits<qint64>::max())) {
        ref = writer_.addUid(uid);
      } else {
        std::vector<Ref> keys, values;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
          keys.push_back(writer_.addString(it.key()));
          values.push_back(add(it.value()));
        }
        ref = writer_.addDict(keys, values);
      }
    }
    // Recorded only after all its elements are written, so later uses get the finished container's
    // reference.
    if (id) written_.insert(id, ref);
    return ref;
  }

  bplist::BinaryPlistWriter writer_;
  QHash<const void*, Ref> written_;
};

class Comparer {
 public:
  // Empty when equal, else where they first differ.
  QString differ(const QVariant& a, const QVariant& b, const QString& at) {
    // Kinds must match exactly: a LongLong that comes back as a ULongLong is already a difference,
    // whatever the number.
    const int kind = a.metaType().id();
    if (kind != b.metaType().id())
      return QStringLiteral("%1: %2 came back as %3").arg(at, QString::fromLatin1(a.typeName()),
                                                          QString::fromLatin1(b.typeName()));
    switch (kind) {
      case QMetaType::Double: {
        const double x = a.toDouble(), y = b.toDouble();
        // Doubles are compared by their bytes, so a NaN matches a NaN with the same bits and 0.0
        // does not match -0.0, the opposite of what == would say.
        if (std::memcmp(&x, &y, sizeof x) == 0) return {};
        return QStringLiteral("%1: %2 came back as %3").arg(at).arg(x).arg(y);
      }
      case QMetaType::QDateTime: {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        // Two invalid dates match; valid ones compare by milliseconds since the epoch, so a change
        // of time zone alone is not a difference.
        if (x.isValid() != y.isValid() || (x.isValid() && x.toMSecsSinceEpoch() != y.toMSecsSinceEpoch()))
          return QStringLiteral("%1: date %2 came back as %3")
              .arg(at, x.toString(Qt::ISODateWithMs), y.toString(Qt::ISODateWithMs));
        return {};
      }
      case QMetaType::QVariantList:
      case QMetaType::QVariantMap: return containers(a, b, at);
      default:
        if (a == b) return {};
        return QStringLiteral("%1: a %2 changed").arg(at, QString::fromLatin1(a.typeName()));
    }
  }

 private:
  QString containers(const QVariant& a, const QVariant& b, const QString& at) {
    const auto pair = std::make_pair(identity(a), identity(b));
    // A pair of shared containers already found equal is not walked again, which keeps a subtree
    // referenced many times from being compared many times.
    if (pair.first && pair.second && same_.contains(pair)) return {};
    QString why;
    if (a.metaType().id() == QMetaType::QVariantList) {
      const auto& x = *static_cast<const QVariantList*>(a.constData());
      const auto& y = *static_cast<const QVariantList*>(b.constData());
      if (x.size() != y.size())
        return QStringLiteral("%1: %2 elements came back as %3").arg(at).arg(x.size()).arg(y.size());
      for (qsizetype i = 0; i < x.size() && why.isEmpty(); ++i)
        why = differ(x[i], y[i], QStringLiteral("%1[%2]").arg(at).arg(i));
    } else {
      const auto& x = *static_cast<const QVariantMap*>(a.constData());
      const auto& y = *static_cast<const QVariantMap*>(b.constData());
      // QMap keeps its keys sorted, so once the key lists are equal the two iterators walk
      // matching entries in step.
      if (x.keys() != y.keys()) return QStringLiteral("%1: the keys changed").arg(at);
      for (auto i = x.constBegin(), j = y.constBegin(); i != x.constEnd() && why.isEmpty(); ++i, ++j)
        why = differ(i.value(), j.value(), at + QLatin1Char('.') + i.key());
    }
    // Only pairs found equal are remembered; a differing pair ends the whole comparison with its
    // message.
    if (why.isEmpty() && pair.first && pair.second) same_.insert(pair);
    return why;
  }

  QSet<std::pair<const void*, const void*>> same_;
};

}  // namespace

// The last check needs the writer to give identical bytes for equal trees with equal sharing, so
// the output depends on nothing but the value.
void checkPlistRoundTrip(const QVariant& value) {
  const QByteArray written = Writer().write(value);
  QString error;
  const QVariant again = PropertyList::fromData(written, &error);
  if (!error.isEmpty()) fail(QStringLiteral("what was read does not read back: %1").arg(error));
  if (const QString why = Comparer().differ(value, again, QStringLiteral("top")); !why.isEmpty()) fail(why);
  if (Writer().write(again) != written) fail(QStringLiteral("an equal value was written as other bytes"));
}

}  // namespace tessaly::fuzz

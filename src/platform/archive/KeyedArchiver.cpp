#include "platform/archive/KeyedArchiver.h"

#include "platform/archive/AtomicFile.h"
#include "platform/archive/BinaryPropertyList.h"
#include "platform/archive/KeyedArchiveFormat.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QSet>

#include <vector>

namespace tessaly {

using namespace archive_format;
using Ref = bplist::BinaryPlistWriter::Ref;

struct KeyedArchiver::Impl {
  explicit Impl(KeyedArchiver* owner) : owner(owner) {}

  // The keys and values of the object being written. Keys are unique; a
  // second encode under the same key replaces the first value.
  struct Frame {
    std::vector<Ref> keys;
    std::vector<Ref> values;
    QHash<QString, size_t> index;
  };

  KeyedArchiver* owner;
  bplist::BinaryPlistWriter writer;
  std::vector<Ref> objects;  // "$objects": index = UID
  std::vector<Frame> frames;
  QHash<const Coding*, quint64> codingUids;
  QSet<const Coding*> inProgress;
  QHash<QString, quint64> stringUids;
  QHash<QString, quint64> classUids;
  QHash<quint64, Ref> uidRefs;
  QString error;
  int depth = 0;

  bool failed() const { return !error.isEmpty(); }
  void fail(const QString& message) {
    if (error.isEmpty()) error = message;
  }

  Ref uidRef(quint64 uid) {
    auto it = uidRefs.constFind(uid);
    if (it != uidRefs.constEnd()) return *it;
    const Ref r = writer.addUid(uid);
    uidRefs.insert(uid, r);
    return r;
  }

  quint64 newSlot(Ref ref = 0) {
    objects.push_back(ref);
    return objects.size() - 1;
  }

  // Keys beginning with "$" are the layout's own; stored keys that begin
  // with "$" get another "$" in front so they cannot collide with them.
  static QString escapedKey(const QString& key) {
    return key.startsWith(QLatin1Char('$')) ? QLatin1Char('$') + key : key;
  }

  void put(const QString& key, Ref value) {
    if (frames.empty()) {
      fail(QStringLiteral("a value was encoded outside encodeWithCoder"));
      return;
    }
    Frame& f = frames.back();
    const QString stored = escapedKey(key);
    auto it = f.index.constFind(stored);
    if (it != f.index.constEnd()) {
      f.values[*it] = value;
      return;
    }
    f.index.insert(stored, f.keys.size());
    f.keys.push_back(writer.addString(stored));
    f.values.push_back(value);
  }

  quint64 classUid(const QStringList& hierarchy) {
    const QString key = hierarchy.join(QLatin1Char('\n'));
    auto it = classUids.constFind(key);
    if (it != classUids.constEnd()) return *it;
    std::vector<Ref> names;
    names.reserve(size_t(hierarchy.size()));
    for (const QString& name : hierarchy) names.push_back(writer.addString(name));
    const Ref dict = writer.addDict({writer.addString(kClassName), writer.addString(kClasses)},
                                    {writer.addString(hierarchy.value(0)), writer.addArray(std::move(names))});
    const quint64 uid = newSlot(dict);
    classUids.insert(key, uid);
    return uid;
  }

  // An object of the value classes: a dictionary with its keys and "$class".
  quint64 valueObject(std::vector<Ref> keys, std::vector<Ref> values, const QStringList& hierarchy, quint64 slot) {
    keys.push_back(writer.addString(kClass));
    values.push_back(uidRef(classUid(hierarchy)));
    objects[slot] = writer.addDict(std::move(keys), std::move(values));
    return slot;
  }

  struct DepthGuard {
    Impl* impl;
    bool ok;
    explicit DepthGuard(Impl* i) : impl(i), ok(++i->depth <= kMaxDepth) {
      if (!ok) impl->fail(QStringLiteral("values are nested more than %1 levels deep").arg(kMaxDepth));
    }
    ~DepthGuard() { --impl->depth; }
  };

  quint64 encodeCoding(const CodingPtr& object) {
    if (!object || failed()) return 0;
    auto found = codingUids.constFind(object.get());
    if (found != codingUids.constEnd()) return *found;
    if (inProgress.contains(object.get())) {
      // Our reader refuses cycles, so a file with one could never be opened
      // again: refuse to write it instead of losing the project later.
      fail(QStringLiteral("object of class %1 contains itself").arg(object->archiveClassName()));
      return 0;
    }
    DepthGuard guard(this);
    if (!guard.ok) return 0;
    const quint64 uid = newSlot();
    inProgress.insert(object.get());
    frames.emplace_back();
    object->encodeWithCoder(*owner);
    Frame frame = std::move(frames.back());
    frames.pop_back();
    inProgress.remove(object.get());
    if (failed()) return 0;
    QStringList hierarchy = object->archiveClassHierarchy();
    if (hierarchy.isEmpty()) hierarchy = {object->archiveClassName()};
    valueObject(std::move(frame.keys), std::move(frame.values), hierarchy, uid);
    codingUids.insert(object.get(), uid);
    return uid;
  }

  quint64 encodeString(const QString& s) {
    auto it = stringUids.constFind(s);
    if (it != stringUids.constEnd()) return *it;
    const quint64 uid = newSlot(writer.addString(s));
    stringUids.insert(s, uid);
    return uid;
  }

  quint64 encodeList(const QVariantList& list) {
    DepthGuard guard(this);
    if (!guard.ok) return 0;
    const quint64 slot = newSlot();
    std::vector<Ref> elements;
    elements.reserve(size_t(list.size()));
    for (const QVariant& v : list) elements.push_back(uidRef(encodeValue(v)));
    return valueObject({writer.addString(kNSObjects)}, {writer.addArray(std::move(elements))},
                       {kNSMutableArrayClass, kNSArrayClass, kNSObjectClass}, slot);
  }

  template <typename Map>
  quint64 encodeMap(const Map& map) {
    DepthGuard guard(this);
    if (!guard.ok) return 0;
    const quint64 slot = newSlot();
    std::vector<Ref> keys, values;
    keys.reserve(size_t(map.size()));
    values.reserve(size_t(map.size()));
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
      keys.push_back(uidRef(encodeString(it.key())));
      values.push_back(uidRef(encodeValue(it.value())));
    }
    return valueObject({writer.addString(kNSKeys), writer.addString(kNSObjects)},
                       {writer.addArray(std::move(keys)), writer.addArray(std::move(values))},
                       {kNSMutableDictionaryClass, kNSDictionaryClass, kNSObjectClass}, slot);
  }

  quint64 encodeDate(const QDateTime& date) {
    const quint64 slot = newSlot();
    const double seconds = double(date.toMSecsSinceEpoch()) / 1000.0 - kSecondsFrom1970To2001;
    return valueObject({writer.addString(kNSTime)}, {writer.addReal(seconds)}, {kNSDateClass, kNSObjectClass}, slot);
  }

  quint64 encodeColor(const QColor& color) {
    // Calibrated RGB with the components as text, the form every version
    // of the original platform reads; alpha only when not opaque.
    const QColor rgb = color.toRgb();
    auto num = [](float v) { return QString::number(double(v), 'g', 7); };
    QString text = num(rgb.redF()) + QLatin1Char(' ') + num(rgb.greenF()) + QLatin1Char(' ') + num(rgb.blueF());
    if (rgb.alphaF() < 1.0f) text += QLatin1Char(' ') + num(rgb.alphaF());
    QByteArray bytes = text.toLatin1();
    bytes.append('\0');
    const quint64 slot = newSlot();
    return valueObject({writer.addString(kNSColorSpace), writer.addString(kNSRGB)},
                       {writer.addInt(1), writer.addData(bytes)}, {kNSColorClass, kNSObjectClass}, slot);
  }

  quint64 encodeValue(const QVariant& v) {
    if (failed() || !v.isValid()) return 0;
    const int type = v.metaType().id();
    if (v.metaType() == QMetaType::fromType<CodingPtr>()) return encodeCoding(v.value<CodingPtr>());
    switch (type) {
      case QMetaType::QString: {
        const QString s = v.toString();
        return s.isNull() ? 0 : encodeString(s);
      }
      case QMetaType::Bool:
        return newSlot(writer.addBool(v.toBool()));
      case QMetaType::Int:
      case QMetaType::UInt:
      case QMetaType::Long:
      case QMetaType::LongLong:
      case QMetaType::Short:
      case QMetaType::UShort:
      case QMetaType::Char:
      case QMetaType::SChar:
      case QMetaType::UChar:
        return newSlot(writer.addInt(v.toLongLong()));
      case QMetaType::ULong:
      case QMetaType::ULongLong:
        return newSlot(writer.addUnsigned(v.toULongLong()));
      case QMetaType::Float:
        return newSlot(writer.addFloat(v.toFloat()));
      case QMetaType::Double:
        return newSlot(writer.addReal(v.toDouble()));
      case QMetaType::QByteArray:
        return newSlot(writer.addData(v.toByteArray()));
      case QMetaType::QDateTime: {
        const QDateTime d = v.toDateTime();
        return d.isValid() ? encodeDate(d) : 0;
      }
      case QMetaType::QVariantList:
      case QMetaType::QStringList:
        return encodeList(v.toList());
      case QMetaType::QVariantMap:
        return encodeMap(v.toMap());
      case QMetaType::QVariantHash:
        return encodeMap(v.toHash());
      case QMetaType::QColor:
        return encodeColor(v.value<QColor>());
      default:
        fail(QStringLiteral("cannot archive a value of type %1").arg(QString::fromLatin1(v.typeName())));
        return 0;
    }
  }

  QByteArray finish(quint64 rootUid) {
    const Ref top = writer.addDict({writer.addString(kRoot)}, {uidRef(rootUid)});
    const Ref objectsArray = writer.addArray(objects);
    const Ref doc = writer.addDict(
        {writer.addString(kVersion), writer.addString(kArchiver), writer.addString(kTop), writer.addString(kObjects)},
        {writer.addInt(kVersionNumber), writer.addString(kArchiverName), top, objectsArray});
    return writer.finish(doc);
  }

  QByteArray archive(const QVariant& root, QString* errorOut) {
    newSlot(writer.addString(kNull));  // UID 0 stands for nil
    const quint64 rootUid = encodeValue(root);
    if (failed()) {
      if (errorOut) *errorOut = error;
      return {};
    }
    return finish(rootUid);
  }
};

KeyedArchiver::KeyedArchiver() : impl_(std::make_unique<Impl>(this)) {}
KeyedArchiver::~KeyedArchiver() = default;

void KeyedArchiver::encodeObject(const QString& key, const QVariant& value) {
  impl_->put(key, impl_->uidRef(impl_->encodeValue(value)));
}

void KeyedArchiver::encodeObject(const QString& key, const CodingPtr& object) {
  impl_->put(key, impl_->uidRef(impl_->encodeCoding(object)));
}

void KeyedArchiver::encodeBool(const QString& key, bool value) { impl_->put(key, impl_->writer.addBool(value)); }
void KeyedArchiver::encodeInt(const QString& key, qint64 value) { impl_->put(key, impl_->writer.addInt(value)); }
void KeyedArchiver::encodeFloat(const QString& key, float value) { impl_->put(key, impl_->writer.addFloat(value)); }
void KeyedArchiver::encodeDouble(const QString& key, double value) { impl_->put(key, impl_->writer.addReal(value)); }

void KeyedArchiver::fail(const QString& message) { impl_->fail(message); }

QByteArray KeyedArchiver::archivedData(const QVariant& root, QString* error) {
  KeyedArchiver archiver;
  return archiver.impl_->archive(root, error);
}

QByteArray KeyedArchiver::archivedData(const CodingPtr& root, QString* error) {
  return archivedData(QVariant::fromValue(root), error);
}

bool KeyedArchiver::archiveRootObject(const QVariant& root, const QString& path, QString* error) {
  QString why;
  const QByteArray data = archivedData(root, &why);
  if (!why.isEmpty()) {
    if (error) *error = QStringLiteral("Could not save \"%1\": %2").arg(path, why);
    return false;
  }
  return writeFileAtomically(path, data, error);
}

bool KeyedArchiver::archiveRootObject(const CodingPtr& root, const QString& path, QString* error) {
  return archiveRootObject(QVariant::fromValue(root), path, error);
}

}  // namespace tessaly

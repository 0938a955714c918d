#include "platform/archive/KeyedArchiver.h"

#include "platform/archive/AtomicFile.h"
#include "platform/archive/BinaryPropertyList.h"
#include "platform/archive/FlatU64Map.h"
#include "platform/archive/KeyedArchiveFormat.h"

#include <QColor>
#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace tessaly {

using namespace archive_format;
using archive_detail::FlatU64Map;
using Ref = bplist::BinaryPlistWriter::Ref;

namespace {

constexpr Ref kNoRef = ~Ref(0);
// Marks an object whose encodeWithCoder is running (in the object map).
constexpr quint64 kInProgress = quint64(1) << 63;

// Strings of the layout written for every container and object; each is
// looked up once per archive.
enum FixedString {
  kFixedClass,
  kFixedNSObjects,
  kFixedNSKeys,
  kFixedNSTime,
  kFixedNSColorSpace,
  kFixedNSRGB,
  kFixedClassName,
  kFixedClasses,
  kFixedStringCount
};
constexpr QLatin1StringView kFixedText[kFixedStringCount] = {kClass,        kNSObjects, kNSKeys,     kNSTime,
                                                             kNSColorSpace, kNSRGB,     kClassName, kClasses};

// The value classes our containers and values are written as.
enum BuiltinClass { kArrayClass, kDictionaryClass, kDateClass, kColorClass, kBuiltinClassCount };

QStringList builtinHierarchy(BuiltinClass c) {
  switch (c) {
    case kArrayClass: return {kNSMutableArrayClass, kNSArrayClass, kNSObjectClass};
    case kDictionaryClass: return {kNSMutableDictionaryClass, kNSDictionaryClass, kNSObjectClass};
    case kDateClass: return {kNSDateClass, kNSObjectClass};
    default: return {kNSColorClass, kNSObjectClass};
  }
}

quint64 addressOf(const void* p) { return quint64(reinterpret_cast<quintptr>(p)); }

}  // namespace

// Objects are numbered in the order they are first met, and every call on
// the plist writer happens in a fixed order, so the same values always give
// the same bytes.
struct KeyedArchiver::Impl {
  explicit Impl(KeyedArchiver* owner) : owner(owner) { fixed.fill(kNoRef); }

  KeyedArchiver* owner;
  bplist::BinaryPlistWriter writer;
  std::vector<Ref> objects;  // "$objects": index = UID

  // References gathered for containers and objects being built, nested
  // ones above their parents (each pops what it pushed): keys of
  // dictionaries and objects in keyStack, their values and arrays'
  // elements in valueStack. No allocation per container.
  std::vector<Ref> keyStack;
  std::vector<Ref> valueStack;
  // Where the keys and values of the object in encodeWithCoder begin.
  size_t frameKeyStart = 0;
  size_t frameValueStart = 0;
  int frameDepth = 0;

  FlatU64Map codings;               // object address -> UID (| kInProgress while encoding)
  std::vector<quint64> stringUids;  // a string's Ref -> its UID (0: not an object yet)
  std::vector<Ref> uidRefs;         // UID -> Ref of the UID value (kNoRef: none yet)
  QHash<QStringList, quint64> classUids;
  std::array<quint64, kBuiltinClassCount> builtinClassUids{};  // 0: not written yet
  std::array<Ref, kFixedStringCount> fixed{};

  // Key strings by the address of the caller's UTF-8 text (normally a
  // constant), checked against a copy since an address may be reused.
  struct KeyEntry {
    QByteArray text;
    Ref ref;
  };
  FlatU64Map keyIndex;  // address -> index into keyEntries
  std::vector<KeyEntry> keyEntries;
  // The text of colours already written, by their 16-bit RGBA components.
  QHash<quint64, QByteArray> colorTexts;

  QString error;
  int depth = 0;

  bool failed() const { return !error.isEmpty(); }
  void fail(const QString& message) {
    if (error.isEmpty()) error = message;
  }

  Ref uidRef(quint64 uid) {
    if (uid >= uidRefs.size()) uidRefs.resize(std::max<size_t>({uid + 1, objects.size(), 2 * uidRefs.size()}), kNoRef);
    Ref& r = uidRefs[uid];
    if (r == kNoRef) r = writer.addUid(uid);
    return r;
  }

  Ref fixedString(FixedString which) {
    Ref& r = fixed[which];
    if (r == kNoRef) r = writer.addString(QString(kFixedText[which]));
    return r;
  }

  quint64 newSlot(Ref ref = 0) {
    objects.push_back(ref);
    return objects.size() - 1;
  }

  // Keys beginning with "$" are the layout's own; stored keys that begin
  // with "$" get another "$" in front so they cannot collide with them.
  Ref storedKeyRef(const QString& key) {
    return writer.addString(key.startsWith(QLatin1Char('$')) ? QLatin1Char('$') + key : key);
  }

  Ref keyRef(ArchiveKey key) {
    const char* utf8 = key.utf8();
    if (!utf8) return storedKeyRef(key.text() ? *key.text() : QString());
    const quint64 address = addressOf(utf8);
    if (quint64* at = keyIndex.find(address)) {
      KeyEntry& e = keyEntries[*at];
      if (std::strcmp(e.text.constData(), utf8) != 0) {
        e.text = QByteArray(utf8);
        e.ref = storedKeyRef(QString::fromUtf8(e.text));
      }
      return e.ref;
    }
    KeyEntry e{QByteArray(utf8), 0};
    e.ref = storedKeyRef(QString::fromUtf8(e.text));
    keyIndex.tryEmplace(address, keyEntries.size());
    keyEntries.push_back(std::move(e));
    return keyEntries.back().ref;
  }

  // Adds a key and its value to the object being encoded. Keys are unique;
  // a second encode under the same key replaces the first value. The value
  // is made before its key string (callers pass it made), as the layout
  // has always been written.
  void put(ArchiveKey name, Ref value) {
    const Ref key = keyRef(name);
    if (frameDepth == 0) {
      fail(QStringLiteral("a value was encoded outside encodeWithCoder"));
      return;
    }
    for (size_t i = frameKeyStart; i < keyStack.size(); ++i) {
      if (keyStack[i] == key) {
        valueStack[frameValueStart + (i - frameKeyStart)] = value;
        return;
      }
    }
    keyStack.push_back(key);
    valueStack.push_back(value);
  }

  quint64 classUid(const QStringList& hierarchy) {
    auto it = classUids.constFind(hierarchy);
    if (it != classUids.constEnd()) return *it;
    const size_t start = valueStack.size();
    for (const QString& name : hierarchy) valueStack.push_back(writer.addString(name));
    const Ref name = valueStack[start];
    const Ref chain = writer.addArray(valueStack.data() + start, valueStack.size() - start);
    valueStack.resize(start);
    const Ref keys[2] = {fixedString(kFixedClassName), fixedString(kFixedClasses)};
    const Ref values[2] = {name, chain};
    const quint64 uid = newSlot(writer.addDict(keys, values, 2));
    classUids.insert(hierarchy, uid);
    return uid;
  }

  quint64 builtinClassUid(BuiltinClass c) {
    quint64& uid = builtinClassUids[c];
    if (uid == 0) uid = classUid(builtinHierarchy(c));
    return uid;
  }

  // An object of the value classes in `slot`: its keys (at most two) and "$class".
  quint64 builtinObject(quint64 slot, const Ref* keys, const Ref* values, size_t count, BuiltinClass c) {
    Ref k[3], v[3];
    for (size_t i = 0; i < count; ++i) {
      k[i] = keys[i];
      v[i] = values[i];
    }
    k[count] = fixedString(kFixedClass);
    v[count] = uidRef(builtinClassUid(c));
    objects[slot] = writer.addDict(k, v, count + 1);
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
    const quint64 address = addressOf(object.get());
    if (const quint64* state = codings.find(address)) {
      if ((*state & kInProgress) == 0) return *state;
      // Our reader refuses cycles, so a file with one could never be opened
      // again: refuse to write it instead of losing the project later.
      fail(QStringLiteral("object of class %1 contains itself").arg(object->archiveClassName()));
      return 0;
    }
    DepthGuard guard(this);
    if (!guard.ok) return 0;
    const quint64 uid = newSlot();
    codings.tryEmplace(address, uid | kInProgress);

    const size_t keyStart = keyStack.size();
    const size_t valueStart = valueStack.size();
    const size_t outerKeyStart = frameKeyStart;
    const size_t outerValueStart = frameValueStart;
    frameKeyStart = keyStart;
    frameValueStart = valueStart;
    ++frameDepth;
    object->encodeWithCoder(*owner);
    --frameDepth;
    frameKeyStart = outerKeyStart;
    frameValueStart = outerValueStart;

    if (!failed()) {
      QStringList hierarchy = object->archiveClassHierarchy();
      if (hierarchy.isEmpty()) hierarchy = {object->archiveClassName()};
      keyStack.push_back(fixedString(kFixedClass));
      const Ref classRef = uidRef(classUid(hierarchy));
      valueStack.push_back(classRef);
      objects[uid] =
          writer.addDict(keyStack.data() + keyStart, valueStack.data() + valueStart, keyStack.size() - keyStart);
      *codings.find(address) = uid;
    }
    keyStack.resize(keyStart);
    valueStack.resize(valueStart);
    return failed() ? 0 : uid;
  }

  quint64 encodeString(const QString& s) {
    const Ref r = writer.addString(s);
    if (r >= stringUids.size()) stringUids.resize(std::max<size_t>(writer.objectCount(), 2 * stringUids.size()), 0);
    if (stringUids[r] == 0) {
      const quint64 uid = newSlot(r);
      stringUids[r] = uid;
    }
    return stringUids[r];
  }

  quint64 encodeList(const QVariantList& list) {
    DepthGuard guard(this);
    if (!guard.ok) return 0;
    const quint64 slot = newSlot();
    const size_t start = valueStack.size();
    for (const QVariant& v : list) {
      const Ref element = uidRef(encodeValue(v));
      valueStack.push_back(element);
    }
    const Ref elements = writer.addArray(valueStack.data() + start, valueStack.size() - start);
    valueStack.resize(start);
    const Ref key = fixedString(kFixedNSObjects);
    return builtinObject(slot, &key, &elements, 1, kArrayClass);
  }

  template <typename Map>
  quint64 encodeMap(const Map& map) {
    DepthGuard guard(this);
    if (!guard.ok) return 0;
    const quint64 slot = newSlot();
    const size_t keyStart = keyStack.size();
    const size_t valueStart = valueStack.size();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
      const Ref key = uidRef(encodeString(it.key()));
      keyStack.push_back(key);
      const Ref value = uidRef(encodeValue(it.value()));
      valueStack.push_back(value);
    }
    const size_t count = keyStack.size() - keyStart;
    const Ref keysArray = writer.addArray(keyStack.data() + keyStart, count);
    const Ref valuesArray = writer.addArray(valueStack.data() + valueStart, count);
    keyStack.resize(keyStart);
    valueStack.resize(valueStart);
    const Ref keys[2] = {fixedString(kFixedNSKeys), fixedString(kFixedNSObjects)};
    const Ref values[2] = {keysArray, valuesArray};
    return builtinObject(slot, keys, values, 2, kDictionaryClass);
  }

  quint64 encodeDate(const QDateTime& date) {
    const quint64 slot = newSlot();
    const double seconds = double(date.toMSecsSinceEpoch()) / 1000.0 - kSecondsFrom1970To2001;
    const Ref value = writer.addReal(seconds);
    const Ref key = fixedString(kFixedNSTime);
    return builtinObject(slot, &key, &value, 1, kDateClass);
  }

  // Calibrated RGB with the components as text, the form every version of
  // the original platform reads; alpha only when not opaque. A project has
  // a few distinct colours used on every slide, so each text is made once.
  QByteArray colorText(const QColor& color) {
    const QColor rgb = color.toRgb();
    // An RGB colour's float components follow from its 16-bit ones.
    const bool cached = rgb.spec() == QColor::Rgb;
    const quint64 key = cached ? quint64(rgb.rgba64()) : 0;
    if (cached) {
      auto it = colorTexts.constFind(key);
      if (it != colorTexts.constEnd()) return *it;
    }
    auto num = [](float v) { return QString::number(double(v), 'g', 7); };
    QString text = num(rgb.redF()) + QLatin1Char(' ') + num(rgb.greenF()) + QLatin1Char(' ') + num(rgb.blueF());
    if (rgb.alphaF() < 1.0f) text += QLatin1Char(' ') + num(rgb.alphaF());
    QByteArray bytes = text.toLatin1();
    bytes.append('\0');
    if (cached) colorTexts.insert(key, bytes);
    return bytes;
  }

  quint64 encodeColor(const QColor& color) {
    const QByteArray text = colorText(color);
    const quint64 slot = newSlot();
    const Ref values[2] = {writer.addInt(1), writer.addData(text)};
    const Ref keys[2] = {fixedString(kFixedNSColorSpace), fixedString(kFixedNSRGB)};
    return builtinObject(slot, keys, values, 2, kColorClass);
  }

  template <typename T>
  static const T& stored(const QVariant& v) {
    return *static_cast<const T*>(v.constData());
  }

  quint64 encodeValue(const QVariant& v) {
    if (failed() || !v.isValid()) return 0;
    const QMetaType type = v.metaType();
    if (type == QMetaType::fromType<CodingPtr>()) return encodeCoding(stored<CodingPtr>(v));
    switch (type.id()) {
      case QMetaType::QString: {
        const QString& s = stored<QString>(v);
        return s.isNull() ? 0 : encodeString(s);
      }
      case QMetaType::Bool:
        return newSlot(writer.addBool(stored<bool>(v)));
      case QMetaType::Int:
        return newSlot(writer.addInt(stored<int>(v)));
      case QMetaType::LongLong:
        return newSlot(writer.addInt(stored<qlonglong>(v)));
      case QMetaType::UInt:
      case QMetaType::Long:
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
        return newSlot(writer.addFloat(stored<float>(v)));
      case QMetaType::Double:
        return newSlot(writer.addReal(stored<double>(v)));
      case QMetaType::QByteArray:
        return newSlot(writer.addData(stored<QByteArray>(v)));
      case QMetaType::QDateTime: {
        const QDateTime& d = stored<QDateTime>(v);
        return d.isValid() ? encodeDate(d) : 0;
      }
      case QMetaType::QVariantList:
        return encodeList(stored<QVariantList>(v));
      case QMetaType::QStringList:
        return encodeList(v.toList());
      case QMetaType::QVariantMap:
        return encodeMap(stored<QVariantMap>(v));
      case QMetaType::QVariantHash:
        return encodeMap(stored<QVariantHash>(v));
      case QMetaType::QColor:
        return encodeColor(stored<QColor>(v));
      default:
        fail(QStringLiteral("cannot archive a value of type %1").arg(QString::fromLatin1(v.typeName())));
        return 0;
    }
  }

  QByteArray finish(quint64 rootUid) {
    const Ref rootRef = uidRef(rootUid);
    const Ref rootKey = writer.addString(QString(kRoot));
    const Ref top = writer.addDict(&rootKey, &rootRef, 1);
    const Ref objectsArray = writer.addArray(objects.data(), objects.size());
    const Ref version = writer.addInt(kVersionNumber);
    const Ref archiverName = writer.addString(QString(kArchiverName));
    const Ref keys[4] = {writer.addString(QString(kVersion)), writer.addString(QString(kArchiver)),
                         writer.addString(QString(kTop)), writer.addString(QString(kObjects))};
    const Ref values[4] = {version, archiverName, top, objectsArray};
    return writer.finish(writer.addDict(keys, values, 4));
  }

  QByteArray archive(const QVariant& root, QString* errorOut) {
    newSlot(writer.addString(QString(kNull)));  // UID 0 stands for nil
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

void KeyedArchiver::encodeObject(ArchiveKey key, const QVariant& value) {
  impl_->put(key, impl_->uidRef(impl_->encodeValue(value)));
}

void KeyedArchiver::encodeObject(ArchiveKey key, const CodingPtr& object) {
  impl_->put(key, impl_->uidRef(impl_->encodeCoding(object)));
}

void KeyedArchiver::encodeBool(ArchiveKey key, bool value) { impl_->put(key, impl_->writer.addBool(value)); }
void KeyedArchiver::encodeInt(ArchiveKey key, qint64 value) { impl_->put(key, impl_->writer.addInt(value)); }
void KeyedArchiver::encodeFloat(ArchiveKey key, float value) { impl_->put(key, impl_->writer.addFloat(value)); }
void KeyedArchiver::encodeDouble(ArchiveKey key, double value) { impl_->put(key, impl_->writer.addReal(value)); }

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

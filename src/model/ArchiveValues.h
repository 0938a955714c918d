#pragma once
// Small readers for values decoded from a keyed archive: a value of the wrong
// kind (a damaged or hostile file) reads as nil instead of being converted.

#include "platform/archive/KeyedUnarchiver.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace tessaly::archive_values {

inline QString decodeString(KeyedUnarchiver& coder, const QString& key) {
  const QVariant v = coder.decodeObject(key);
  return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

inline QVariantMap decodeMap(KeyedUnarchiver& coder, const QString& key) {
  const QVariant v = coder.decodeObject(key);
  return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

inline QVariantList decodeList(KeyedUnarchiver& coder, const QString& key) {
  const QVariant v = coder.decodeObject(key);
  return v.typeId() == QMetaType::QVariantList ? v.toList() : QVariantList();
}

// An integer key narrowed to int, clamped so arithmetic on it cannot overflow.
inline int decodeClampedInt(KeyedUnarchiver& coder, const QString& key) {
  const qint64 v = coder.decodeInt(key);
  constexpr qint64 kLimit = 1 << 30;
  return static_cast<int>(v < -kLimit ? -kLimit : (v > kLimit ? kLimit : v));
}

// The objects of class T in a decoded list, in order; other entries are skipped.
template <typename T>
QList<std::shared_ptr<T>> objectsOfClass(const QVariantList& list) {
  QList<std::shared_ptr<T>> out;
  for (const QVariant& v : list) {
    if (v.typeId() != qMetaTypeId<CodingPtr>()) continue;
    if (auto object = std::dynamic_pointer_cast<T>(v.value<CodingPtr>())) out.append(object);
  }
  return out;
}

}  // namespace tessaly::archive_values

#pragma once
// Reads keyed archives written by our KeyedArchiver or by the original
// platform. Reading is defensive (a malformed, truncated, cyclic or hostile
// file gives an error, never a crash or unbounded memory) and lenient where
// the original's files vary (integers stored as reals and back, mutable and
// immutable container classes, colours in several colour spaces).

#include "platform/archive/Coding.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>

namespace tessaly {

class KeyedUnarchiver {
 public:
  KeyedUnarchiver(const KeyedUnarchiver&) = delete;
  KeyedUnarchiver& operator=(const KeyedUnarchiver&) = delete;
  ~KeyedUnarchiver();

  // Typed decoders for the object being decoded (valid inside initWithCoder).
  // A missing key, or one holding "$null", gives the type's zero / nil.
  bool containsValueForKey(const QString& key) const;
  QVariant decodeObject(const QString& key);  // values as in Coding.h
  CodingPtr decodeCodingObject(const QString& key);  // nullptr unless an object of ours
  template <typename T>
  std::shared_ptr<T> decodeObjectOfClass(const QString& key) {
    return std::dynamic_pointer_cast<T>(decodeCodingObject(key));
  }
  bool decodeBool(const QString& key);
  qint64 decodeInt(const QString& key);   // accepts a real (truncated toward zero)
  float decodeFloat(const QString& key);  // accepts an integer
  double decodeDouble(const QString& key);

  // Marks the archive as bad: the whole read fails with this message.
  void fail(const QString& message);

  // Whole archives. On failure: an invalid QVariant / nullptr and *error set.
  static QVariant unarchiveData(const QByteArray& data, QString* error = nullptr);
  static QVariant unarchiveFile(const QString& path, QString* error = nullptr);
  static CodingPtr unarchiveObjectWithFile(const QString& path, QString* error = nullptr);

  struct Impl;

 private:
  explicit KeyedUnarchiver(Impl* impl);
  Impl* impl_;
  friend struct Impl;
};

}  // namespace tessaly

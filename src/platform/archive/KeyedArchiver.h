#pragma once
// Writes a keyed archive in the original platform's binary layout: a binary
// property list whose top dictionary holds "$archiver" "NSKeyedArchiver",
// "$version" 100000, "$top" {"root": UID} and "$objects" (starting with
// "$null"). An object reached twice is written once and referenced by UID.
// Containers are written as the mutable classes (NSMutableArray,
// NSMutableDictionary), colours as calibrated RGB. An object that contains
// itself, a value type the layout cannot hold, or nesting deeper than the
// reader accepts makes the whole write fail with an error.
//
// An archiver belongs to the thread that runs archivedData; the static calls
// may run on any thread.

#include "platform/archive/Coding.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>

namespace tessaly {

// The key of a value inside an object: a NUL-terminated UTF-8 string (the
// usual case: a constant, looked up without building a QString) or a
// QString. Only used for the length of one call; implicit, so callers pass
// a literal, a constant or a QString as they have it.
class ArchiveKey {
 public:
  ArchiveKey(const char* utf8) : utf8_(utf8) {}
  ArchiveKey(const QString& text) : text_(&text) {}
  const char* utf8() const { return utf8_; }
  const QString* text() const { return text_; }

 private:
  const char* utf8_ = nullptr;
  const QString* text_ = nullptr;
};

class KeyedArchiver {
 public:
  KeyedArchiver();
  ~KeyedArchiver();
  KeyedArchiver(const KeyedArchiver&) = delete;
  KeyedArchiver& operator=(const KeyedArchiver&) = delete;

  // Typed encoders for the object being encoded (valid inside encodeWithCoder).
  void encodeObject(ArchiveKey key, const QVariant& value);  // any value kind, or nil
  void encodeObject(ArchiveKey key, const CodingPtr& object);
  void encodeBool(ArchiveKey key, bool value);
  void encodeInt(ArchiveKey key, qint64 value);    // also NSInteger / int32
  void encodeFloat(ArchiveKey key, float value);   // 4-byte real
  void encodeDouble(ArchiveKey key, double value); // 8-byte real
  // Marks the archive as bad: the whole write fails with this message.
  void fail(const QString& message);

  // Whole archives. The root is an object of ours or any value kind.
  static QByteArray archivedData(const QVariant& root, QString* error = nullptr);
  static QByteArray archivedData(const CodingPtr& root, QString* error = nullptr);
  // Atomic: writes a temporary file beside `path`, flushes it to disk and
  // renames it over `path`. On failure the old file is left as it was and
  // false is returned with *error set.
  static bool archiveRootObject(const CodingPtr& root, const QString& path, QString* error = nullptr);
  static bool archiveRootObject(const QVariant& root, const QString& path, QString* error = nullptr);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessaly

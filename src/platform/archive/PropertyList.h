#pragma once
// Reads property lists (XML or binary) such as the bundle's "dvdmenu"
// "plist" and the DVD templates, as QVariant trees:
//   dict -> QVariantMap, array -> QVariantList, string -> QString,
//   integer -> qint64 (quint64 above INT64_MAX), real -> double, boolean ->
//   bool, date -> QDateTime (UTC), data -> QByteArray, and a keyed-archive
//   UID -> QVariantMap {"CF$UID": n}.
// Malformed, truncated, cyclic or too deeply nested input gives an error and
// an invalid QVariant, never a crash; memory stays proportional to the input.
// Safe to call from any thread.

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace tessaly {

class PropertyList {
 public:
  static QVariant fromData(const QByteArray& data, QString* error = nullptr);
  static QVariant fromFile(const QString& path, QString* error = nullptr);

  // Largest file fromFile reads.
  static constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;
};

}  // namespace tessaly

#pragma once
// Writes QVariant values as JSON text: QVariantMap/QVariantHash as objects,
// QVariantList/QStringList as arrays, strings, numbers (locale-independent,
// shortest exact form for floating point), bool, and null (a QVariant holding
// nullptr, or an invalid QVariant). A value holding a JSProxyForJson is
// written as its proxy. Control characters are escaped in every string,
// keys included. A failed write answers a null QString and fills errorTrace().

#include "gdata/json/JSJsonBase.h"

#include <QMetaType>
#include <QVariant>

#include <memory>

namespace tessaly {

// An object that stands in for itself with a JSON-writable value.
class JSProxyForJson {
 public:
  virtual ~JSProxyForJson() = default;
  virtual QVariant proxyForJson() const = 0;
};
using JSProxyForJsonPtr = std::shared_ptr<JSProxyForJson>;

class JSJsonWriter : public JSJsonBase {
 public:
  bool humanReadable() const { return humanReadable_; }
  void setHumanReadable(bool on) { humanReadable_ = on; }
  bool sortKeys() const { return sortKeys_; }
  void setSortKeys(bool on) { sortKeys_ = on; }

  // Any value.
  QString stringWithFragment(const QVariant& value);
  // Only an object or an array (or a proxy for one).
  QString stringWithObject(const QVariant& value);

 private:
  bool appendValue(const QVariant& value, QString* out);
  bool appendObject(const QList<std::pair<QString, QVariant>>& entries, QString* out);
  bool appendArray(const QVariantList& list, QString* out);
  void appendString(const QString& s, QString* out);
  void appendIndent(QString* out);

  bool humanReadable_ = false;
  bool sortKeys_ = false;
};

}  // namespace tessaly

Q_DECLARE_METATYPE(tessaly::JSProxyForJsonPtr)

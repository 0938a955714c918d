#pragma once
// The JSON front: one reader and one writer kept for the instance's lifetime,
// with the nesting limit set on both and the layout flags passed to the
// writer. On failure a call takes over the component's error trace and hands
// back its last error (which chains back through the earlier ones).
//
// The free functions JSONValue() and friends use a fresh reader or writer per
// call and drop the trace.

#include "gdata/json/JSJsonParser.h"
#include "gdata/json/JSJsonWriter.h"

namespace tessaly {

class JSJSON : public JSJsonBase {
 public:
  JSJSON() = default;

  unsigned maxDepth() const { return jsonParser_.maxDepth(); }
  void setMaxDepth(unsigned depth);
  bool humanReadable() const { return jsonWriter_.humanReadable(); }
  void setHumanReadable(bool on) { jsonWriter_.setHumanReadable(on); }
  bool sortKeys() const { return jsonWriter_.sortKeys(); }
  void setSortKeys(bool on) { jsonWriter_.setSortKeys(on); }

  QVariant objectWithString(const QString& string, ErrorPtr* error = nullptr);
  QVariant fragmentWithString(const QString& string, ErrorPtr* error = nullptr);
  QVariant objectWithString(const QString& string, bool allowScalar, ErrorPtr* error);
  QVariant objectWithData(const QByteArray& utf8, bool allowScalar, ErrorPtr* error);

  QString stringWithObject(const QVariant& value, ErrorPtr* error = nullptr);
  QString stringWithFragment(const QVariant& value, ErrorPtr* error = nullptr);
  QString stringWithObject(const QVariant& value, bool allowScalar, ErrorPtr* error);

 private:
  void takeErrors(const JSJsonBase& from, ErrorPtr* error);

  JSJsonParser jsonParser_;
  JSJsonWriter jsonWriter_;
};

// A fresh reader's object (or fragment) of `string`; invalid on failure.
QVariant JSONValue(const QString& string);
QVariant JSONFragmentValue(const QString& string);
// A fresh writer's text for an object or array (or any value); null on failure.
QString JSONRepresentation(const QVariant& value);
QString JSONFragment(const QVariant& value);

}  // namespace tessaly

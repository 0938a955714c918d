/*
 * Routes JSJSON's calls to its kept parser or writer. Only when a call fails does it copy that
 * component's error trace into its own and hand back the trace's last error. A failed read shows
 * as an invalid QVariant and a failed write as a null QString. The free functions at the end build
 * a throwaway component per call.
 */
#include "gdata/json/JSJSON.h"

namespace tessaly {

void JSJSON::setMaxDepth(unsigned depth) {
  // The own field, the parser and the writer all get the limit, though maxDepth() reads it back
  // from the parser.
  maxDepth_ = depth;
  jsonParser_.setMaxDepth(depth);
  jsonWriter_.setMaxDepth(depth);
}

void JSJSON::takeErrors(const JSJsonBase& from, ErrorPtr* error) {
  errorTrace_ = from.errorTrace_;
  // The trace is replaced, not appended to; the out-pointer is left untouched when it is null or
  // the trace is empty.
  if (error && !errorTrace_.isEmpty()) *error = errorTrace_.last();
}

QVariant JSJSON::objectWithString(const QString& string, ErrorPtr* error) {
  return objectWithString(string, false, error);
}

QVariant JSJSON::fragmentWithString(const QString& string, ErrorPtr* error) {
  return objectWithString(string, true, error);
}

QVariant JSJSON::objectWithString(const QString& string, bool allowScalar, ErrorPtr* error) {
  QVariant v = allowScalar ? jsonParser_.fragmentWithString(string) : jsonParser_.objectWithString(string);
  if (!v.isValid()) takeErrors(jsonParser_, error);
  return v;
}

QVariant JSJSON::objectWithData(const QByteArray& utf8, bool allowScalar, ErrorPtr* error) {
  QVariant v = allowScalar ? jsonParser_.fragmentWithData(utf8) : jsonParser_.objectWithData(utf8);
  if (!v.isValid()) takeErrors(jsonParser_, error);
  return v;
}

QString JSJSON::stringWithObject(const QVariant& value, ErrorPtr* error) {
  return stringWithObject(value, false, error);
}

QString JSJSON::stringWithFragment(const QVariant& value, ErrorPtr* error) {
  return stringWithObject(value, true, error);
}

QString JSJSON::stringWithObject(const QVariant& value, bool allowScalar, ErrorPtr* error) {
  QString s = allowScalar ? jsonWriter_.stringWithFragment(value) : jsonWriter_.stringWithObject(value);
  if (s.isNull()) takeErrors(jsonWriter_, error);
  return s;
}

QVariant JSONValue(const QString& string) { return JSJsonParser().objectWithString(string); }
QVariant JSONFragmentValue(const QString& string) { return JSJsonParser().fragmentWithString(string); }
QString JSONRepresentation(const QVariant& value) { return JSJsonWriter().stringWithObject(value); }
QString JSONFragment(const QVariant& value) { return JSJsonWriter().stringWithFragment(value); }

}  // namespace tessaly

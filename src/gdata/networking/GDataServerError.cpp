/*
 * Turns the XML error answer of a GData server into value objects. Each GDataServerError takes its
 * five fields from the same-named gd: children of one element. GDataServerErrorGroup parses the
 * raw bytes and makes one error per gd:error child of the root, keeping document order. It treats
 * the first error as the main one. Equality and copying work field by field and error by error,
 * and the description strings are meant for logs.
 */
#include "gdata/networking/GDataServerError.h"

#include "gdata/GDataConstants.h"
#include "gdata/base/GDataUtilities.h"

namespace tessaly {

QString GDataServerError::errorStringForParentElement(const GDataXMLNode::ElementPtr& parent,
                                                      const QString& childName) {
  const auto found = parent->elementsForLocalName(childName, kGDataNamespaceGData);
  // A missing child gives a null QString, and description() tests for null to leave that field
  // out. If the same child appears more than once, only the first is read.
  return found.isEmpty() ? QString() : found.first()->stringValue();
}

GDataServerError::GDataServerError(const GDataXMLNode::ElementPtr& element)
    : domain_(errorStringForParentElement(element, QStringLiteral("domain"))),
      code_(errorStringForParentElement(element, QStringLiteral("code"))),
      internalReason_(errorStringForParentElement(element, QStringLiteral("internalReason"))),
      extendedHelpURI_(errorStringForParentElement(element, QStringLiteral("extendedHelp"))),
      sendReportURI_(errorStringForParentElement(element, QStringLiteral("sendReport"))) {}

QString GDataServerError::summary() const {
  // Example: domain "GData", code "InvalidEntryException" and reason "Bad id" give `GData error
  // InvalidEntryException: "Bad id"`. When the reason is empty, the quoted part and its colon are
  // dropped.
  if (!internalReason_.isEmpty())
    return QStringLiteral("%1 error %2: ").arg(domain_, code_) + QStringLiteral("\"%1\"").arg(internalReason_);
  return QStringLiteral("%1 error %2").arg(domain_, code_);
}

QString GDataServerError::description() const {
  QStringList items;
  auto add = [&](const char* label, const QString& v) {
    if (!v.isNull()) items << QStringLiteral("%1=\"%2\"").arg(QLatin1String(label), v);
  };
  add("domain", domain_);
  add("code", code_);
  add("reason", internalReason_);
  add("help", extendedHelpURI_);
  add("report", sendReportURI_);
  // The object's address is printed in hex without "0x", for example `GDataServerError 55d0c3a0:
  // {domain="GData" code="x"}`.
  return QStringLiteral("GDataServerError %1: {%2}").arg(quintptr(this), 0, 16).arg(items.join(QLatin1Char(' ')));
}

bool GDataServerError::isEqual(const GDataServerError& o) const {
  return AreEqualOrBothNil(domain_, o.domain_) && AreEqualOrBothNil(code_, o.code_) &&
         AreEqualOrBothNil(internalReason_, o.internalReason_) &&
         AreEqualOrBothNil(extendedHelpURI_, o.extendedHelpURI_) && AreEqualOrBothNil(sendReportURI_, o.sendReportURI_);
}

QList<GDataServerError::Ptr> GDataServerErrorGroup::serverErrorsWithData(const QByteArray& data) {
  QList<GDataServerError::Ptr> out;
  auto doc = GDataXMLDocument::documentWithData(data);
  // Bytes that do not parse as XML give an empty list, not an error.
  if (!doc) return out;
  for (const auto& e : doc->rootElement()->elementsForLocalName(QStringLiteral("error"), kGDataNamespaceGData))
    out << std::make_shared<GDataServerError>(e);
  return out;
}

GDataServerErrorGroup::Ptr GDataServerErrorGroup::groupWithData(const QByteArray& data) {
  auto errors = serverErrorsWithData(data);
  // A document without any gd:error gives null instead of an empty group, so a group made here
  // always has a main error.
  if (errors.isEmpty()) return nullptr;
  auto g = std::make_shared<GDataServerErrorGroup>();
  g->errors_ = errors;
  return g;
}

bool GDataServerErrorGroup::isEqual(const GDataServerErrorGroup& o) const {
  // Errors are compared pairwise in order, so the same errors in a different order are unequal.
  if (errors_.size() != o.errors_.size()) return false;
  for (qsizetype i = 0; i < errors_.size(); ++i)
    if (!errors_[i]->isEqual(*o.errors_[i])) return false;
  return true;
}

GDataServerErrorGroup::Ptr GDataServerErrorGroup::copy() const {
  auto g = std::make_shared<GDataServerErrorGroup>();
  // Each error is copied into a new object, so the copy shares no GDataServerError with the
  // original.
  for (const auto& e : errors_) g->errors_ << e->copy();
  return g;
}

QString GDataServerErrorGroup::description() const {
  QStringList texts;
  for (const auto& e : errors_) texts << e->description();
  // Example: two errors give "GDataServerErrorGroup <hex>: {errors: (GDataServerError …,
  // GDataServerError …)}".
  return QStringLiteral("GDataServerErrorGroup %1: {errors: (%2)}").arg(quintptr(this), 0, 16).arg(texts.join(", "));
}

}  // namespace tessaly

#pragma once
// The XML error document GData servers send with a failure status: a root
// holding gd:error elements, each with domain, code, internalReason,
// extendedHelp and sendReport children.

#include "platform/Error.h"

#include "gdata/xml/GDataXMLNode.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace tessaly {

class GDataServerError {
 public:
  using Ptr = std::shared_ptr<GDataServerError>;
  explicit GDataServerError(const GDataXMLNode::ElementPtr& element);
  GDataServerError() = default;

  QString domain() const { return domain_; }
  QString code() const { return code_; }
  QString internalReason() const { return internalReason_; }
  QString extendedHelpURI() const { return extendedHelpURI_; }
  QString sendReportURI() const { return sendReportURI_; }

  // "domain error code: "reason"" or "domain error code".
  QString summary() const;
  QString description() const;
  bool isEqual(const GDataServerError& other) const;
  Ptr copy() const { return std::make_shared<GDataServerError>(*this); }

  // The first child of that name in the GData namespace, or null.
  static QString errorStringForParentElement(const GDataXMLNode::ElementPtr& parent, const QString& childName);

 private:
  QString domain_, code_, internalReason_, extendedHelpURI_, sendReportURI_;
};

class GDataServerErrorGroup {
 public:
  using Ptr = std::shared_ptr<GDataServerErrorGroup>;
  // Null when the data is not an error document or holds no error.
  static Ptr groupWithData(const QByteArray& data);
  static QList<GDataServerError::Ptr> serverErrorsWithData(const QByteArray& data);

  const QList<GDataServerError::Ptr>& errors() const { return errors_; }
  GDataServerError::Ptr mainError() const { return errors_.isEmpty() ? nullptr : errors_.first(); }
  bool isEqual(const GDataServerErrorGroup& other) const;
  Ptr copy() const;
  QString description() const;

 private:
  QList<GDataServerError::Ptr> errors_;
};

}  // namespace tessaly

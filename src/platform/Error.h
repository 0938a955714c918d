#pragma once
// An error as operations report it: a domain string naming who raised it, a
// code within that domain, a map of details and an optional underlying error
// (the lower-level failure that caused it). Errors are immutable once made and
// shared by pointer, so they may be handed between threads.

#include <QString>
#include <QVariantMap>

#include <memory>

namespace tessaly {

class Error;
using ErrorPtr = std::shared_ptr<const Error>;

// Keys of an error's details.
inline const QString kLocalizedDescriptionKey = QStringLiteral("localizedDescription");
inline const QString kLocalizedFailureReasonKey = QStringLiteral("localizedFailureReason");
inline const QString kFilePathErrorKey = QStringLiteral("filePath");

// Domain of errors that carry an errno value as their code.
inline const QString kPOSIXErrorDomain = QStringLiteral("POSIXErrorDomain");

class Error {
 public:
  Error(QString domain, int code, QVariantMap userInfo = {}, ErrorPtr underlying = {})
      : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)), underlying_(std::move(underlying)) {}

  static ErrorPtr make(const QString& domain, int code, const QString& description = {}, ErrorPtr underlying = {}) {
    QVariantMap info;
    if (!description.isEmpty()) info.insert(kLocalizedDescriptionKey, description);
    return std::make_shared<const Error>(domain, code, std::move(info), std::move(underlying));
  }

  const QString& domain() const { return domain_; }
  int code() const { return code_; }
  const QVariantMap& userInfo() const { return userInfo_; }
  const ErrorPtr& underlyingError() const { return underlying_; }

  // The text for people: the description detail, else "<domain> error <code>".
  QString localizedDescription() const {
    const QString text = userInfo_.value(kLocalizedDescriptionKey).toString();
    return text.isEmpty() ? QStringLiteral("%1 error %2").arg(domain_).arg(code_) : text;
  }
  QString localizedFailureReason() const { return userInfo_.value(kLocalizedFailureReasonKey).toString(); }

 private:
  QString domain_;
  int code_;
  QVariantMap userInfo_;
  ErrorPtr underlying_;
};

}  // namespace tessaly

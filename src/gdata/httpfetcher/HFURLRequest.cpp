/*
 * Edits request header fields, reads a response's media type, and turns a network transfer's
 * failure into an error of the URL-loading domain that keeps the transfer's own error as its
 * underlying one.
 */
#include "gdata/httpfetcher/HFURLRequest.h"

#include "platform/http/HttpTransfer.h"

namespace tessaly {

const QString kHFURLErrorDomain = QStringLiteral("org.tessaly.URLLoading");

void HFURLRequest::setValue(const QString& value, const QString& name) {
  // Only a null value removes the field; an empty but non-null value is stored as an empty field.
  if (value.isNull())
    headers_.remove(name);
  else
    headers_.set(name, value);
}

void HFURLRequest::addValue(const QString& value, const QString& name) {
  // Repeats of one name fold into a single field: adding "b" to a field holding "a" leaves "a,b".
  if (headers_.contains(name))
    headers_.set(name, headers_.value(name) + QLatin1Char(',') + value);
  else
    headers_.append(name, value);
}

QString HFURLResponse::MIMEType() const {
  // "Text/HTML; charset=UTF-8" is cut at the semicolon, trimmed and lowered to "text/html".
  QString type = headers_.value(QStringLiteral("Content-Type"));
  const qsizetype semicolon = type.indexOf(QLatin1Char(';'));
  if (semicolon >= 0) type.truncate(semicolon);
  return type.trimmed().toLower();
}

ErrorPtr HFURLErrorForTransferResult(const HttpTransferResult& result, const QUrl& url) {
  using F = HttpTransferResult::Failure;
  int code = kHFURLErrorUnknown;
  switch (result.failure) {
    // No failure means no error, so callers get a null pointer; a bad response and an over-long
    // head both report as a bad server response.
    case F::None: return nullptr;
    case F::InvalidRequest: code = kHFURLErrorUnsupportedURL; break;
    case F::HostNotFound: code = kHFURLErrorCannotFindHost; break;
    case F::CouldNotConnect: code = kHFURLErrorCannotConnectToHost; break;
    case F::ConnectionLost: code = kHFURLErrorNetworkConnectionLost; break;
    case F::BadResponse: code = kHFURLErrorBadServerResponse; break;
    case F::Tls: code = kHFURLErrorSecureConnectionFailed; break;
    case F::UntrustedCertificate: code = kHFURLErrorServerCertificateUntrusted; break;
    case F::HeadTooLong: code = kHFURLErrorBadServerResponse; break;
    case F::BodyReadFailed: code = kHFURLErrorCannotReadBody; break;
    case F::Stalled: code = kHFURLErrorTimedOut; break;
    case F::Other: code = kHFURLErrorUnknown; break;
  }
  QVariantMap info;
  info.insert(kLocalizedDescriptionKey, result.message.isEmpty() ? QStringLiteral("The connection failed") : result.message);
  info.insert(QStringLiteral("NSErrorFailingURLKey"), url);
  return std::make_shared<const Error>(kHFURLErrorDomain, code, info, httpTransferError(result));
}

}  // namespace tessaly

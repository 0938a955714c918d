#pragma once
// The request and response objects of the GData fetchers: a mutable HTTP
// request (URL, method, header fields, body as data or as a stream, time-out,
// cache policy, cookie handling) and the head of an answer. Requests are
// shared by pointer because their identity matters: an authorizer is asked
// whether it is still working on "this very request".
//
// Also the URL-loading error domain of the fetchers, with the codes a
// connection failure is reported under.
//
// Objects of these classes are used on one thread at a time.

#include "platform/Error.h"
#include "platform/http/HttpHeaders.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QUrl>

#include <memory>

namespace tessaly {

struct HttpTransferResult;

class HFURLRequest {
 public:
  using Ptr = std::shared_ptr<HFURLRequest>;
  enum class CachePolicy { UseProtocolCachePolicy, ReloadIgnoringLocalCacheData };

  HFURLRequest() = default;
  explicit HFURLRequest(QUrl url) : url_(std::move(url)) {}
  static Ptr requestWithURL(const QUrl& url) { return std::make_shared<HFURLRequest>(url); }
  // A new request object with the same contents (a stream body is shared).
  Ptr mutableCopy() const { return std::make_shared<HFURLRequest>(*this); }

  const QUrl& URL() const { return url_; }
  void setURL(const QUrl& url) { url_ = url; }
  // "GET" unless set.
  QString HTTPMethod() const { return method_.isEmpty() ? QStringLiteral("GET") : method_; }
  void setHTTPMethod(const QString& method) { method_ = method.toUpper(); }

  const HttpHeaders& allHTTPHeaderFields() const { return headers_; }
  HttpHeaders& headers() { return headers_; }
  QString valueForHTTPHeaderField(const QString& name) const { return headers_.value(name); }
  // Sets one field; a null value removes the field.
  void setValue(const QString& value, const QString& name);
  // Adds to a field: a present value is continued with "," as HTTP allows.
  void addValue(const QString& value, const QString& name);

  const QByteArray& HTTPBody() const { return body_; }
  void setHTTPBody(const QByteArray& body) { body_ = body; bodyStream_.reset(); }
  const std::shared_ptr<QIODevice>& HTTPBodyStream() const { return bodyStream_; }
  void setHTTPBodyStream(std::shared_ptr<QIODevice> stream) { bodyStream_ = std::move(stream); body_.clear(); }

  // The idle time-out: seconds without progress worth the name (nothing
  // moving, or bytes only trickling; see platform/http/HttpProgressWatch)
  // before the fetch fails as timed out.
  double timeoutInterval() const { return timeout_; }
  void setTimeoutInterval(double seconds) { timeout_ = seconds; }
  CachePolicy cachePolicy() const { return cachePolicy_; }
  void setCachePolicy(CachePolicy policy) { cachePolicy_ = policy; }
  bool HTTPShouldHandleCookies() const { return handleCookies_; }
  void setHTTPShouldHandleCookies(bool on) { handleCookies_ = on; }

 private:
  QUrl url_;
  QString method_;
  HttpHeaders headers_;
  QByteArray body_;
  std::shared_ptr<QIODevice> bodyStream_;
  double timeout_ = 60.0;
  CachePolicy cachePolicy_ = CachePolicy::UseProtocolCachePolicy;
  bool handleCookies_ = true;
};

// The head of an HTTP answer.
class HFURLResponse {
 public:
  using Ptr = std::shared_ptr<const HFURLResponse>;
  HFURLResponse(QUrl url, int statusCode, HttpHeaders headers)
      : url_(std::move(url)), statusCode_(statusCode), headers_(std::move(headers)) {}

  const QUrl& URL() const { return url_; }
  int statusCode() const { return statusCode_; }
  const HttpHeaders& allHeaderFields() const { return headers_; }
  QString valueForHeaderField(const QString& name) const { return headers_.value(name); }
  // The "Content-Type" without parameters, in lower case.
  QString MIMEType() const;

 private:
  QUrl url_;
  int statusCode_;
  HttpHeaders headers_;
};

// Errors of the URL-loading layer under the fetchers.
extern const QString kHFURLErrorDomain;
enum HFURLErrorCode {
  kHFURLErrorUnknown = -1,
  kHFURLErrorCancelled = -999,
  kHFURLErrorBadURL = -1000,
  kHFURLErrorTimedOut = -1001,
  kHFURLErrorUnsupportedURL = -1002,
  kHFURLErrorCannotFindHost = -1003,
  kHFURLErrorCannotConnectToHost = -1004,
  kHFURLErrorNetworkConnectionLost = -1005,
  kHFURLErrorHTTPTooManyRedirects = -1007,
  kHFURLErrorBadServerResponse = -1011,
  kHFURLErrorSecureConnectionFailed = -1200,
  // The server's certificate is not one the system trusts for its name.
  kHFURLErrorServerCertificateUntrusted = -1202,
  kHFURLErrorCannotReadBody = -1021,
  kHFURLErrorDataLengthExceedsMaximum = -1103,
  // A body in a "Content-Encoding" the fetcher does not read, or not valid
  // data of the coding it names.
  kHFURLErrorCannotDecodeContentData = -1016,
};
// The error for a failed transfer of the network layer; the transfer's own
// (httpTransferError) is its underlying error.
ErrorPtr HFURLErrorForTransferResult(const HttpTransferResult& result, const QUrl& url);

}  // namespace tessaly

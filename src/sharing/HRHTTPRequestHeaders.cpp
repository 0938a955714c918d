// What a request puts in its headers (user agent, compression, range,
// cookies), what it takes from the response's (status, cookies, text
// encoding, keep-alive) and how it follows redirects.

#include "sharing/HRHTTPRequest.h"

#include "platform/http/HttpCookieStorage.h"
#include "platform/http/HttpTransfer.h"
#include "platform/http/NetworkThread.h"
#include "sharing/HRDataDecompressor.h"
#include "sharing/HRHTTPRequestPrivate.h"
#include "sharing/HRNetworkQueue.h"
#include "sharing/HRTextEncoding.h"
#include "sharing/SharingConstants.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>

#include <sys/utsname.h>

namespace tessaly {

using hrdetail::globals;

void HRHTTPRequest::addRequestHeader(const QString& name, const QString& value) {
  std::lock_guard lock(cancelledLock_);
  // set replaces any earlier value under the same name.
  requestHeaders_.set(name, value);
}

void HRHTTPRequest::buildRequestHeaders() {
  std::lock_guard lock(cancelledLock_);
  // Runs once per request, and again only after a redirect resets haveBuiltRequestHeaders_.
  if (haveBuiltRequestHeaders_) return;
  haveBuiltRequestHeaders_ = true;
  // A request with a main request copies that request's headers and adds nothing of its own.
  if (auto main = mainRequest_.lock()) {
    const HttpHeaders headers = main->requestHeaders();
    for (const auto& [name, value] : headers.fields()) addRequestHeader(name, value);
    return;
  }
  applyCookieHeader();
  if (!requestHeaders_.contains(QStringLiteral("User-Agent"))) {
    const QString agent = userAgent_.isEmpty() ? defaultUserAgentString() : userAgent_;
    if (!agent.isEmpty()) addRequestHeader(QStringLiteral("User-Agent"), agent);
  }
  if (allowCompressedResponse_) addRequestHeader(QStringLiteral("Accept-Encoding"), QStringLiteral("gzip"));
  if (shouldCompressRequestBody_) addRequestHeader(QStringLiteral("Content-Encoding"), QStringLiteral("gzip"));
  updatePartialDownloadSize();
  // A resumed download asks only for the bytes after what is already on disk, for example
  // "bytes=1024-".
  if (partialDownloadSize_ > 0)
    addRequestHeader(QStringLiteral("Range"), QStringLiteral("bytes=%1-").arg(partialDownloadSize_));
}

void HRHTTPRequest::applyCookieHeader() {
  if (useCookiePersistence_) {
    for (const auto& cookie : HttpCookieStorage::shared().cookiesForURL(url_)) {
      bool present = false;
      // A cookie the caller set keeps priority over a stored cookie with the same identity.
      for (const auto& c : requestCookies_) present = present || c.sameIdentity(cookie);
      if (!present) requestCookies_.append(cookie);
    }
  }
  const auto main = mainRequest_.lock();
  // The main request's cookies, when there is one, replace this request's own.
  const QList<HttpCookie> cookies = main ? main->requestCookies() : requestCookies_;
  if (cookies.isEmpty()) return;
  QStringList pairs;
  for (const auto& c : cookies) pairs.append(c.headerPair());
  addRequestHeader(QStringLiteral("Cookie"), pairs.join(QStringLiteral("; ")));
}

QString HRHTTPRequest::defaultUserAgentString() {
  auto& g = globals();
  std::lock_guard lock(g.userAgentLock);
  if (g.userAgentMade) return g.defaultUserAgent;
  // Marked as made before any early return, so a failed attempt is not retried; later calls return
  // whatever is stored.
  g.userAgentMade = true;
  const QString name = QCoreApplication::applicationName();
  if (name.isEmpty()) return {};
  // The name goes out as its UTF-8 bytes.
  const QString wireName = QString::fromLatin1(name.toUtf8());
  const QString version = QCoreApplication::applicationVersion();
  utsname u{};
  if (uname(&u) != 0) return {};
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?")).match(QString::fromLatin1(u.release));
  if (!m.hasMatch()) return {};
  // Missing release parts become 0, so a kernel release "5.4" yields "5.4.0".
  const QString system = QStringLiteral("%1.%2.%3")
                             .arg(m.captured(1).toUInt())
                             .arg(m.captured(2).toUInt())
                             .arg(m.captured(3).toUInt());
  g.defaultUserAgent = QStringLiteral("%1 %2 (%3; %4 %5; %6)")
                           .arg(wireName, version, QStringLiteral("Macintosh"), QStringLiteral("Mac OS X"), system,
                                QLocale::system().name());
  return g.defaultUserAgent;
}

void HRHTTPRequest::setDefaultUserAgentString(const QString& agent) {
  auto& g = globals();
  std::lock_guard lock(g.userAgentLock);
  // Setting a string also stops defaultUserAgentString from building one.
  g.userAgentMade = true;
  g.defaultUserAgent = agent;
}

// ---------------------------------------------------------------------------
// Response headers

void HRHTTPRequest::readResponseHeaders(const HttpResponseHead& head) {
  // authenticationNeeded_ becomes 1 for a 401 and 2 for a 407 below.
  authenticationNeeded_ = 0;
  haveReadResponseHeaders_ = true;
  responseHeaders_ = head.headers;
  responseStatusCode_ = head.statusCode;
  responseStatusMessage_ = head.statusLine;
  responseHttpMajor_ = head.httpMajor;
  responseHttpMinor_ = head.httpMinor;

  // A cache hit here finishes the request, and none of the steps below run.
  if (answerFromCacheAfterHeaders()) return;

  if (responseStatusCode_ == 401) authenticationNeeded_ = 1;
  else if (responseStatusCode_ == 407) authenticationNeeded_ = 2;
  // Basic credentials are kept for the session only when no challenge came and
  // requestAuthentication_ is unset.
  if (authenticationNeeded_ == 0 && !requestAuthentication_) saveBasicCredentialsInSession();

  parseStringEncodingFromHeaders();

  responseCookies_ = HttpCookie::cookiesFromHeaders(responseHeaders_, url_);
  if (useCookiePersistence_) {
    HttpCookieStorage::shared().setCookies(responseCookies_, url_);
    for (const auto& c : responseCookies_) addSessionCookie(c);
  }

  // willRedirect does more than check: it reports the redirect and sets up the method, headers and
  // target for the next request.
  if (!willRedirect()) readResponseSizes();

  connectionCanBeReused_ = false;
  if (shouldAttemptPersistentConnection_) {
    const QString connection = responseHeaders_.value(QStringLiteral("Connection")).toLower();
    const bool http10 = responseHttpMajor_ == 1 && responseHttpMinor_ == 0;
    // HTTP/1.0 needs an explicit keep-alive; "close" always rules reuse out.
    if ((!http10 || connection == QLatin1String("keep-alive")) && connection != QLatin1String("close")) {
      const QString keepAlive = responseHeaders_.value(QStringLiteral("Keep-Alive"));
      if (!keepAlive.isEmpty()) {
        static const QRegularExpression timeoutRe(QStringLiteral("timeout=(\\d+)"));
        static const QRegularExpression maxRe(QStringLiteral("max=(\\d+)"));
        const int timeout = timeoutRe.match(keepAlive).captured(1).toInt();
        const int max = maxRe.match(keepAlive).captured(1).toInt();
        // A Keep-Alive header allows reuse only with max of six or more. "timeout=15, max=100"
        // reuses with a 15-second timeout. "max=5", or no max at all (parsed as 0), does not.
        if (max >= 6) {
          connectionCanBeReused_ = true;
          persistentConnectionTimeoutSeconds_ = timeout;
        }
      } else {
        connectionCanBeReused_ = true;
      }
    }
  }
  reportHeadersReceived();
}

void HRHTTPRequest::parseMimeType(const QString& contentType, QString* mimeType, QString* encoding) {
  const QString value = contentType.trimmed();
  const int semicolon = static_cast<int>(value.indexOf(';'));
  if (mimeType) *mimeType = (semicolon < 0 ? value : value.left(semicolon)).trimmed();
  if (semicolon < 0) return;
  const QString name = HRTextEncoding::charsetOfContentType(value);
  // Example: "text/html; charset=utf-8" gives mime "text/html". The charset is stored only when
  // HRTextEncoding knows it; otherwise encoding keeps its earlier value.
  if (encoding && HRTextEncoding::isKnown(name)) *encoding = name;
}

void HRHTTPRequest::parseStringEncodingFromHeaders() {
  QString encoding;
  QString mime;
  parseMimeType(responseHeaders_.value(QStringLiteral("Content-Type")), &mime, &encoding);
  responseEncoding_ = encoding.isEmpty() ? defaultResponseEncoding_ : encoding;
}

QString HRHTTPRequest::responseString() const {
  const QByteArray data = responseData();
  // No response data gives a null string, while empty data still decodes.
  if (data.isNull()) return {};
  const QString encoding = responseEncoding_.isEmpty() ? defaultResponseEncoding_ : responseEncoding_;
  return HRTextEncoding::decode(data, encoding);
}

// ---------------------------------------------------------------------------
// Session cookies

QList<HttpCookie> HRHTTPRequest::sessionCookies() {
  std::lock_guard lock(globals().sessionCookiesLock);
  return globals().sessionCookies;
}

void HRHTTPRequest::setSessionCookies(const QList<HttpCookie>& cookies) {
  std::lock_guard lock(globals().sessionCookiesLock);
  // The old session cookies are removed from shared storage; the new list is only kept here and is
  // not added to storage.
  for (const auto& c : globals().sessionCookies) HttpCookieStorage::shared().deleteCookie(c);
  globals().sessionCookies = cookies;
}

void HRHTTPRequest::addSessionCookie(const HttpCookie& cookie) {
  std::lock_guard lock(globals().sessionCookiesLock);
  for (auto& c : globals().sessionCookies) {
    // A cookie with the same identity is replaced rather than duplicated.
    if (c.sameIdentity(cookie)) {
      c = cookie;
      return;
    }
  }
  globals().sessionCookies.append(cookie);
}

void HRHTTPRequest::clearSession() {
  hrdetail::clearSessionCredentialStores();
  setSessionCookies({});
  hrdetail::clearDefaultCacheSessionStore();
}

QString HRHTTPRequest::base64forData(const QByteArray& data) { return QString::fromLatin1(data.toBase64()); }

// ---------------------------------------------------------------------------
// Redirects

bool HRHTTPRequest::willRedirect() {
  if (!shouldRedirect_ || !responseHeaders_.contains(QStringLiteral("Location"))) return false;
  const int s = responseStatusCode_;
  // Only these statuses are followed, and only when a Location is present.
  if (s != 301 && s != 302 && s != 303 && s != 307) return false;
  reportRedirected();

  const QUrl target = url_.resolved(QUrl(responseHeaders_.value(QStringLiteral("Location")))).adjusted(QUrl::NormalizePathSegments);
  const QString scheme = target.scheme().toLower();
  if (!target.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
    // Only http and https are followed; the request fails rather than
    // handing the answer on as if it were the resource.
    redirectRefused_ = true;
    return false;
  }

  // 303 always becomes a body-less GET. 301 and 302 do too unless RFC 2616 behaviour is asked for.
  // 307 keeps the method and body.
  if (s == 303 || ((s == 301 || s == 302) && !shouldUseRFC2616RedirectBehaviour_)) {
    setRequestMethod(QStringLiteral("GET"));
    postBody_.clear();
    postLength_ = 0;
    // A streamed body goes too: a GET carries none.
    if (shouldStreamPostDataFromDisk_) {
      removeTemporaryUploadFile();
      removeTemporaryCompressedUploadFile();
      shouldStreamPostDataFromDisk_ = false;
      bodySegments_.clear();
      postBodyFilePath_.clear();
    }
    compressedPostBody_.clear();
    const QString agent = requestHeaders_.value(QStringLiteral("User-Agent"));
    const QString accept = requestHeaders_.value(QStringLiteral("Accept"));
    const bool hadAgent = requestHeaders_.contains(QStringLiteral("User-Agent"));
    const bool hadAccept = requestHeaders_.contains(QStringLiteral("Accept"));
    // Only User-Agent and Accept survive. Resetting haveBuiltRequestHeaders_ lets the next run
    // rebuild the rest for the new URL.
    requestHeaders_.clear();
    if (hadAgent) requestHeaders_.set(QStringLiteral("User-Agent"), agent);
    if (hadAccept) requestHeaders_.set(QStringLiteral("Accept"), accept);
    haveBuiltRequestHeaders_ = false;
  } else {
    applyCookieHeader();
  }

  // Credentials and cookies are the old host's: another host gets only its
  // own cookies, rebuilt for it, and no "Authorization".
  if (target.host().compare(url_.host(), Qt::CaseInsensitive) != 0) {
    requestHeaders_.remove(QStringLiteral("Authorization"));
    requestHeaders_.remove(QStringLiteral("Cookie"));
    haveBuiltRequestHeaders_ = false;
  }

  redirectURL_ = target;
  needsRedirect_ = true;
  // Cleared so that the next header build collects cookies for the new URL.
  requestCookies_.clear();
  return true;
}

bool HRHTTPRequest::willAskDelegateToConfirmRedirect() const {
  std::lock_guard lock(cancelledLock_);
  // Either the delegate or the queue may take over confirming the redirect.
  if (delegateAnswersWillRedirect_) return true;
  auto q = queue_.lock();
  return q && q->respondsToWillRedirect();
}

void HRHTTPRequest::redirectToURL(const QUrl& url) {
  {
    std::lock_guard lock(cancelledLock_);
    redirectURL_ = url;
  }
  // The redirect itself runs on the network thread; the captured handle keeps the request alive
  // until it does.
  NetworkThread::shared().run([self = self()] { self->performRedirect(); });
}

void HRHTTPRequest::performRedirect() {
  std::unique_lock lock(cancelledLock_);
  // A cancelled or failed request does not follow the redirect.
  if (cancelled_ || error_) return;
  // Holds a reference so the request outlives the restart below.
  auto keep = self();
  setURL(redirectURL_);
  complete_ = true;
  needsRedirect_ = false;
  ++redirectCount_;
  // The sixth redirect in a row fails the request.
  if (redirectCount_ > 5) {
    failWithError(makeError(HRTooMuchRedirectionErrorType, hrtext::kTooMuchRedirection));
    return;
  }
  // Restarts the whole request against the new URL.
  main();
}

}  // namespace tessaly

#pragma once
// One HTTP cookie, parsed from a "Set-Cookie" field by the usual rules
// (RFC 6265): a Domain attribute must cover the host that set it on a label
// boundary and may not be a public suffix ("com", "co.uk"); without one the
// cookie belongs to that host alone. A Path attribute that does not start
// with "/" is replaced by the default path (the URL's folder). Secure cookies
// are taken only from https answers.

#include "platform/http/HttpHeaders.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

namespace tessaly {

class HttpCookie {
 public:
  QString name;
  QString value;
  QString domain;   // lower case, no leading dot
  bool hostOnly = true;
  QString path = QStringLiteral("/");
  QDateTime expires;  // invalid: a session cookie
  bool secure = false;
  bool httpOnly = false;
  QDateTime created;

  bool isSessionCookie() const { return !expires.isValid(); }
  bool isExpired(const QDateTime& now = QDateTime::currentDateTimeUtc()) const {
    return expires.isValid() && expires <= now;
  }
  // Same name, domain and path: the one replaces the other in a store.
  bool sameIdentity(const HttpCookie& other) const {
    return name == other.name && domain == other.domain && path == other.path;
  }
  // Would this cookie go with a request to url?
  bool matches(const QUrl& url) const;

  // "name=value".
  QString headerPair() const { return name + QLatin1Char('=') + value; }

  // Cookies set by one field value received from url; empty when rejected.
  static QList<HttpCookie> parse(const QString& setCookie, const QUrl& url,
                                 const QDateTime& now = QDateTime::currentDateTimeUtc());
  // Cookies set by every "Set-Cookie" field of a response from url.
  static QList<HttpCookie> cookiesFromHeaders(const HttpHeaders& headers, const QUrl& url);

  // The host matches the domain exactly, or ends in "." + domain (host names only, not addresses).
  static bool domainMatches(const QString& host, const QString& domain);
  static bool pathMatches(const QString& requestPath, const QString& cookiePath);
  // True for a public suffix ("com", "co.uk", "github.io"), looked up with libpsl.
  static bool isPublicSuffix(const QString& domain);
  // The cookie date formats (RFC 6265 section 5.1.1); invalid when unreadable.
  static QDateTime parseCookieDate(const QString& text);
};

}  // namespace tessaly

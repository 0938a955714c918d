/*
 * Keeps an in-memory cookie list behind one mutex. Each public method takes the lock itself. The
 * private removeExpiredCookiesLocked expects the caller to hold it already. Two cookies are the
 * same cookie when name, domain and path are all equal; setCookies, deleteCookie and
 * cookieMatchingCookie all use that rule. Expired cookies are dropped when cookies are stored,
 * when they are looked up for a URL, or on request.
 */
#include "gdata/httpfetcher/HFCookieStorage.h"

#include <QDateTime>
#include <QDebug>

namespace tessaly {

namespace {

// Value and expiry play no part, so a newer value replaces an older one under the same identity.
bool sameIdentity(const HttpCookie& a, const HttpCookie& b) {
  return a.name == b.name && a.domain == b.domain && a.path == b.path;
}

}  // namespace

bool HFCookieStorage::cookieMatchesURL(const HttpCookie& cookie, const QUrl& url) {
  const QString host = url.host().toLower();
  const QString domain = cookie.domain.toLower();
  // A localhost URL takes only cookies whose domain is "localhost" or "localhost.local", whatever
  // their hostOnly flag says.
  if (host == QLatin1String("localhost")) {
    if (domain != QLatin1String("localhost") && domain != QLatin1String("localhost.local")) return false;
  } else if (cookie.hostOnly) {
    if (host != domain) return false;
  } else if (host != domain && !host.endsWith(QLatin1Char('.') + domain)) {
    return false;
  }
  const QString path = url.path().isEmpty() ? QStringLiteral("/") : url.path();
  if (cookie.path != QLatin1String("/") && !path.startsWith(cookie.path)) return false;
  // The scheme comparison ignores case, so "HTTPS" also carries secure cookies.
  if (cookie.secure && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) return false;
  return true;
}

void HFCookieStorage::removeExpiredCookiesLocked() {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // Walking backwards keeps removeAt from shifting entries past the index that is still to be
  // checked.
  for (qsizetype i = cookies_.size() - 1; i >= 0; --i)
    if (cookies_[i].isExpired(now)) cookies_.removeAt(i);
}

void HFCookieStorage::setCookies(const QList<HttpCookie>& cookies) {
  std::lock_guard lock(mutex_);
  removeExpiredCookiesLocked();
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (const HttpCookie& cookie : cookies) {
    if (cookie.name.isEmpty() || cookie.domain.isEmpty() || cookie.path.isEmpty()) {
      qDebug() << "Cookie incomplete:" << cookie.name << cookie.domain << cookie.path;
      continue;
    }
    // Every stored cookie with the same identity goes first. A replacement is appended, so it
    // moves to the end of storage order.
    for (qsizetype i = cookies_.size() - 1; i >= 0; --i)
      if (sameIdentity(cookies_[i], cookie)) cookies_.removeAt(i);
    // An incoming cookie that is already expired only clears its predecessor.
    if (!cookie.isExpired(now)) cookies_.append(cookie);
  }
}

void HFCookieStorage::deleteCookie(const HttpCookie& cookie) {
  std::lock_guard lock(mutex_);
  for (qsizetype i = cookies_.size() - 1; i >= 0; --i)
    if (sameIdentity(cookies_[i], cookie)) cookies_.removeAt(i);
}

QList<HttpCookie> HFCookieStorage::cookiesForURL(const QUrl& url) {
  std::lock_guard lock(mutex_);
  removeExpiredCookiesLocked();
  QList<HttpCookie> out;
  for (const HttpCookie& cookie : cookies_)
    if (cookieMatchesURL(cookie, url)) out << cookie;
  return out;
}

// Does not prune expired cookies, so this can return a cookie that cookiesForURL would no longer
// send.
std::optional<HttpCookie> HFCookieStorage::cookieMatchingCookie(const HttpCookie& cookie) const {
  std::lock_guard lock(mutex_);
  for (const HttpCookie& stored : cookies_)
    if (sameIdentity(stored, cookie)) return stored;
  return std::nullopt;
}

void HFCookieStorage::removeExpiredCookies() {
  std::lock_guard lock(mutex_);
  removeExpiredCookiesLocked();
}

void HFCookieStorage::removeAllCookies() {
  std::lock_guard lock(mutex_);
  cookies_.clear();
}

// Returns a copy taken under the lock, so the caller can use it while other threads change the
// jar.
QList<HttpCookie> HFCookieStorage::cookies() const {
  std::lock_guard lock(mutex_);
  return cookies_;
}

}  // namespace tessaly

/*
 * Keeps one in-memory list of cookies behind a mutex that every public method takes. setCookie
 * replaces the stored entry with the same identity, removes it when the incoming cookie is
 * expired, or appends a new one. cookiesForURL first prunes expired entries and then returns the
 * matches for a URL, ordered by path length and creation time.
 */
#include "platform/http/HttpCookieStorage.h"

#include <algorithm>

namespace tessaly {

HttpCookieStorage& HttpCookieStorage::shared() {
  // Allocated on the first call and never deleted, so the reference stays valid for the rest of
  // the process, including while other statics are destroyed.
  static HttpCookieStorage* storage = new HttpCookieStorage;
  return *storage;
}

void HttpCookieStorage::setCookie(const HttpCookie& cookie) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(cookies_.begin(), cookies_.end(), [&](const HttpCookie& c) { return c.sameIdentity(cookie); });
  if (cookie.isExpired()) {
    if (it != cookies_.end()) cookies_.erase(it);
    return;
  }
  if (it != cookies_.end()) {
    // The creation time of the first stored copy is kept, so a refreshed cookie keeps its place in
    // cookiesForURL's older-first order.
    const QDateTime created = it->created;
    *it = cookie;
    it->created = created;
  } else {
    cookies_.append(cookie);
  }
}

void HttpCookieStorage::setCookies(const QList<HttpCookie>& cookies, const QUrl&) {
  for (const auto& c : cookies) setCookie(c);
}

void HttpCookieStorage::deleteCookie(const HttpCookie& cookie) {
  std::lock_guard lock(mutex_);
  cookies_.removeIf([&](const HttpCookie& c) { return c.sameIdentity(cookie); });
}

QList<HttpCookie> HttpCookieStorage::cookiesForURL(const QUrl& url) const {
  std::lock_guard lock(mutex_);
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // Expired entries are pruned here, under the lock; that is why cookies_ is mutable even though
  // this method is const.
  cookies_.removeIf([&](const HttpCookie& c) { return c.isExpired(now); });
  QList<HttpCookie> out;
  for (const auto& c : cookies_)
    if (c.matches(url)) out.append(c);
  std::stable_sort(out.begin(), out.end(), [](const HttpCookie& a, const HttpCookie& b) {
    if (a.path.size() != b.path.size()) return a.path.size() > b.path.size();
    return a.created < b.created;
  });
  return out;
}

QList<HttpCookie> HttpCookieStorage::cookies() const {
  std::lock_guard lock(mutex_);
  return cookies_;
}

void HttpCookieStorage::removeAll() {
  std::lock_guard lock(mutex_);
  cookies_.clear();
}

}  // namespace tessaly

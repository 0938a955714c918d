#pragma once
// The process-wide cookie store shared by every request of the application
// (the request library uses it when a request asks for cookie persistence).
// It lives in memory: cookies last as long as the process. Any thread may use it.

#include "platform/http/HttpCookie.h"

#include <QList>
#include <QUrl>

#include <mutex>

namespace tessaly {

class HttpCookieStorage {
 public:
  static HttpCookieStorage& shared();

  // Stores cookies received from url; a cookie replaces the stored one with
  // the same name, domain and path (keeping its creation time); an expired
  // one deletes it.
  void setCookies(const QList<HttpCookie>& cookies, const QUrl& url);
  void setCookie(const HttpCookie& cookie);
  void deleteCookie(const HttpCookie& cookie);
  // The cookies to send to url: longer paths first, then older first.
  QList<HttpCookie> cookiesForURL(const QUrl& url) const;
  QList<HttpCookie> cookies() const;
  void removeAll();

 private:
  mutable std::mutex mutex_;
  mutable QList<HttpCookie> cookies_;
};

}  // namespace tessaly

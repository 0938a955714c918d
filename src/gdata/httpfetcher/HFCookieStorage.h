#pragma once
// A cookie jar of the GData fetchers, kept in memory only. Any thread may use
// it; one lock guards the list.
//
// A cookie goes to a URL when its domain is the URL's host or, for a cookie
// set for a domain, a parent of the host on a label boundary ("example.com"
// reaches "www.example.com" but never "badexample.com"); when its path is "/"
// or a prefix of the URL's path; and, for a secure cookie, only over https.

#include "gdata/httpfetcher/HFFetcherProtocols.h"
#include "platform/http/HttpCookie.h"

#include <QList>
#include <QUrl>

#include <mutex>
#include <optional>

namespace tessaly {

class HFCookieStorage : public HFCookieStorageProtocol {
 public:
  // Stores each cookie in place of the one with the same name, domain and
  // path; an already expired cookie only deletes its predecessor; a cookie
  // without a name, domain or path is not stored.
  void setCookies(const QList<HttpCookie>& cookies) override;
  void deleteCookie(const HttpCookie& cookie);
  // The cookies to send to url, in storage order (empty when none).
  QList<HttpCookie> cookiesForURL(const QUrl& url) override;
  std::optional<HttpCookie> cookieMatchingCookie(const HttpCookie& cookie) const;
  void removeExpiredCookies();
  void removeAllCookies();
  QList<HttpCookie> cookies() const;

  static bool cookieMatchesURL(const HttpCookie& cookie, const QUrl& url);

 private:
  void removeExpiredCookiesLocked();
  mutable std::mutex mutex_;
  QList<HttpCookie> cookies_;
};

}  // namespace tessaly

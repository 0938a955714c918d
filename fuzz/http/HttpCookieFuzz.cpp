// Set-Cookie fields and the store's acceptance of what they set. Input: the
// URL of the answer on the first line, then one Set-Cookie value a line.
// Every cookie taken must belong to the answer's host: host-only cookies to
// the host itself, domain cookies to a domain covering it that is not a
// public suffix.

#include "FuzzSupport.h"

#include "platform/http/HttpCookie.h"
#include "platform/http/HttpCookieStorage.h"

#include <QTimeZone>

#include <cstdlib>

TESSALY_FUZZ_INITIALIZE_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  const QList<QByteArray> lines = fuzz::bytesOf(data, size).split('\n');
  const QUrl url(QString::fromLatin1(lines.first()));
  QString host = url.host(QUrl::EncodeUnicode).toLower();
  if (host.endsWith('.')) host.chop(1);
  const QDateTime now(QDate(2026, 1, 1), QTime(12, 0), QTimeZone::utc());
  HttpHeaders headers;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QString field = QString::fromLatin1(lines[i]);
    headers.append(QStringLiteral("Set-Cookie"), field);
    HttpCookie::parseCookieDate(field);
    for (const HttpCookie& cookie : HttpCookie::parse(field, url, now)) {
      const bool belongs = cookie.hostOnly ? cookie.domain == host
                                           : HttpCookie::domainMatches(host, cookie.domain) &&
                                                 !HttpCookie::isPublicSuffix(cookie.domain);
      if (!belongs || cookie.name.isEmpty() || !cookie.path.startsWith('/')) std::abort();
    }
  }
  HttpCookieStorage storage;
  storage.setCookies(HttpCookie::cookiesFromHeaders(headers, url), url);
  for (const HttpCookie& cookie : storage.cookiesForURL(url)) {
    if (!cookie.matches(url)) std::abort();
    cookie.headerPair();
  }
  return 0;
}

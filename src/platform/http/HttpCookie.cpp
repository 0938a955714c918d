/*
 * Turns "Set-Cookie" field values into HttpCookie objects and decides which cookies go with a URL.
 * parse splits the name=value pair from the attributes, reads Expires through parseCookieDate and
 * lets Max-Age override it, then checks Domain against the host with domainMatches and the libpsl
 * suffix list. matches applies the host, path, secure and expiry tests in turn. Hosts on both
 * sides pass through canonicalHost, so they compare lower case without a trailing dot.
 */
#include "platform/http/HttpCookie.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>

#include <arpa/inet.h>
#include <libpsl.h>

#include <limits>
#include <mutex>

namespace tessaly {

namespace {

bool isIpAddress(const QString& host) {
  const QByteArray bytes = host.toLatin1();
  in_addr v4{};
  in6_addr v6{};
  return inet_pton(AF_INET, bytes.constData(), &v4) == 1 || inet_pton(AF_INET6, bytes.constData(), &v6) == 1;
}

QString canonicalHost(const QUrl& url) {
  // EncodeUnicode gives the ASCII (punycode) form, so internationalised hosts compare as plain
  // text.
  QString host = url.host(QUrl::EncodeUnicode).toLower();
  if (host.endsWith('.')) host.chop(1);
  return host;
}

// The folder of the URL's path: "/a/b/c" gives "/a/b"; no folder gives "/".
QString defaultPath(const QUrl& url) {
  const QString path = url.path(QUrl::FullyEncoded);
  if (!path.startsWith('/')) return QStringLiteral("/");
  const int slash = path.lastIndexOf('/');
  return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

bool hasControlCharacters(const QString& s) {
  for (QChar c : s)
    if ((c.unicode() < 0x20 && c.unicode() != '\t') || c.unicode() == 0x7f) return true;
  return false;
}

}  // namespace

bool HttpCookie::domainMatches(const QString& host, const QString& domain) {
  if (host.isEmpty() || domain.isEmpty()) return false;
  if (host == domain) return true;
  return host.endsWith(QLatin1Char('.') + domain) && !isIpAddress(host);
}

bool HttpCookie::pathMatches(const QString& requestPath, const QString& cookiePath) {
  const QString path = requestPath.isEmpty() ? QStringLiteral("/") : requestPath;
  if (path == cookiePath) return true;
  if (!path.startsWith(cookiePath)) return false;
  // The index is in range because path is longer than cookiePath here. "/docs" matches "/docs/a"
  // but not "/docsx".
  return cookiePath.endsWith('/') || path.at(cookiePath.size()) == QLatin1Char('/');
}

bool HttpCookie::isPublicSuffix(const QString& domain) {
  // The list is chosen once: the newest one on the system, else the one built into libpsl.
  static const psl_ctx_t* psl = [] {
    const psl_ctx_t* ctx = psl_latest(nullptr);
    return ctx ? ctx : psl_builtin();
  }();
  if (!psl) return false;
  const QByteArray d = domain.toUtf8();
  // PSL_TYPE_NO_STAR_RULE keeps a name absent from the list from counting as a suffix through the
  // default "*" rule.
  return psl_is_public_suffix2(psl, d.constData(), PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE) != 0;
}

bool HttpCookie::matches(const QUrl& url) const {
  const QString host = canonicalHost(url);
  // A host-only cookie needs the exact host; otherwise subdomains match too.
  if (hostOnly ? host != domain : !domainMatches(host, domain)) return false;
  if (!pathMatches(url.path(QUrl::FullyEncoded), path)) return false;
  if (secure && url.scheme().toLower() != QLatin1String("https")) return false;
  return !isExpired();
}

QDateTime HttpCookie::parseCookieDate(const QString& text) {
  // Tokens are split at delimiters; the first time, day, month and year
  // found win, as the RFC's algorithm reads them.
  static const QRegularExpression timeRe(QStringLiteral("^(\\d{1,2}):(\\d{1,2}):(\\d{1,2})"));
  static const QRegularExpression dayRe(QStringLiteral("^(\\d{1,2})(?:\\D|$)"));
  static const QRegularExpression yearRe(QStringLiteral("^(\\d{2,4})(?:\\D|$)"));
  static const QStringList months = {"jan", "feb", "mar", "apr", "may", "jun",
                                     "jul", "aug", "sep", "oct", "nov", "dec"};
  int hour = -1, minute = 0, second = 0, day = -1, month = -1, year = -1;
  // The delimiters leave ':' out, so a time stays one token.
  static const QRegularExpression split(QStringLiteral("[\\x09\\x20-\\x2F\\x3B-\\x40\\x5B-\\x60\\x7B-\\x7E]+"));
  // "Wed, 21 Oct 2015 07:28:00 GMT" gives tokens 21 (day), Oct (month 10), 2015 (year) and
  // 07:28:00 (time); "Wed" and "GMT" match nothing.
  for (const QString& token : text.split(split, Qt::SkipEmptyParts)) {
    QRegularExpressionMatch m;
    if (hour < 0 && (m = timeRe.match(token)).hasMatch()) {
      hour = m.captured(1).toInt();
      minute = m.captured(2).toInt();
      second = m.captured(3).toInt();
    } else if (day < 0 && (m = dayRe.match(token)).hasMatch()) {
      day = m.captured(1).toInt();
    } else if (month < 0 && months.contains(token.left(3).toLower())) {
      month = static_cast<int>(months.indexOf(token.left(3).toLower())) + 1;
    } else if (year < 0 && (m = yearRe.match(token)).hasMatch()) {
      year = m.captured(1).toInt();
    }
  }
  // Two-digit years: "94" becomes 1994, "15" becomes 2015.
  if (year >= 70 && year <= 99) year += 1900;
  if (year >= 0 && year <= 69) year += 2000;
  if (hour < 0 || day < 1 || day > 31 || month < 0 || year < 1601 || hour > 23 || minute > 59 || second > 59)
    return {};
  const QDate date(year, month, day);
  // QDate rejects days past the month's end, such as 31 February.
  if (!date.isValid()) return {};
  return QDateTime(date, QTime(hour, minute, second), QTimeZone::utc());
}

QList<HttpCookie> HttpCookie::parse(const QString& setCookie, const QUrl& url, const QDateTime& now) {
  const QString host = canonicalHost(url);
  if (host.isEmpty()) return {};
  QStringList parts = setCookie.split(';');
  const QString pair = parts.takeFirst();
  const int eq = pair.indexOf('=');
  // A first part without '=' rejects the whole field.
  if (eq < 0) return {};
  HttpCookie c;
  c.name = pair.left(eq).trimmed();
  c.value = pair.mid(eq + 1).trimmed();
  if (c.name.isEmpty() || hasControlCharacters(c.name) || hasControlCharacters(c.value)) return {};
  c.created = now;

  QString domainAttr;
  bool havePath = false;
  bool haveMaxAge = false;
  for (const QString& part : parts) {
    const int e = part.indexOf('=');
    const QString key = (e < 0 ? part : part.left(e)).trimmed().toLower();
    const QString val = e < 0 ? QString() : part.mid(e + 1).trimmed();
    if (key == QLatin1String("expires")) {
      // Max-Age wins in either order: an Expires after it is skipped, and a later Max-Age
      // overwrites an earlier Expires.
      if (!haveMaxAge) {
        const QDateTime when = parseCookieDate(val);
        if (when.isValid()) c.expires = when;
      }
    } else if (key == QLatin1String("max-age")) {
      bool ok = false;
      const qlonglong seconds = val.toLongLong(&ok);
      if (ok && !val.startsWith('+')) {
        // A value above 400 days is capped there, so 10^10 seconds gives now plus 34,560,000
        // seconds. A value of 0 or -1 gives the epoch, already past.
        haveMaxAge = true;
        // Zero or less expires the cookie at once; keep far futures representable.
        c.expires = seconds <= 0 ? QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc())
                                 : now.addSecs(std::min<qlonglong>(seconds, 400LL * 24 * 3600));
      }
    } else if (key == QLatin1String("domain")) {
      // A leading dot is dropped: ".Example.com" becomes "example.com".
      domainAttr = val.startsWith('.') ? val.mid(1).toLower() : val.toLower();
    } else if (key == QLatin1String("path")) {
      // A path that does not start with "/" is ignored, leaving the default path.
      if (val.startsWith('/')) {
        c.path = val;
        havePath = true;
      }
    } else if (key == QLatin1String("secure")) {
      c.secure = true;
    } else if (key == QLatin1String("httponly")) {
      c.httpOnly = true;
    }
  }
  if (!havePath) c.path = defaultPath(url);

  if (!domainAttr.isEmpty()) {
    // A Domain ending in a dot rejects the cookie.
    if (domainAttr.endsWith('.')) return {};
    if (isPublicSuffix(domainAttr)) {
      // A public suffix may only name the host itself, as a host-only cookie.
      if (domainAttr != host) return {};
    } else {
      if (!domainMatches(host, domainAttr)) return {};
      // Only a Domain that covers the host makes the cookie go to subdomains as well.
      c.hostOnly = false;
    }
  }
  // Host a.example.com with Domain=example.com stores domain "example.com" with hostOnly false.
  c.domain = domainAttr.isEmpty() || c.hostOnly ? host : domainAttr;
  if (c.secure && url.scheme().toLower() != QLatin1String("https")) return {};
  return {c};
}

QList<HttpCookie> HttpCookie::cookiesFromHeaders(const HttpHeaders& headers, const QUrl& url) {
  QList<HttpCookie> out;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // Each field is parsed with the same now; a rejected field adds nothing.
  for (const QString& line : headers.values(QStringLiteral("Set-Cookie"))) out += parse(line, url, now);
  return out;
}

}  // namespace tessaly

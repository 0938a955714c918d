/*
 * Chooses one authentication scheme from a response's challenge headers (NTLM, then Digest, then
 * Basic) and answers it on the next request. fromResponse() splits the challenges with
 * splitChallenges() and reads the winner's parameters with parseParameters(). apply() then writes
 * a Basic or Digest authorization header, or stores NTLM credentials for applyToTransfer() to hand
 * to the transfer. After an apply(), updateFromResponse() either takes a stale Digest nonce and
 * keeps the credentials, or marks them bad.
 */
#include "platform/http/HttpAuthentication.h"

#include <QCryptographicHash>
#include <QMap>
#include <QRandomGenerator>

namespace tessaly {

namespace {

// One challenge: its scheme token and the raw, unparsed parameter text after it.
struct Challenge {
  QString scheme;
  QString params;
};

// Splits challenge fields into "Scheme params" pieces. A field may hold
// several challenges separated by commas; a new one starts where a token is
// followed by a space instead of "=".
QList<Challenge> splitChallenges(const QStringList& fields) {
  QList<Challenge> out;
  for (const QString& field : fields) {
    int i = 0;
    const int n = static_cast<int>(field.size());
    while (i < n) {
      while (i < n && (field[i] == ',' || field[i].isSpace())) ++i;
      int start = i;
      while (i < n && !field[i].isSpace() && field[i] != ',' && field[i] != '=') ++i;
      // Only separators are left (or the text starts with "="), so the rest of this field is
      // dropped.
      if (start == i) break;
      const QString scheme = field.mid(start, i - start);
      // Parameters run until the next bare token followed by a space or end.
      int paramStart = i;
      bool inQuote = false;
      int lastComma = -1;
      for (; i < n; ++i) {
        const QChar c = field[i];
        // A backslash-escaped quote does not toggle, and commas inside quotes never split.
        if (c == '"' && (i == 0 || field[i - 1] != '\\')) inQuote = !inQuote;
        if (inQuote) continue;
        if (c == ',') {
          lastComma = i;
          // Look ahead: "token SP" starts a new challenge, "token =" is a parameter.
          int j = i + 1;
          while (j < n && field[j].isSpace()) ++j;
          int k = j;
          while (k < n && !field[k].isSpace() && field[k] != ',' && field[k] != '=') ++k;
          int m = k;
          while (m < n && field[m].isSpace()) ++m;
          // `Digest realm="a", Basic realm="b"`: at the comma, "Basic" is followed by a space, not
          // "=", so Digest's parameters end before that comma. A bare token at the end of the
          // field also starts a new challenge.
          if (k > j && (m >= n || field[m] != '=')) break;
        }
      }
      Q_UNUSED(lastComma);
      out.append({scheme, field.mid(paramStart, i - paramStart).trimmed()});
    }
  }
  return out;
}

QByteArray hashHex(const QByteArray& data, const QString& algorithm) {
  // Any name not starting with SHA-256 hashes with MD5, MD5-sess included.
  const auto kind = algorithm.startsWith(QLatin1String("SHA-256"), Qt::CaseInsensitive) ? QCryptographicHash::Sha256
                                                                                           : QCryptographicHash::Md5;
  return QCryptographicHash::hash(data, kind).toHex();
}

}  // namespace

// Names are lowercased, and a repeated name keeps its last value. `realm="x\"y", qop=auth` gives
// realm x"y and qop auth.
QMap<QString, QString> HttpAuthentication::parseParameters(const QString& text) {
  QMap<QString, QString> out;
  int i = 0;
  const int n = static_cast<int>(text.size());
  while (i < n) {
    while (i < n && (text[i] == ',' || text[i].isSpace())) ++i;
    int start = i;
    while (i < n && text[i] != '=' && text[i] != ',') ++i;
    const QString name = text.mid(start, i - start).trimmed().toLower();
    // A name with no "=" is skipped, and the scan resumes at the comma.
    if (i >= n || text[i] != '=') continue;
    ++i;
    while (i < n && text[i].isSpace()) ++i;
    QString value;
    if (i < n && text[i] == '"') {
      ++i;
      while (i < n && text[i] != '"') {
        if (text[i] == '\\' && i + 1 < n) ++i;
        value += text[i++];
      }
      ++i;
    } else {
      start = i;
      while (i < n && text[i] != ',') ++i;
      value = text.mid(start, i - start).trimmed();
    }
    if (!name.isEmpty()) out.insert(name, value);
  }
  return out;
}

std::shared_ptr<HttpAuthentication> HttpAuthentication::fromResponse(const HttpHeaders& headers, bool forProxy) {
  const auto challenges =
      splitChallenges(headers.values(forProxy ? QStringLiteral("Proxy-Authenticate") : QStringLiteral("WWW-Authenticate")));
  const Challenge* best = nullptr;
  int bestRank = 0;
  for (const auto& c : challenges) {
    const QString s = c.scheme.toLower();
    // Unknown schemes rank 0 and are ignored. On a tie, the first challenge stays.
    const int rank = s == QLatin1String("ntlm") ? 3 : s == QLatin1String("digest") ? 2 : s == QLatin1String("basic") ? 1 : 0;
    if (rank > bestRank) {
      best = &c;
      bestRank = rank;
    }
  }
  // Null when no known scheme is offered.
  if (!best) return nullptr;
  auto auth = std::make_shared<HttpAuthentication>();
  auth->forProxy_ = forProxy;
  auth->scheme_ = bestRank == 3 ? QStringLiteral("NTLM") : bestRank == 2 ? QStringLiteral("Digest") : QStringLiteral("Basic");
  const auto params = parseParameters(best->params);
  auth->realm_ = params.value(QStringLiteral("realm"));
  if (bestRank == 2) {
    auth->nonce_ = params.value(QStringLiteral("nonce"));
    auth->opaque_ = params.value(QStringLiteral("opaque"));
    auth->algorithm_ = params.value(QStringLiteral("algorithm"), QStringLiteral("MD5"));
    // qop "auth,auth-int" selects "auth", the only protection answered here.
    const QStringList qops = params.value(QStringLiteral("qop")).split(',', Qt::SkipEmptyParts);
    for (const QString& q : qops)
      if (q.trimmed().toLower() == QLatin1String("auth")) auth->qop_ = QStringLiteral("auth");
    const QString alg = auth->algorithm_.toUpper();
    // A Digest challenge that cannot be answered (no nonce, an unknown algorithm, or a qop list
    // without auth) is kept but marked NoKnownScheme.
    if (auth->nonce_.isEmpty() || (alg != "MD5" && alg != "MD5-SESS" && alg != "SHA-256" && alg != "SHA-256-SESS") ||
        (!qops.isEmpty() && auth->qop_.isEmpty()))
      auth->failure_ = Failure::NoKnownScheme;
  }
  return auth;
}

void HttpAuthentication::updateFromResponse(const HttpHeaders& headers) {
  // A challenge before any apply() does not count against the credentials.
  if (!applied_) return;
  auto fresh = fromResponse(headers, forProxy_);
  if (fresh && fresh->scheme_ == scheme_ && scheme_ == QLatin1String("Digest")) {
    // The Digest challenge's parameters are parsed again because `fresh` keeps no stale flag.
    const auto params = parseParameters([&] {
      for (const auto& c : splitChallenges(headers.values(forProxy_ ? "Proxy-Authenticate" : "WWW-Authenticate")))
        if (c.scheme.compare(QLatin1String("Digest"), Qt::CaseInsensitive) == 0) return c.params;
      return QString();
    }());
    if (params.value(QStringLiteral("stale")).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
      // Only the nonce was out of date: the credentials stand.
      nonce_ = fresh->nonce_;
      opaque_ = fresh->opaque_;
      // The counter is incremented before use, so the new nonce's first request sends 00000001.
      nonceCount_ = 0;
      return;
    }
  }
  // A different scheme, or a Digest challenge without stale=true, means the credentials were
  // refused.
  failure_ = Failure::BadCredentials;
}

QString HttpAuthentication::basicHeaderValue(const QString& user, const QString& password) {
  // "a" and "b" give "Basic " plus the base64 of "a:b" in UTF-8.
  return QStringLiteral("Basic ") + QString::fromLatin1((user + QLatin1Char(':') + password).toUtf8().toBase64());
}

bool HttpAuthentication::apply(const QString& user, const QString& password, const QString& domain,
                               const QString& method, const QUrl& url, HttpHeaders& headers) {
  if (!isValid() || user.isEmpty()) return false;
  const QString header = forProxy_ ? QStringLiteral("Proxy-Authorization") : QStringLiteral("Authorization");
  if (scheme_ == QLatin1String("Basic")) {
    headers.set(header, basicHeaderValue(user, password));
  } else if (scheme_ == QLatin1String("Digest")) {
    // The request target as sent: the path and query, or "host:port" for a
    // proxy's tunnel.
    QString uri;
    // An https URL through a proxy is a CONNECT tunnel: the uri is host:port, with 443 when no
    // port is set.
    const bool tunnel = forProxy_ && url.scheme().toLower() == QLatin1String("https");
    if (tunnel)
      uri = url.host() + QLatin1Char(':') + QString::number(url.port(443));
    else if (forProxy_)
      uri = QString::fromLatin1(url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment).toEncoded());
    else
      uri = QString::fromLatin1(url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment));
    if (uri.isEmpty()) uri = QStringLiteral("/");
    const QString requestMethod = tunnel ? QStringLiteral("CONNECT") : method;
    // 64 random bits as 16 lowercase hex digits, zero-padded on the left.
    const QString cnonce =
        QString::fromLatin1(QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0'));
    const QString nc = QStringLiteral("%1").arg(++nonceCount_, 8, 16, QLatin1Char('0'));
    // HA1 = H(user:realm:password). The -sess variants hash it again with the nonce and the
    // cnonce.
    QByteArray ha1 = hashHex((user + ':' + realm_ + ':' + password).toUtf8(), algorithm_);
    if (algorithm_.endsWith(QLatin1String("-sess"), Qt::CaseInsensitive))
      ha1 = hashHex(ha1 + ':' + nonce_.toUtf8() + ':' + cnonce.toUtf8(), algorithm_);
    const QByteArray ha2 = hashHex((requestMethod + ':' + uri).toUtf8(), algorithm_);
    // Without qop: H(HA1:nonce:HA2). With qop=auth: H(HA1:nonce:nc:cnonce:auth:HA2).
    const QByteArray response =
        qop_.isEmpty() ? hashHex(ha1 + ':' + nonce_.toUtf8() + ':' + ha2, algorithm_)
                       : hashHex(ha1 + ':' + nonce_.toUtf8() + ':' + nc.toUtf8() + ':' + cnonce.toUtf8() + ":auth:" + ha2,
                                 algorithm_);
    // Backslashes are escaped before quotes, so the added escapes are not doubled.
    auto quoted = [](QString v) { return QLatin1Char('"') + v.replace('\\', "\\\\").replace('"', "\\\"") + QLatin1Char('"'); };
    QString value = QStringLiteral("Digest username=%1, realm=%2, nonce=%3, uri=%4, algorithm=%5, response=%6")
                        .arg(quoted(user), quoted(realm_), quoted(nonce_), quoted(uri), algorithm_,
                             quoted(QString::fromLatin1(response)));
    if (!opaque_.isEmpty()) value += QStringLiteral(", opaque=") + quoted(opaque_);
    if (!qop_.isEmpty()) value += QStringLiteral(", qop=auth, nc=%1, cnonce=%2").arg(nc, quoted(cnonce));
    headers.set(header, value);
  } else {
    // NTLM writes no header here: the credentials wait for applyToTransfer().
    ntlm_ = HttpNtlmCredentials{domain, user, password};
  }
  // From here on, a further challenge counts in updateFromResponse().
  applied_ = true;
  return true;
}

void HttpAuthentication::applyToTransfer(HttpTransferRequest& request, bool proxy) const {
  // Only NTLM credentials pass, and only to the side (proxy or origin) that asked for them.
  if (scheme_ != QLatin1String("NTLM") || !ntlm_.isSet() || proxy != forProxy_) return;
  (proxy ? request.proxyNtlm : request.ntlm) = ntlm_;
}

}  // namespace tessaly

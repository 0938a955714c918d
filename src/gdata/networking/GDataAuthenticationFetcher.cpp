/*
 * Builds an HTTP fetcher for a ClientLogin sign-in but does not start it. The request is a form
 * POST to "/accounts/ClientLogin" on the chosen host, and it carries the caller's extra headers
 * and the user's credential. Retries are enabled before the fetcher is returned.
 */
#include "gdata/networking/GDataAuthenticationFetcher.h"

#include "gdata/networking/GDataServiceSettings.h"

#include <QUrl>

namespace tessaly {

// QUrl::toPercentEncoding escapes the string's UTF-8 bytes, so "é" becomes "%C3%A9". The result is
// always ASCII, which is why decoding it as Latin-1 loses nothing.
QString StringByURLEncodingString(const QString& string) {
  // Everything but letters, digits and "-._~" is escaped, which covers the
  // reserved characters a form value must not carry bare.
  return QString::fromLatin1(QUrl::toPercentEncoding(string));
}

HFHTTPFetcher::Ptr GDataAuthenticationFetcher::authTokenFetcherWithUsername(
    const QString& username, const QString& password, const QString& service, const QString& source,
    const QString& signInDomain, const QString& accountType, const Parameters& additionalParameters,
    const HttpHeaders& customHeaders) {
  // The check happens before any request is built, so callers must test for null. A name or
  // password made only of spaces is not empty and passes.
  if (username.isEmpty() || password.isEmpty()) return nullptr;

  const QString host = signInDomain.isEmpty() ? GDataServiceSettings::shared().clientLoginHost : signInDomain;
  // Only a host that begins with "localhost:" and carries a port uses plain http; a bare
  // "localhost" still goes over https.
  const QString scheme = host.startsWith(QLatin1String("localhost:")) ? QStringLiteral("http") : QStringLiteral("https");
  auto request = HFURLRequest::requestWithURL(QUrl(QStringLiteral("%1://%2/accounts/ClientLogin").arg(scheme, host)));
  // Ignoring the local cache makes each sign-in reach the server instead of reusing a stored
  // answer.
  request->setCachePolicy(HFURLRequest::CachePolicy::ReloadIgnoringLocalCacheData);
  request->setTimeoutInterval(60.0);
  for (const auto& [name, value] : customHeaders.fields()) request->setValue(value, name);

  // Each value is escaped, so an "&" or "=" in a password cannot split the form. For example,
  // "a&b" is sent as "a%26b".
  QString body = QStringLiteral("Email=%1&Passwd=%2&source=%3&service=%4&accountType=%5")
                     .arg(StringByURLEncodingString(username), StringByURLEncodingString(password),
                          StringByURLEncodingString(source), StringByURLEncodingString(service),
                          StringByURLEncodingString(accountType.isEmpty() ? QStringLiteral("HOSTED_OR_GOOGLE")
                                                                          : accountType));
  for (const auto& [key, value] : additionalParameters)
    body += QStringLiteral("&%1=%2").arg(key, StringByURLEncodingString(value));

  auto fetcher = HFHTTPFetcher::fetcherWithRequest(request);
  fetcher->setPostData(body.toUtf8());
  fetcher->setCredential(HFURLCredential{username, password});
  fetcher->setRetryEnabled(true);
  return fetcher;
}

}  // namespace tessaly

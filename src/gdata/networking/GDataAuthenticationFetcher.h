#pragma once
// The fetcher of a ClientLogin sign-in: a form POST of e-mail, password,
// source, service and account type to the provider's ClientLogin endpoint,
// whose answer carries the "Auth" token. Kept for the Google service's
// password road; the application itself signs in with OAuth 2.0 only.

#include "gdata/httpfetcher/HFHTTPFetcher.h"

#include <QList>
#include <QString>

#include <utility>

namespace tessaly {

// Percent-escapes a form value in UTF-8; besides what a URL cannot hold,
// "!*'();:@&=+$,/?%#[]" are escaped.
QString StringByURLEncodingString(const QString& string);

class GDataAuthenticationFetcher {
 public:
  using Parameters = QList<std::pair<QString, QString>>;
  // A fetcher ready to begin, or null when the user name or password is
  // empty. signInDomain: the endpoint's host (the configured default when
  // empty); "localhost:<port>" is reached over http, anything else over https.
  // accountType: "HOSTED_OR_GOOGLE" when empty. additionalParameters are
  // appended in order, the key as given and the value escaped.
  static HFHTTPFetcher::Ptr authTokenFetcherWithUsername(const QString& username, const QString& password,
                                                         const QString& service, const QString& source,
                                                         const QString& signInDomain, const QString& accountType,
                                                         const Parameters& additionalParameters,
                                                         const HttpHeaders& customHeaders);
};

}  // namespace tessaly

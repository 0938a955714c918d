#pragma once
// Proxy auto-configuration (PAC) scripts: JavaScript downloaded from a
// server or read from a file, so untrusted code. A script runs in a
// QJSEngine of its own that offers nothing but the standard PAC helper
// functions (isPlainHostName, dnsDomainIs, shExpMatch, isInNet, dnsResolve,
// myIpAddress, weekdayRange, dateRange, timeRange, ...): no Qt objects, no
// file or network access. A script longer than kMaxScriptBytes is refused,
// and one that runs longer than its time limit is stopped. Only well-formed
// answers are used.
//
// findProxyForURL() blocks while the script runs: call it from a worker
// thread, never from the main or the network thread.

#include "platform/http/SystemProxy.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace tessaly {

class PacScript {
 public:
  static constexpr qsizetype kMaxScriptBytes = 1024 * 1024;
  static constexpr int kDefaultTimeLimitMs = 2000;

  // The answer of FindProxyForURL(url, host), or nullopt (with *error) when
  // the script is too long, fails, runs out of time or answers no string.
  // An https URL is shown to the script as scheme, host and port only: its
  // path and query are the user's business, not the script's.
  static std::optional<QString> findProxyForURL(const QString& script, const QUrl& url,
                                                int timeLimitMs = kDefaultTimeLimitMs, QString* error = nullptr);

  // The entries of an answer ("PROXY a:8080; SOCKS b:1080; DIRECT"), in
  // order; malformed entries are skipped.
  static QList<ProxyEntry> parseAnswer(const QString& answer);
};

}  // namespace tessaly

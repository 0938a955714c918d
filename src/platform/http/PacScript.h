#pragma once
// Proxy auto-configuration (PAC) scripts: JavaScript downloaded from a
// server or read from a file, so untrusted code. A script runs in a helper
// process of its own (tessaly-pac-helper, beside the application), confined
// as the decode helper is: no network and no file access, its memory
// bounded, offering the script nothing but the standard PAC helper
// functions (isPlainHostName, dnsDomainIs, shExpMatch, isInNet, dnsResolve,
// myIpAddress, weekdayRange, dateRange, timeRange, ...). This process owns
// its clock: the helper must say it is ready within kStartBoundMs, and the
// script must answer within its time limit after that (less any wait for
// room, below); at either deadline,
// or once it has answered, failed or broken the protocol, the helper is
// killed and reaped before findProxyForURL() returns, so nothing of a run
// outlives it. The helpers share one memory bound: at most
// pac_protocol::kScriptsAtOnce exist at a time, each bounded to its share
// (PacProtocol.h); a run waits for room before its helper starts, and that
// wait counts against the script's time limit. dnsResolve asks this process,
// which looks the name up on threads of its own (PacLookups.h), never the
// shared pool's or the run's, and answers by the run's deadline (PacProtocol.h
// bounds the questions); myIpAddress is handed in with the request.
//
// What is read from the helper is bounded as it is read: an answer longer
// than pac_protocol::kMaxAnswerBytes (16 KiB) is refused, and so is a script
// longer than kMaxScriptBytes. Only well-formed answers are used, at most
// kMaxAnswerEntries of them. Every failure is logged ("tessaly.proxy").
//
// findProxyForURL() blocks while the script runs: call it from a worker
// thread, never from the main or the network thread.

#include "platform/http/SystemProxy.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace tessaly {

class PacScript {
 public:
  static constexpr qsizetype kMaxScriptBytes = 1024 * 1024;
  static constexpr int kDefaultTimeLimitMs = 2000;
  // The helper sets up (loads the script engine) within this, however
  // loaded the machine; the script's time limit counts from then.
  static constexpr int kStartBoundMs = 10000;
  // The entries of an answer taken; only the first is used.
  static constexpr int kMaxAnswerEntries = 32;

  // The answer of FindProxyForURL(url, host), or nullopt (with *error) when
  // the script is too long, finds no room to run within its time limit,
  // fails, runs out of time or memory, answers no string or too long a one,
  // or its helper cannot be started or crashes. Returns by kStartBoundMs +
  // timeLimitMs (and the reaping of a killed helper), and by `endBy` when
  // given (the deadline of the request the answer is for), whichever comes
  // first.
  // An https URL is shown to the script as scheme, host and port only: its
  // path and query are the user's business, not the script's.
  static std::optional<QString> findProxyForURL(const QString& script, const QUrl& url,
                                                int timeLimitMs = kDefaultTimeLimitMs, QString* error = nullptr,
                                                std::optional<std::chrono::steady_clock::time_point> endBy = {});

  // The entries of an answer ("PROXY a:8080; SOCKS b:1080; DIRECT"), in
  // order, at most kMaxAnswerEntries; malformed entries are skipped, a host
  // of digits and dots that is no IPv4 address among them. An answer longer
  // than pac_protocol::kMaxAnswerBytes has none.
  static QList<ProxyEntry> parseAnswer(const QString& answer);
};

}  // namespace tessaly

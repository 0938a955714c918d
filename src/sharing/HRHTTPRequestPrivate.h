#pragma once
// Shared pieces of HRHTTPRequest's implementation files. Not for other code.

#include "sharing/HRHTTPRequest.h"

#include <QDateTime>

#include <mutex>

namespace tessaly {

struct HRHTTPRequest::ConnectionRecord {
  int id = 0;
  QString host;
  int port = 0;
  QString scheme;
  quint64 request = 0;  // the request using it; 0 while idle
  QDateTime expires;
};

struct HRHTTPRequest::Blocks {
  BasicBlock started, completion, failure, authenticationNeeded, proxyAuthenticationNeeded, redirected;
  HeadersBlock headersReceived;
  DataBlock dataReceived;
  ProgressBlock bytesReceived, bytesSent;
  SizeBlock downloadSizeIncremented, uploadSizeIncremented;
};

// Who hears a report, read at the moment it is delivered, so an owner
// cleared in the meantime hears nothing.
struct HRHTTPRequest::Owners {
  QPointer<QObject> delegate;
  std::shared_ptr<Blocks> blocks;
  std::shared_ptr<HRNetworkQueue> queue;
  QPointer<QObject> uploadProgress;
  QPointer<QObject> downloadProgress;
};

namespace hrdetail {

// Process-wide state of the request library.
struct Globals {
  std::recursive_mutex connectionsLock;  // the pool, records, running count
  QList<std::shared_ptr<HRHTTPRequest::ConnectionRecord>> persistentConnectionsPool;
  int nextConnectionNumberToCreate = 0;
  quint64 nextRequestID = 0;
  int runningRequestCount = 0;
  bool shouldUpdateNetworkActivityIndicator = true;
  double defaultTimeOutSeconds = 120.0;
  std::recursive_mutex progressLock;
  std::recursive_mutex sessionCookiesLock;
  QList<HttpCookie> sessionCookies;
  std::mutex userAgentLock;
  bool userAgentMade = false;
  QString defaultUserAgent;
};
Globals& globals();

// A new unique name in the private temporary folder, created empty and
// exclusively (never an existing file or link). Empty on failure.
QString createUniqueTemporaryFile(QString* errorText = nullptr);

// Empty the session's credential records (Auth) and the default cache's
// session answers (Cache).
void clearSessionCredentialStores();
void clearDefaultCacheSessionStore();

// scheme://host:port of a URL, lower case, with the scheme's default port.
QString originOf(const QUrl& url);

}  // namespace hrdetail

}  // namespace tessaly

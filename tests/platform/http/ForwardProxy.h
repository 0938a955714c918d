#pragma once
// A forward proxy on loopback for the tests of both HTTP roads (the request
// library's and the GData fetcher's), and the proxy environment they run
// without.

#include "RawServer.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace tessaly::test {

// What a proxy asks for: a user name and a password, by Basic or Digest.
struct ProxyPassword {
  std::string user;
  std::string password;
  bool digest = false;
};

// Wants "Proxy-Authorization: Basic proxy:pw" (when credentials are
// required), or the given password: plain requests, to any host (a name
// under ".invalid" included), are answered by the proxy itself ("via proxy
// <target>"), CONNECT opens a tunnel to a loopback port.
class ForwardProxy {
 public:
  explicit ForwardProxy(bool requireCredentials = true);
  explicit ForwardProxy(ProxyPassword password);
  int port() const { return server_->port(); }
  // "http://127.0.0.1:<port>"
  QString url() const;
  int challenges() const { return challenges_.load(); }
  // Requests let through with the password.
  int accepted() const { return accepted_.load(); }
  // Request heads that carried the password (or its Basic form) in a field
  // other than Proxy-Authorization: fields a proxy passes on to the server.
  int leaks() const { return leaks_.load(); }
  // "GET http://host/path", "CONNECT host:port", as they came through.
  QStringList targets() const;

 private:
  void serve(RawConnection& c);
  bool authorized(const std::string& method, const std::string& value) const;
  bool requireCredentials_;
  ProxyPassword password_{"proxy", "pw", false};
  std::atomic<int> challenges_{0};
  std::atomic<int> accepted_{0};
  std::atomic<int> leaks_{0};
  mutable std::mutex mutex_;
  QStringList targets_;
  std::unique_ptr<RawServer> server_;
};

// Environment proxies would reroute the loopback requests: the tests run
// without them (and put back this state after setting one).
void clearProxyEnvironment();

}  // namespace tessaly::test

/*
 * A test HTTP forward proxy built on a raw server. Each connection runs serve(), which reads
 * request heads in a loop. Any head line other than Proxy-Authorization that holds the password or
 * its Basic token is counted in leaks_. When credentials are required, a request that authorized()
 * refuses gets a 407 with a Basic or Digest challenge. Accepted requests are recorded under the
 * mutex for targets(). Plain requests get a 200 naming their target, while CONNECT opens a tunnel
 * and relays bytes both ways.
 */
#include "ForwardProxy.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>

namespace tessaly::test {

ForwardProxy::ForwardProxy(bool requireCredentials) : requireCredentials_(requireCredentials) {
  server_ = std::make_unique<RawServer>([this](RawConnection& c) { serve(c); });
}

ForwardProxy::ForwardProxy(ProxyPassword password) : requireCredentials_(true), password_(std::move(password)) {
  server_ = std::make_unique<RawServer>([this](RawConnection& c) { serve(c); });
}

namespace {
// The one nonce every Digest challenge carries; authorized() refuses any other, so a client must
// echo the challenge's value.
const char kNonce[] = "7c0ffee5";

std::string md5(const std::string& s) {
  return QCryptographicHash::hash(QByteArray::fromStdString(s), QCryptographicHash::Md5).toHex().toStdString();
}
}  // namespace

// Without digest the field must match "Basic " plus base64 of user:password byte for byte. With
// digest, the name=value pairs after "Digest " are taken quoted or bare, and a name given twice
// keeps its last value.
bool ForwardProxy::authorized(const std::string& method, const std::string& value) const {
  if (!password_.digest)
    return value == "Basic " + QByteArray::fromStdString(password_.user + ":" + password_.password).toBase64().toStdString();
  if (value.rfind("Digest ", 0) != 0) return false;
  std::map<std::string, std::string> p;
  const QRegularExpression pair(R"re((\w+)=(?:"([^"]*)"|([^,\s]*)))re");
  auto it = pair.globalMatch(QString::fromStdString(value.substr(7)));
  while (it.hasNext()) {
    const auto m = it.next();
    p[m.captured(1).toStdString()] = (m.captured(2).isNull() ? m.captured(3) : m.captured(2)).toStdString();
  }
  if (p["username"] != password_.user || p["realm"] != "proxy" || p["nonce"] != kNonce) return false;
  // HA1 hashes user:proxy:password and HA2 hashes method:uri. Without qop the response is md5 of
  // HA1:nonce:HA2. With qop it must be "auth", and nc and cnonce join the hash.
  const std::string ha1 = md5(password_.user + ":proxy:" + password_.password);
  const std::string ha2 = md5(method + ":" + p["uri"]);
  if (p["qop"].empty()) return p["response"] == md5(ha1 + ":" + p["nonce"] + ":" + ha2);
  return p["qop"] == "auth" &&
         p["response"] == md5(ha1 + ":" + p["nonce"] + ":" + p["nc"] + ":" + p["cnonce"] + ":auth:" + ha2);
}

QString ForwardProxy::url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

QStringList ForwardProxy::targets() const {
  std::lock_guard lock(mutex_);
  return targets_;
}

void ForwardProxy::serve(RawConnection& c) {
  const std::string basic = QByteArray::fromStdString(password_.user + ":" + password_.password).toBase64().toStdString();
  const std::string challenge = password_.digest
                                    ? std::string("Digest realm=\"proxy\", nonce=\"") + kNonce + "\", qop=\"auth\""
                                    : std::string("Basic realm=\"proxy\"");
  std::string head;
  while (c.readHead(head)) {
    const std::string method = RawConnection::method(head);
    const std::string target = RawConnection::target(head);
    const std::string length = RawConnection::header(head, "Content-Length");
    // The body is read and dropped so the next head starts where this request ends; left unread,
    // its bytes would be parsed as the next request.
    if (!length.empty()) c.readBody(std::stoull(length), [](const char*, size_t) {});
    // Every field but the proxy's own goes on to the server.
    for (const QByteArray& line : QByteArray::fromStdString(head).split('\n')) {
      if (line.toLower().startsWith("proxy-authorization:")) continue;
      if (line.contains(QByteArray::fromStdString(password_.password)) || line.contains(QByteArray::fromStdString(basic)))
        ++leaks_;
    }
    // After a challenge the connection stays open for the client's retry; only a failed write ends
    // it.
    if (requireCredentials_ && !authorized(method, RawConnection::header(head, "Proxy-Authorization"))) {
      ++challenges_;
      if (!c.write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: " + challenge +
                   "\r\nContent-Length: 0\r\n\r\n"))
        return;
      continue;
    }
    // Counted only when credentials were checked; an open proxy leaves accepted_ untouched.
    if (requireCredentials_) ++accepted_;
    {
      std::lock_guard lock(mutex_);
      targets_.append(QString::fromStdString(method + " " + target));
    }
    if (method != "CONNECT") {
      const std::string body = "via proxy " + target;
      c.write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
      continue;
    }
    // A tunnel to the named host and port (loopback only in these tests).
    const size_t colon = target.rfind(':');
    // The CONNECT target is host:port, split at its last colon. The host must be a dotted IPv4
    // address, since inet_pton takes no names.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(std::stoi(target.substr(colon + 1))));
    inet_pton(AF_INET, target.substr(0, colon).c_str(), &a.sin_addr);
    const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(upstream, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(upstream);
      c.write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    c.write("HTTP/1.1 200 Connection established\r\n\r\n");
    char buffer[65536];
    for (;;) {
      pollfd fds[2] = {{c.fd(), POLLIN, 0}, {upstream, POLLIN, 0}};
      // Five idle seconds, a poll error, a closed side or a failed send or write ends the relay.
      if (::poll(fds, 2, 5000) <= 0) break;
      if (fds[0].revents) {
        const long n = c.readSome(buffer, sizeof buffer);
        if (n <= 0 || ::send(upstream, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) <= 0) break;
      }
      if (fds[1].revents) {
        const ssize_t n = ::recv(upstream, buffer, sizeof buffer, 0);
        if (n <= 0 || !c.write(std::string_view(buffer, static_cast<size_t>(n)))) break;
      }
    }
    ::close(upstream);
    // Once a tunnel is over, the connection is never read for another head.
    return;
  }
}

void clearProxyEnvironment() {
  for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                        "NO_PROXY"})
    unsetenv(v);
}

}  // namespace tessaly::test

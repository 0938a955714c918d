#include "ForwardProxy.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tessaly::test {

ForwardProxy::ForwardProxy(bool requireCredentials) : requireCredentials_(requireCredentials) {
  server_ = std::make_unique<RawServer>([this](RawConnection& c) { serve(c); });
}

QString ForwardProxy::url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

QStringList ForwardProxy::targets() const {
  std::lock_guard lock(mutex_);
  return targets_;
}

void ForwardProxy::serve(RawConnection& c) {
  const std::string expected = "Basic " + QByteArray("proxy:pw").toBase64().toStdString();
  std::string head;
  while (c.readHead(head)) {
    const std::string method = RawConnection::method(head);
    const std::string target = RawConnection::target(head);
    const std::string length = RawConnection::header(head, "Content-Length");
    if (!length.empty()) c.readBody(std::stoull(length), [](const char*, size_t) {});
    if (requireCredentials_ && RawConnection::header(head, "Proxy-Authorization") != expected) {
      ++challenges_;
      if (!c.write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"proxy\"\r\n"
                   "Content-Length: 0\r\n\r\n"))
        return;
      continue;
    }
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
    return;
  }
}

void clearProxyEnvironment() {
  for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                        "NO_PROXY"})
    unsetenv(v);
}

}  // namespace tessaly::test

/*
 * Runs a loopback TCP server on a port the kernel picks. An accept thread hands each connection to
 * the handler on a worker thread of its own. RawConnection reads a request head into a buffer; any
 * bytes received past the blank line stay in buffered_, and readSome and readBody serve them
 * before reading the socket again. The destructor stops accepting, shuts down each connection
 * still listed so blocked handlers return, then joins the workers.
 */
#include "RawServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace tessaly::test {

bool RawConnection::readHead(std::string& head) {
  head.clear();
  for (;;) {
    const auto end = buffered_.find("\r\n\r\n");
    if (end != std::string::npos) {
      // The head keeps its terminating "\r\n\r\n", hence end + 4.
      head = buffered_.substr(0, end + 4);
      // Body bytes that arrived in the same recv stay buffered for readSome and readBody.
      buffered_.erase(0, end + 4);
      return true;
    }
    char buffer[4096];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    buffered_.append(buffer, static_cast<size_t>(n));
  }
}

long RawConnection::readSome(char* buffer, size_t size) {
  if (!buffered_.empty()) {
    // Buffered bytes are served alone, even if fewer than size, so data never comes out of order.
    const size_t n = std::min(size, buffered_.size());
    std::memcpy(buffer, buffered_.data(), n);
    buffered_.erase(0, n);
    return static_cast<long>(n);
  }
  return static_cast<long>(::recv(fd_, buffer, size, 0));
}

bool RawConnection::readBody(size_t n, const std::function<void(const char*, size_t)>& sink) {
  char buffer[65536];
  while (n > 0) {
    const long got = readSome(buffer, std::min(n, sizeof buffer));
    if (got <= 0) return false;
    sink(buffer, static_cast<size_t>(got));
    n -= static_cast<size_t>(got);
  }
  return true;
}

bool RawConnection::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void RawConnection::close() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

std::string RawConnection::header(const std::string& head, const std::string& name) {
  // Skips the request line and then compares each header name case-insensitively, up to its colon.
  // For example, "Content-Length: 12" looked up as "content-length" gives "12". Only leading
  // spaces of the value are trimmed.
  size_t at = head.find("\r\n");
  while (at != std::string::npos && at + 2 < head.size()) {
    const size_t next = head.find("\r\n", at + 2);
    const std::string line = head.substr(at + 2, next - at - 2);
    const size_t colon = line.find(':');
    if (colon != std::string::npos && colon == name.size() &&
        std::equal(name.begin(), name.end(), line.begin(),
                   [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
      size_t v = colon + 1;
      while (v < line.size() && line[v] == ' ') ++v;
      return line.substr(v);
    }
    at = next;
  }
  return {};
}

std::string RawConnection::method(const std::string& head) { return head.substr(0, head.find(' ')); }

std::string RawConnection::target(const std::string& head) {
  // The target is the text between the first and second spaces.
  const size_t a = head.find(' ');
  const size_t b = head.find(' ', a + 1);
  return head.substr(a + 1, b - a - 1);
}

RawServer::RawServer(Handler handler) : handler_(std::move(handler)) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A zero port in addr lets the kernel choose one; getsockname reads it back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 64) != 0)
    throw std::runtime_error("cannot listen on loopback");
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

RawServer::~RawServer() {
  stopping_ = true;
  ::shutdown(listenFd_, SHUT_RDWR);
  // The accept thread is joined before the listening socket is closed, so it never accepts on a
  // closed descriptor.
  acceptThread_.join();
  ::close(listenFd_);
  std::list<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
    // Workers are joined after the lock is released, because each worker takes mutex_ when it
    // finishes.
    workers.swap(workers_);
  }
  for (auto& t : workers) t.join();
}

void RawServer::acceptLoop() {
  while (!stopping_) {
    pollfd p{listenFd_, POLLIN, 0};
    // The 100 ms timeout lets the loop recheck stopping_.
    if (::poll(&p, 1, 100) <= 0) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++accepted_;
    std::lock_guard lock(mutex_);
    openFds_.push_back(fd);
    workers_.emplace_back([this, fd] {
      RawConnection connection(fd);
      handler_(connection);
      std::lock_guard inner(mutex_);
      // The fd leaves openFds_ under the lock before it is closed, so the destructor never shuts
      // down a reused descriptor number.
      openFds_.remove(fd);
      ::close(fd);
    });
  }
}

}  // namespace tessaly::test

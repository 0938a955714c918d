#pragma once
// A bare TCP server on 127.0.0.1 for tests that need control below what an
// HTTP server library allows: exact request bytes, connections closed at
// chosen moments, a forward proxy. Each accepted connection runs the handler
// on a thread of its own.

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace tessaly::test {

class RawConnection {
 public:
  explicit RawConnection(int fd) : fd_(fd) {}
  int fd() const { return fd_; }
  // Reads up to and including the blank line; false at end of stream.
  bool readHead(std::string& head);
  // Reads exactly n bytes, handing them on in pieces.
  bool readBody(size_t n, const std::function<void(const char*, size_t)>& sink);
  // Some bytes (buffered ones first); 0 at end, -1 on error.
  long readSome(char* buffer, size_t size);
  bool write(std::string_view bytes);
  void close();

  // The value of a header in a head read above ("" when absent).
  static std::string header(const std::string& head, const std::string& name);
  // "GET /path HTTP/1.1" -> "GET", "/path".
  static std::string method(const std::string& head);
  static std::string target(const std::string& head);

 private:
  int fd_;
  std::string buffered_;
};

class RawServer {
 public:
  using Handler = std::function<void(RawConnection&)>;
  explicit RawServer(Handler handler);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;
  int port() const { return port_; }
  int connectionsAccepted() const { return accepted_.load(); }

 private:
  void acceptLoop();
  Handler handler_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::thread acceptThread_;
  std::mutex mutex_;
  std::list<std::thread> workers_;
  std::list<int> openFds_;
};

}  // namespace tessaly::test

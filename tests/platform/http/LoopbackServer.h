#pragma once
// An HTTP (or HTTPS) server on 127.0.0.1 for the network tests, running
// cpp-httplib on a thread of its own. Handlers are registered on server()
// before start(). For HTTPS a self-signed certificate for 127.0.0.1 is made
// on the spot.

#include <httplib.h>  // Debian's build: TLS support comes with its compile flags

#include <QString>

#include <memory>
#include <string>
#include <thread>

namespace tessaly::test {

class LoopbackServer {
 public:
  explicit LoopbackServer(bool tls = false);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& server() { return *server_; }
  void start();
  void stop();
  int port() const { return port_; }
  // "http://127.0.0.1:<port><path>" (https for a TLS server).
  QString url(const QString& path = "/") const;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  bool tls_ = false;
};

// `text` compressed by zlib: 31 window bits give gzip, 15 the zlib format
// that HTTP calls "deflate".
std::string zlibCompressed(const std::string& text, int windowBits = 31);

// Writes a self-signed certificate and its key (PEM) for 127.0.0.1 to the
// given paths.
void makeSelfSignedCertificate(const std::string& certPath, const std::string& keyPath);

}  // namespace tessaly::test

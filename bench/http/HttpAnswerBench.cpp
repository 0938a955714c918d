// Peak memory of an answer the request library keeps in memory, each case in
// a fresh child process, against a child fetching a one-byte answer (the
// baseline, measured in the same run). The limit is kHttpMaxBodyInMemory
// (256 MiB): an answer at the limit, announced or not, and gzip answers that
// inflate to a byte past it (refused), inflated as they come and kept
// compressed. Each should cost the limit plus a small constant above the
// baseline, never twice the limit.
//
// Usage: bench_http_answer
// Prints per case: peak MiB, its growth over the baseline, and the outcome.

#include "../ChildMeasure.h"

#include "LoopbackListener.h"

#include "platform/http/HttpLimits.h"
#include "sharing/HRHTTPRequest.h"

#include <QCoreApplication>
#include <QUrl>

#include <sys/socket.h>
#include <unistd.h>

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

using namespace tessaly;

namespace {

// `bytes` zero bytes gzip-compressed a piece at a time.
std::string gzipOfZeros(long long bytes) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  const std::string zeros(1 << 20, '\0');
  std::string out;
  char buffer[1 << 16];
  for (long long left = bytes;;) {
    const long long n = std::min<long long>(left, static_cast<long long>(zeros.size()));
    left -= n;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(n);
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int rc;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      rc = deflate(&z, flush);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    if (left == 0) break;
  }
  deflateEnd(&z);
  return out;
}

// Answers each request by its path: "/small" one byte, "/length" and
// "/no-length" kHttpMaxBodyInMemory bytes streamed a MiB at a time (with and
// without a Content-Length), "/gzip" the gzip of a byte past the limit.
class Server {
 public:
  Server() : gzip_(gzipOfZeros(kHttpMaxBodyInMemory + 1)) {
    fd_ = bench::listenOnLoopback(&port_);
    std::thread([this] {
      for (;;) {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        std::thread([this, c] {
          serve(c);
          ::close(c);
        }).detach();
      }
    }).detach();
  }
  int port() const { return port_; }

 private:
  static bool sendAll(int c, const char* data, size_t n) {
    while (n > 0) {
      const ssize_t w = ::send(c, data, n, MSG_NOSIGNAL);
      if (w <= 0) return false;
      data += w;
      n -= static_cast<size_t>(w);
    }
    return true;
  }
  void serve(int c) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      head.append(buffer, static_cast<size_t>(n));
    }
    const std::string target = head.substr(4, head.find(' ', 4) - 4);
    if (target == "/small") {
      const std::string a = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nConnection: close\r\n\r\nx";
      sendAll(c, a.data(), a.size());
      return;
    }
    if (target == "/gzip") {
      const std::string a = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                            std::to_string(gzip_.size()) + "\r\nConnection: close\r\n\r\n" + gzip_;
      sendAll(c, a.data(), a.size());
      return;
    }
    const std::string a = "HTTP/1.1 200 OK\r\n" +
                          (target == "/length" ? "Content-Length: " + std::to_string(kHttpMaxBodyInMemory) + "\r\n"
                                               : std::string()) +
                          "Connection: close\r\n\r\n";
    if (!sendAll(c, a.data(), a.size())) return;
    const std::string piece(1 << 20, 'x');
    for (long long left = kHttpMaxBodyInMemory; left > 0; left -= static_cast<long long>(piece.size()))
      if (!sendAll(c, piece.data(), piece.size())) return;
  }
  std::string gzip_;
  int fd_ = -1;
  int port_ = 0;
};

// The child: fetches the URL into memory. 0 when it finished, 3 when it failed.
int fetch(const QString& url, bool inflateAsItComes) {
  auto request = HRHTTPRequest::requestWithURL(QUrl(url));
  request->setShouldWaitToInflateCompressedResponses(!inflateAsItComes);
  request->startSynchronous();
  if (request->error()) return 3;
  return request->responseData().isEmpty() ? 4 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
  if (argc == 4 && std::strcmp(argv[1], "--fetch") == 0)
    return fetch(QString::fromLocal8Bit(argv[2]), std::strcmp(argv[3], "1") == 0);

  Server server;
  auto run = [&](const char* path, bool inflateAsItComes) {
    return bench::runChild(QCoreApplication::applicationFilePath(),
                           {QStringLiteral("--fetch"), QStringLiteral("http://127.0.0.1:%1%2").arg(server.port()).arg(path),
                            inflateAsItComes ? QStringLiteral("1") : QStringLiteral("0")});
  };
  const bench::ChildCost base = run("/small", false);
  std::printf("%-44s %10s %14s %s\n", "case", "peak MiB", "over base MiB", "outcome");
  std::printf("%-44s %10.1f %14.1f %s\n", "one byte (baseline)", base.peakMiB, 0.0, base.exitCode == 0 ? "read" : "FAILED");
  struct Case {
    const char* name;
    const char* path;
    bool inflateAsItComes;
  };
  for (const Case& c : {Case{"256 MiB with its length", "/length", false},
                        Case{"256 MiB without a length", "/no-length", false},
                        Case{"gzip to 256 MiB + 1, inflated as it comes", "/gzip", true},
                        Case{"gzip to 256 MiB + 1, kept compressed", "/gzip", false}}) {
    const bench::ChildCost cost = run(c.path, c.inflateAsItComes);
    std::printf("%-44s %10.1f %14.1f %s\n", c.name, cost.peakMiB, cost.peakMiB - base.peakMiB,
                cost.exitCode == 0 ? "read" : cost.exitCode == 3 ? "refused" : "FAILED");
    std::fflush(stdout);
  }
  return 0;
}

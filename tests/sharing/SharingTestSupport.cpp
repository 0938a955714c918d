#include "SharingTestSupport.h"

#include <QCryptographicHash>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <zlib.h>

#include <chrono>
#include <thread>

namespace tessaly::test {

namespace {

std::string gzipOf(const std::string& text, int windowBits = 31) {
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  std::string out(text.size() + 256, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

SharingServer& SharingServer::shared() {
  static SharingServer* server = new SharingServer;
  return *server;
}

SeenRequest SharingServer::last(const std::string& path) {
  std::lock_guard lock(mutex_);
  return seen_[path];
}

int SharingServer::hits(const std::string& path) {
  std::lock_guard lock(mutex_);
  return hits_[path];
}

void SharingServer::clear() {
  std::lock_guard lock(mutex_);
  seen_.clear();
  hits_.clear();
}

void SharingServer::record(const httplib::Request& req, std::string body) {
  std::lock_guard lock(mutex_);
  SeenRequest s{req.method, req.path, req.headers, body.empty() ? req.body : std::move(body), req.remote_port};
  seen_[req.path] = s;
  ++hits_[req.path];
}

SharingServer::SharingServer() {
  auto& s = server_.server();
  s.Get("/echo", [this](const httplib::Request& req, httplib::Response& res) {
    record(req);
    res.set_content("echo " + req.get_header_value("Cookie"), "text/plain");
  });
  s.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
    record(req);
    res.set_content("posted " + std::to_string(req.body.size()), "text/plain");
  });
  s.Get(R"(/redirect/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
    record(req);
    const int n = std::stoi(req.matches[1]);
    if (n == 0) {
      res.set_content("arrived", "text/plain");
    } else {
      res.status = 302;
      res.set_header("Location", std::to_string(n - 1));  // relative
    }
  });
  s.Post("/see-other", [this](const httplib::Request& req, httplib::Response& res) {
    record(req);
    res.status = 302;
    res.set_header("Location", "/echo");
  });
  s.Post("/temporary", [this](const httplib::Request& req, httplib::Response& res) {
    record(req);
    res.status = 307;
    res.set_header("Location", "/echo");
  });
  s.Get("/to-other-host", [this](const httplib::Request& req, httplib::Response& res) {
    record(req);
    res.status = 307;
    res.set_header("Location", otherHostURL("/echo").toStdString());
  });
  s.Get("/to-ftp", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "ftp://127.0.0.1/file");
  });
  s.Get("/slow", [this](const httplib::Request& req, httplib::Response& res) {
    record(req);
    const int ms = req.has_param("ms") ? std::stoi(req.get_param_value("ms")) : 1500;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    res.set_content("late", "text/plain");
  });
  s.Get("/set-cookies", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "deep=1; Path=/cookies/a");
    res.set_header("Set-Cookie", "everywhere=2; Path=/");
    res.set_content("ok", "text/plain");
  });
  s.Get(R"(/cookies/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    record(req);
    res.set_content(req.get_header_value("Cookie"), "text/plain");
  });
  s.Get("/close", [this](const httplib::Request& req, httplib::Response& res) {
    record(req);
    res.set_header("Connection", "close");
    res.set_content("bye", "text/plain");
  });
  s.Get("/gzip", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Encoding", "gzip");
    // Not a text type: the server would compress it once more itself.
    res.set_content(gzipOf("The quick brown fox jumps over the lazy dog"), "application/octet-stream; charset=utf-8");
  });
  s.Get("/zlib", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Encoding", "gzip");
    res.set_content(gzipOf("wrapped in zlib", 15), "application/octet-stream");
  });
  s.Get("/gzip-corrupt", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Encoding", "gzip");
    res.set_content(std::string("\x1f\x8b\x08\x00not really gzip at all", 26), "application/octet-stream");
  });
  s.Get("/gzip-trickle", [](const httplib::Request&, httplib::Response& res) {
    auto body = std::make_shared<std::string>(gzipOf(std::string(5000, 'z') + "end"));
    res.set_header("Content-Encoding", "gzip");
    res.set_chunked_content_provider("application/octet-stream", [body](size_t offset, httplib::DataSink& sink) {
      if (offset >= body->size()) {
        sink.done();
        return true;
      }
      sink.write(body->data() + offset, 1);
      if (offset % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return true;
    });
  });
  s.Get("/no-length", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
      if (offset >= 3000) {
        sink.done();
        return true;
      }
      sink.write(std::string(1000, 'n').data(), 1000);
      return true;
    });
  });
  uploads_ = std::make_unique<RawServer>([this](RawConnection& c) { serveUploads(c); });
  server_.start();
}

void SharingServer::serveUploads(RawConnection& connection) {
  std::string head;
  while (connection.readHead(head)) {
    SeenRequest seen;
    seen.method = RawConnection::method(head);
    seen.path = RawConnection::target(head);
    size_t at = head.find("\r\n");
    while (at != std::string::npos && at + 4 < head.size()) {
      const size_t next = head.find("\r\n", at + 2);
      const std::string line = head.substr(at + 2, next - at - 2);
      const size_t colon = line.find(':');
      if (colon != std::string::npos)
        seen.headers.emplace(line.substr(0, colon), line.substr(line.find_first_not_of(' ', colon + 1)));
      at = next;
    }
    const std::string lengthText = RawConnection::header(head, "Content-Length");
    const size_t length = lengthText.empty() ? 0 : std::stoull(lengthText);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const bool complete = connection.readBody(length, [&](const char* data, size_t n) {
      hash.addData(QByteArrayView(data, static_cast<qsizetype>(n)));
      if (seen.body.size() < 65536) seen.body.append(data, std::min<size_t>(n, 65536 - seen.body.size()));
    });
    if (!complete) return;
    {
      std::lock_guard lock(mutex_);
      seen_["/upload"] = seen;
      ++hits_["/upload"];
    }
    const std::string answer = std::to_string(length) + " " + hash.result().toHex().toStdString();
    if (!connection.write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                          std::to_string(answer.size()) + "\r\n\r\n" + answer))
      return;
  }
}

void clearProxyEnvironment() {
  for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                        "NO_PROXY"})
    unsetenv(v);
}

namespace {
long long residentBytes() {
  QFile f("/proc/self/statm");
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> parts = f.readAll().split(' ');
  return parts.size() > 1 ? parts[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}
}  // namespace

long long residentGrowthWhileWaiting(const std::function<bool()>& done, int timeoutMs) {
  const long long base = residentBytes();
  long long peak = base;
  QDeadlineTimer deadline(timeoutMs);
  while (!done() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    peak = std::max(peak, residentBytes());
    QThread::msleep(5);
  }
  return peak - base;
}

}  // namespace tessaly::test

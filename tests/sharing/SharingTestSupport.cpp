#include "SharingTestSupport.h"

#include <QCryptographicHash>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>

#include <unistd.h>

#include <chrono>
#include <thread>

namespace tessaly::test {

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
    ++slowRunning_;
    record(req);
    const int ms = req.has_param("ms") ? std::stoi(req.get_param_value("ms")) : 1500;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    res.set_content("late", "text/plain");
    --slowRunning_;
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
    res.set_content(zlibCompressed("The quick brown fox jumps over the lazy dog"), "application/octet-stream; charset=utf-8");
  });
  s.Get("/zlib", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Encoding", "gzip");
    res.set_content(zlibCompressed("wrapped in zlib", 15), "application/octet-stream");
  });
  s.Get("/gzip-corrupt", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Encoding", "gzip");
    res.set_content(std::string("\x1f\x8b\x08\x00not really gzip at all", 26), "application/octet-stream");
  });
  s.Get("/gzip-trickle", [](const httplib::Request&, httplib::Response& res) {
    auto body = std::make_shared<std::string>(zlibCompressed(std::string(5000, 'z') + "end"));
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
  // Authentication: user "ann", password "secret".
  s.Get("/basic", [this](const httplib::Request& req, httplib::Response& res) {
    record(req);
    if (req.get_header_value("Authorization") == "Basic " + QByteArray("ann:secret").toBase64().toStdString()) {
      res.set_content("welcome", "text/plain");
    } else {
      res.status = 401;
      res.set_header("WWW-Authenticate", "Basic realm=\"tessaly\"");
    }
  });
  s.Get("/digest", [this](const httplib::Request& req, httplib::Response& res) {
    record(req);
    if (digestAccepted(req.method, req.get_header_value("Authorization"))) {
      res.set_content("digested", "text/plain");
    } else {
      res.status = 401;
      res.set_header("WWW-Authenticate",
                     "Digest realm=\"digest realm\", nonce=\"0a1b2c3d\", qop=\"auth,auth-int\", opaque=\"0pq\", algorithm=MD5");
    }
  });
  s.Get("/negotiate", [](const httplib::Request&, httplib::Response& res) {
    res.status = 401;
    res.set_header("WWW-Authenticate", "Negotiate");
  });
  s.Get("/to-other-basic", [this](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", otherHostURL("/basic").toStdString());
  });
  // Caching: "fresh" for a minute; "stale" at once but revalidated by ETag.
  s.Get("/cache/fresh", [this](const httplib::Request& req, httplib::Response& res) {
    record(req);
    res.set_header("Cache-Control", "max-age=60");
    res.set_header("ETag", "\"v1\"");
    res.set_header("Set-Cookie", "session=private");
    res.set_content("fresh body", "application/octet-stream");
  });
  s.Get("/cache/stale", [this](const httplib::Request& req, httplib::Response& res) {
    record(req);
    res.set_header("Cache-Control", "max-age=0");
    res.set_header("ETag", "\"v1\"");
    if (req.get_header_value("If-None-Match") == "\"v1\"") {
      res.status = 304;
      return;
    }
    res.set_content("stale body", "application/octet-stream");
  });
  s.Get("/cache/nostore", [this](const httplib::Request& req, httplib::Response& res) {
    record(req);
    res.set_header("Cache-Control", "no-store");
    res.set_content("secret body", "application/octet-stream");
  });
  s.Get("/proxy.pac", [this](const httplib::Request& req, httplib::Response& res) {
    record(req);
    std::lock_guard lock(mutex_);
    res.set_content(pacScript_, "application/x-ns-proxy-autoconfig");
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

bool SharingServer::digestAccepted(const std::string& method, const std::string& header) {
  if (header.rfind("Digest ", 0) != 0) return false;
  std::map<std::string, std::string> p;
  const QRegularExpression pair(R"re((\w+)=(?:"([^"]*)"|([^,\s]*)))re");
  auto it = pair.globalMatch(QString::fromStdString(header.substr(7)));
  while (it.hasNext()) {
    const auto m = it.next();
    p[m.captured(1).toStdString()] = (m.captured(2).isNull() ? m.captured(3) : m.captured(2)).toStdString();
  }
  auto md5 = [](const std::string& s) {
    return QCryptographicHash::hash(QByteArray::fromStdString(s), QCryptographicHash::Md5).toHex().toStdString();
  };
  if (p["username"] != "ann" || p["realm"] != "digest realm" || p["nonce"] != "0a1b2c3d" || p["opaque"] != "0pq" ||
      p["qop"] != "auth")
    return false;
  const std::string ha1 = md5("ann:digest realm:secret");
  const std::string ha2 = md5(method + ":" + p["uri"]);
  return p["response"] == md5(ha1 + ":" + p["nonce"] + ":" + p["nc"] + ":" + p["cnonce"] + ":auth:" + ha2);
}

void SharingServer::setPacScript(const std::string& script) {
  std::lock_guard lock(mutex_);
  pacScript_ = script;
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
  QDeadlineTimer deadline(hangGuardMs(timeoutMs));
  while (!done() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    peak = std::max(peak, residentBytes());
    QThread::msleep(5);
  }
  return peak - base;
}

}  // namespace tessaly::test

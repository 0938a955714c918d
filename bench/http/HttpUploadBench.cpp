// Streams a large file (1 GiB unless told otherwise) as a multipart form
// upload to a sink on loopback, the way the Facebook upload sends a movie,
// and reports:
//   - throughput of the request library and of the bare network layer, each
//     as a ratio to a plain socket copy of the same bytes (the baseline,
//     measured in the same run);
//   - the peak growth of resident memory during the library's upload, which
//     should stay flat (well under 64 MiB) whatever the file's size.
//
// Usage: bench_http [size-in-MiB]

#include "LoopbackListener.h"

#include "platform/http/HttpTransfer.h"
#include "sharing/HRFormDataRequest.h"
#include "sharing/HRNetworkQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

using namespace tessaly;

namespace {

// Accepts connections and swallows one request each: the head, then
// Content-Length bytes; answers 200.
class Sink {
 public:
  // Serves one connection at a time on a detached thread, so the baseline, the network layer and
  // the form upload are swallowed in turn. The thread ends when accept fails.
  Sink() {
    fd_ = bench::listenOnLoopback(&port_);
    thread_ = std::thread([this] {
      for (;;) {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        serve(c);
        ::close(c);
      }
    });
    thread_.detach();
  }
  int port() const { return port_; }
  long long lastBodyBytes() const { return last_.load(); }

 private:
  // Reads until the head's blank line, then counts body bytes, including those that arrived in the
  // same read as the head. For example, a first read of 1000 bytes whose blank line starts at 96
  // gives got = 1000 − 96 − 4 = 900. Without a Content-Length header (either spelling), length is
  // 0 and the loop stops at the head.
  void serve(int c) {
    std::string head;
    std::vector<char> buffer(1 << 20);
    long long length = 0, got = 0;
    for (;;) {
      const ssize_t n = ::recv(c, buffer.data(), buffer.size(), 0);
      if (n <= 0) return;
      if (head.find("\r\n\r\n") == std::string::npos) {
        head.append(buffer.data(), static_cast<size_t>(n));
        const auto end = head.find("\r\n\r\n");
        if (end == std::string::npos) continue;
        auto at = head.find("Content-Length: ");
        if (at == std::string::npos) at = head.find("content-length: ");
        length = at == std::string::npos ? 0 : std::stoll(head.substr(at + 16));
        got = static_cast<long long>(head.size() - end - 4);
      } else {
        got += n;
      }
      if (got >= length) break;
    }
    // Atomic because main reads it through lastBodyBytes from another thread.
    last_ = got;
    const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    ::send(c, reply, sizeof reply - 1, MSG_NOSIGNAL);
  }
  int fd_ = -1;
  int port_ = 0;
  std::atomic<long long> last_{0};
  std::thread thread_;
};

// The second field of statm is resident pages; multiplied by the page size it gives bytes. Returns
// 0 when the file cannot be read.
long long residentBytes() {
  QFile f("/proc/self/statm");
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> parts = f.readAll().split(' ');
  return parts.size() > 1 ? parts[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// The baseline: the same bytes sent with read() and send() on a plain socket.
double baselineSeconds(int port, const QString& path, qint64 size) {
  QElapsedTimer t;
  t.start();
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  // The head announces the exact size so the sink knows where the body ends. The file is then read
  // in 512 KiB blocks until EOF, and any partial send is resumed from its offset.
  const std::string head = "POST /baseline HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n";
  ::send(s, head.data(), head.size(), MSG_NOSIGNAL);
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
  std::vector<char> buffer(512 * 1024);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n <= 0) break;
    for (ssize_t off = 0; off < n;) {
      const ssize_t w = ::send(s, buffer.data() + off, static_cast<size_t>(n - off), MSG_NOSIGNAL);
      if (w <= 0) break;
      off += w;
    }
  }
  // Waiting for the sink's reply makes the timing cover every byte received, not just bytes queued
  // in the socket.
  char reply[256];
  ::recv(s, reply, sizeof reply, 0);
  ::close(fd);
  ::close(s);
  return t.nsecsElapsed() / 1e9;
}

// Sends the same file with no multipart wrapping. Timing ends when onFinished sets done, which is
// polled every 2 ms.
double layerSeconds(int port, const QString& path) {
  QElapsedTimer t;
  t.start();
  std::atomic<bool> done{false};
  HttpTransferRequest req;
  req.method = "POST";
  req.url = QUrl(QStringLiteral("http://127.0.0.1:%1/layer").arg(port));
  req.body = HttpBodySource::fromFile(path);
  HttpTransferCallbacks cb;
  cb.onFinished = [&](const HttpTransferResult&) { done = true; };
  auto transfer = HttpTransfer::start(req, cb);
  while (!done) QThread::msleep(2);
  return t.nsecsElapsed() / 1e9;
}

// Delegate for the form request: either callback ends main's wait loop, and a failure keeps its
// message for the report.
struct Owner : QObject, HRHTTPRequestDelegate {
  bool done = false;
  QString error;
  void requestFinished(HRHTTPRequest*) override { done = true; }
  void requestFailed(HRHTTPRequest* r) override {
    done = true;
    error = r->error()->localizedDescription();
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("Tessaly Vizarevodori");
  // Cleared so that no proxy from the environment applies to the loopback requests.
  for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
  // The argument is in MiB; the default of 1024 makes a 1 GiB body.
  const qint64 size = (argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024) * 1024 * 1024;

  QTemporaryDir dir(QDir::homePath() + "/.cache/tessaly-bench-XXXXXX");
  const QString path = dir.path() + "/movie.mov";
  {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray block(4 * 1024 * 1024, 'm');
    // Writes 4 MiB blocks with the last one trimmed: 1 GiB is 256 full blocks, and 10 MiB is 4 + 4
    // + 2.
    for (qint64 w = 0; w < size; w += block.size()) f.write(block.constData(), std::min<qint64>(block.size(), size - w));
  }
  Sink sink;
  const double mib = size / (1024.0 * 1024.0);

  const double base = baselineSeconds(sink.port(), path, size);
  const double layer = layerSeconds(sink.port(), path);

  Owner owner;
  auto queue = HRNetworkQueue::queue();
  queue->setShowAccurateProgress(true);
  auto form = HRFormDataRequest::requestWithURL(QUrl(QStringLiteral("http://127.0.0.1:%1/upload").arg(sink.port())));
  form->setDelegate(&owner);
  form->addPostValue("bench", "title");
  form->addFile(path, "video.mov", "video/quicktime", "source");
  // Resident size is sampled once before queueing and then on every wait pass, about every 5 ms
  // plus event processing. Growth is the highest sample minus this value, so a spike between two
  // samples is not seen.
  const long long before = residentBytes();
  long long peak = before;
  QElapsedTimer t;
  t.start();
  queue->addOperation(form);
  queue->go();
  while (!owner.done) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    peak = std::max(peak, residentBytes());
    QThread::msleep(5);
  }
  const double library = t.nsecsElapsed() / 1e9;
  if (!owner.error.isEmpty()) {
    std::fprintf(stderr, "upload failed: %s\n", qPrintable(owner.error));
    return 1;
  }
  const double growth = (peak - before) / (1024.0 * 1024.0);
  std::printf("body %.0f MiB (sink saw %lld bytes)\n", mib, sink.lastBodyBytes());
  std::printf("baseline socket copy   %8.1f MiB/s\n", mib / base);
  // Ratios divide the baseline's time by the other's time, so a value above 1 means faster than
  // the plain socket copy.
  std::printf("network layer          %8.1f MiB/s   ratio %.2f\n", mib / layer, base / layer);
  std::printf("request library (form) %8.1f MiB/s   ratio %.2f\n", mib / library, base / library);
  std::printf("peak memory growth     %8.1f MiB     (%.3f of the body; target < 64 MiB)\n", growth, growth / mib);
  // Exit code 2 marks growth at or above 64 MiB, 1 a failed upload (or an unwritable file), and 0
  // otherwise.
  return growth < 64 ? 0 : 2;
}

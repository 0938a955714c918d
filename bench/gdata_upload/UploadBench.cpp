// Resumable upload of a large file to a loopback server: throughput and peak
// memory. The baseline is the same file sent as one streamed PUT by the
// network layer in the same run; the upload fetcher reads one chunk at a time,
// so its memory should grow by about one chunk, not with the file.
//
// Usage: bench_gdata_upload [megabytes=1024] [chunk megabytes=25]

#include "gdata/httpfetcher/HFHTTPUploadFetcher.h"
#include "platform/http/HttpTransfer.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>

using namespace tessaly;

namespace {

// Peak resident memory of the process so far, in bytes (VmHWM).
qint64 peakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  return -1;
}

void resetPeak() {
  // Writing "5" to clear_refs resets VmHWM to the current resident size.
  std::ofstream("/proc/self/clear_refs") << "5";
}

void spin(const std::atomic<bool>& done) {
  while (!done) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 1024;
  const quint64 chunk = (argc > 2 ? std::atoll(argv[2]) : 25) * 1024 * 1024;
  const qint64 size = megabytes * 1024 * 1024;

  QTemporaryDir dir;
  const QString path = dir.filePath("upload.bin");
  {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return 1;
    QByteArray block(4 * 1024 * 1024, 'm');
    for (qint64 written = 0; written < size; written += block.size())
      out.write(block.constData(), std::min<qint64>(block.size(), size - written));
  }

  // The server counts what arrives and keeps nothing.
  httplib::Server server;
  std::atomic<qint64> held{0};
  std::string location;
  server.Post("/upload", [&](const httplib::Request&, httplib::Response& res) {
    held = 0;
    res.set_header("Location", location);
  });
  server.Put("/session", [&](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    reader([&](const char*, size_t length) {
      held += static_cast<qint64>(length);
      return true;
    });
    const std::string range = req.get_header_value("Content-Range");
    if (held >= size) {
      res.status = 201;
      res.set_content("<entry/>", "application/atom+xml");
    } else {
      res.status = 308;
      res.set_header("Range", "bytes=0-" + std::to_string(held - 1));
    }
  });
  server.Put("/plain", [&](const httplib::Request&, httplib::Response& res, const httplib::ContentReader& reader) {
    reader([&](const char*, size_t length) {
      held += static_cast<qint64>(length);
      return true;
    });
    res.status = 201;
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serverThread([&] { server.listen_after_bind(); });
  while (!server.is_running()) QThread::msleep(1);
  const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
  location = (base + "/session").toStdString();

  // Baseline: one streamed PUT of the whole file.
  held = 0;
  resetPeak();
  const qint64 baselineStart = peakResidentBytes();
  QElapsedTimer timer;
  timer.start();
  std::atomic<bool> done{false};
  HttpTransferRequest plain;
  plain.method = "PUT";
  plain.url = QUrl(base + "/plain");
  plain.body = HttpBodySource::fromFile(path);
  HttpTransferCallbacks callbacks;
  callbacks.onFinished = [&](const HttpTransferResult&) { done = true; };
  auto transfer = HttpTransfer::start(plain, callbacks, &app);
  spin(done);
  const double baselineSeconds = timer.elapsed() / 1000.0;
  const qint64 baselinePeak = peakResidentBytes() - baselineStart;

  // The resumable upload.
  resetPeak();
  const qint64 uploadStart = peakResidentBytes();
  auto file = std::make_shared<QFile>(path);
  if (!file->open(QIODevice::ReadOnly)) return 1;
  auto request = HFURLRequest::requestWithURL(QUrl(base + "/upload"));
  request->setHTTPMethod("POST");
  auto fetcher = HFHTTPUploadFetcher::uploadFetcherWithRequest(request, file, "video/mp4", chunk, nullptr);
  fetcher->setPostData("<entry/>");
  done = false;
  ErrorPtr failure;
  timer.restart();
  fetcher->beginFetchWithCompletionHandler([&](const QByteArray&, const ErrorPtr& error) {
    failure = error;
    done = true;
  });
  spin(done);
  const double uploadSeconds = timer.elapsed() / 1000.0;
  const qint64 uploadPeak = peakResidentBytes() - uploadStart;

  server.stop();
  serverThread.join();
  if (failure) {
    std::printf("upload failed: %s %d\n", qPrintable(failure->domain()), failure->code());
    return 1;
  }
  const double mb = static_cast<double>(size) / (1024.0 * 1024.0);
  std::printf("file: %.0f MiB, chunk: %.0f MiB\n", mb, chunk / (1024.0 * 1024.0));
  std::printf("baseline (one streamed PUT): %.1f MiB/s, peak growth %.1f MiB\n", mb / baselineSeconds,
              baselinePeak / (1024.0 * 1024.0));
  std::printf("resumable upload:            %.1f MiB/s, peak growth %.1f MiB\n", mb / uploadSeconds,
              uploadPeak / (1024.0 * 1024.0));
  std::printf("throughput ratio (upload / baseline): %.2f\n", baselineSeconds / uploadSeconds);
  std::printf("peak growth in chunks: %.2f\n", static_cast<double>(uploadPeak) / static_cast<double>(chunk));
  return 0;
}

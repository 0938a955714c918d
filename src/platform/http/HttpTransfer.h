#pragma once
// One HTTP message sent and its answer received, over the network thread
// (NetworkThread). This is the system's only road to the network: higher
// layers (the request library, the GData fetchers) make one transfer per
// message they send and apply their own rules for redirects, cookies,
// authentication, content decoding and retries. The transfer itself:
//   - speaks HTTP/1.1 (or 1.0 on request) to http and https URLs only;
//   - never follows a redirect, never decodes "Content-Encoding" (the body is
//     handed on as received and the head names its codings: contentCodings(),
//     HttpContentDecoding.h), keeps no
//     cookies and answers no authentication challenge, except NTLM when the
//     owner asks for it (ntlm / proxyNtlm below);
//   - never sends "Expect: 100-continue" and takes "Content-Length" from the
//     body, not from the given headers;
//   - uses exactly the proxy it is given (the environment is not consulted);
//   - checks server certificates, except for loopback hosts when asked not to;
//   - takes an answer as complete only when it is: a head that never ends, a
//     body shorter than its "Content-Length" or a "Content-Length" that is
//     not one plain number is a failure, never a short success;
//   - with an idle time-out, fails a transfer that makes no progress worth
//     the name for that long, in every phase from connecting to the last
//     byte (HttpProgressWatch: nothing moving, or bytes only trickling).
//
// Reports reach the owner in order: onResponse (each time a complete response
// head arrives; a later head replaces the earlier one and the body starts
// again), onData (raw body bytes, as received), onBodyProgress (the count of
// body bytes sent grew), then onFinished once. With a context object they run
// on that object's thread (queued; nothing runs once the object is gone); with
// no context they run on the network thread itself. cancel() stops them all.

#include "platform/Error.h"
#include "platform/http/HttpBodySource.h"
#include "platform/http/HttpContentDecoding.h"
#include "platform/http/HttpHeaders.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace tessaly {

struct HttpProxy {
  enum class Type { Direct, Http, Socks4, Socks5 };
  Type type = Type::Direct;
  QString host;
  quint16 port = 0;
  bool operator==(const HttpProxy&) const = default;
};

// Credentials for an NTLM exchange that the transfer performs itself.
struct HttpNtlmCredentials {
  QString domain;
  QString user;
  QString password;
  bool isSet() const { return !user.isEmpty(); }
};

struct HttpTransferRequest {
  QByteArray method = "GET";
  QUrl url;
  HttpHeaders headers;       // sent to the server as given, in order
  HttpHeaders proxyHeaders;  // sent only to an HTTP proxy (its CONNECT included)
  std::shared_ptr<HttpBodySource> body;  // none: no body ("Content-Length: 0" for POST, PUT and PATCH)
  bool useHttp10 = false;
  HttpProxy proxy;  // Direct unless set: every transfer names its proxy
  // Turning this off is honoured only for loopback hosts (localhost, 127/8,
  // ::1); elsewhere certificates are always checked.
  bool validatesCertificate = true;
  QString clientCertificatePath;  // PEM; optional client identity
  QString clientKeyPath;
  bool freshConnection = false;        // do not reuse a kept-alive connection
  bool closeConnectionAfter = false;   // do not keep this connection for later
  int maxConnectionIdleSeconds = 118;  // reuse only connections idle less than this
  // The idle time-out: fail as Stalled when no progress worth the name is
  // made for this long (0: never). A paused transfer is not judged.
  double stallTimeoutSeconds = 0;
  HttpNtlmCredentials ntlm;       // answer a server's NTLM challenge
  HttpNtlmCredentials proxyNtlm;  // answer a proxy's NTLM challenge
};

struct HttpResponseHead {
  int statusCode = 0;
  QString statusLine;  // the whole first line, e.g. "HTTP/1.1 200 OK"
  int httpMajor = 1;
  int httpMinor = 1;
  HttpHeaders headers;
  bool fromProxy = false;  // the proxy's refusal of a CONNECT tunnel (407, say)
  // The codings the body is still in (empty: none); the owner decodes or refuses.
  QStringList contentCodings() const { return httpContentCodings(headers); }
};

// Reads a response head line by line as the connection delivers it: a
// status line ("HTTP/1.1 200 OK") starts a head, "Name: value" lines add
// fields (a line starting with white space continues the last field), and
// the empty line ends the head. Lines outside a head are ignored.
class HttpHeadReader {
 public:
  enum class Line { Other, Status, Field, End };
  // One line as received, its line end included or not; says what it was.
  Line readLine(QByteArray line);
  // The head being read, or the last one read once readLine answered End.
  const HttpResponseHead& head() const { return head_; }

 private:
  HttpResponseHead head_;
  bool inHead_ = false;
};

// Every "Content-Length" of a head is one plain decimal number (a list of
// equal ones is allowed), small enough to be a length. Anything else leaves
// the body's end unknown, and curl would read on until the connection closes.
bool httpHasValidContentLength(const HttpHeaders& headers);

struct HttpTransferResult {
  enum class Failure {
    None,
    InvalidRequest,   // a bad URL, a scheme other than http/https, a bad header
    HostNotFound,
    CouldNotConnect,
    ConnectionLost,   // sent or received nothing, or the peer closed mid-way (in the head or the body)
    Tls,              // handshake or certificate failure
    BodyReadFailed,
    Stalled,          // stallTimeoutSeconds passed without progress worth the name
    BadResponse,      // an answer that cannot be read as HTTP (a "Content-Length" that is no number, say)
    Other,
    // The server's certificate does not prove it is the server named: not
    // signed by an authority the system trusts (self-signed, say), expired,
    // or made out to another name.
    UntrustedCertificate,
    // The answer's head (a server's, or a proxy's) has a line longer than
    // curl reads (100 KiB; a proxy's answer to CONNECT: 16 KiB in all).
    HeadTooLong,
  };
  Failure failure = Failure::None;
  int curlCode = 0;
  QString message;  // curl's own text for a failure
  bool gotResponse = false;
  qint64 bytesSent = 0;      // body bytes sent
  qint64 bytesReceived = 0;  // body bytes received (before any decoding)
  bool connectionReused = false;
  int localPort = 0;
  bool ok() const { return failure == Failure::None; }
};

// The domain of the errors that carry a transfer's Failure as their code and
// its message as their description. Both HTTP roads put one under the error
// they report, so that what failed underneath reads the same whichever road
// it came by.
inline const QString kHttpTransferErrorDomain = QStringLiteral("HttpTransferErrorDomain");
ErrorPtr httpTransferError(const HttpTransferResult& result);

struct HttpTransferCallbacks {
  std::function<void(const HttpResponseHead&)> onResponse;
  std::function<void(const QByteArray&)> onData;
  std::function<void(qint64 sent, qint64 total)> onBodyProgress;
  std::function<void(const HttpTransferResult&)> onFinished;
};

class HttpTransfer : public std::enable_shared_from_this<HttpTransfer> {
 public:
  // Starts a transfer. context: the object whose thread receives the reports
  // (it must be cancelled before the context is destroyed on another thread
  // than its own); nullptr: reports run on the network thread.
  static std::shared_ptr<HttpTransfer> start(HttpTransferRequest request, HttpTransferCallbacks callbacks,
                                             QObject* context = nullptr);

  ~HttpTransfer();
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  // Any thread. Stops the transfer; once this returns no report is made (on
  // the thread that receives them), not even onFinished.
  void cancel();
  // Any thread. Holds the transfer still (no bytes move) or lets it go on.
  void setPaused(bool paused);

  // Any thread: body bytes sent and received so far.
  qint64 bytesSent() const { return bytesSent_.load(); }
  qint64 bytesReceived() const { return bytesReceived_.load(); }
  bool isFinished() const { return finished_.load(); }
  const HttpTransferRequest& request() const { return request_; }

  // True for the loopback names the certificate switch is honoured for.
  static bool isLoopbackHost(const QString& host);

  // Tests only: the clock the idle time-out is judged by (null: the steady
  // clock), read once at every check on the network thread, so that a test
  // can move time on instead of waiting for it.
  using StallClock = std::chrono::steady_clock::time_point (*)();
  static void setStallClockForTesting(StallClock clock);

 private:
  HttpTransfer(HttpTransferRequest request, HttpTransferCallbacks callbacks, QObject* context);
  friend class NetworkThread;
  struct Impl;

  // Network thread only.
  void begin();
  void abortOnThread();
  void curlDone(int code);
  void releaseHandle();
  void flushReports();
  void applyPause();
  void checkProgress();
  void stopProgressTimer();

  HttpTransferRequest request_;
  HttpTransferCallbacks callbacks_;
  QObject* context_;
  std::unique_ptr<Impl> d;
  std::atomic<qint64> bytesSent_{0};
  std::atomic<qint64> bytesReceived_{0};
  std::atomic<qint64> undelivered_{0};  // queued body bytes the owner has not taken yet
  std::atomic<bool> finished_{false};
  std::atomic<bool> cancelled_{false};
  std::mutex deliveryMutex_;  // held while a report is queued, and by cancel()
};

}  // namespace tessaly

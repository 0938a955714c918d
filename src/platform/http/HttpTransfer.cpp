/*
 * Runs one HTTP request through curl on the shared NetworkThread. start creates the transfer and
 * schedules begin on that thread; begin checks the request, configures an easy handle and adds it
 * to the loop. curl's callbacks append Reports to Impl::reports and mark the transfer dirty, and
 * flushReports swaps that queue out and delivers it, either directly or queued to the context
 * object's thread. undelivered_ counts the body bytes queued that way, so onWrite can pause
 * reading and a delivered report can resume it. curlDone turns curl's result into an
 * HttpTransferResult and queues the last report; a progress timer can end the transfer early as
 * Stalled.
 */
#include "platform/http/HttpTransfer.h"

#include "platform/http/HttpProgressWatch.h"
#include "platform/http/NetworkThread.h"

#include <QFile>
#include <QMetaObject>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <vector>

namespace tessaly {

namespace {

// Body bytes queued for an owner on another thread before the transfer stops
// reading from the socket, and the level at which it reads again. Keeps memory
// flat when the owner is slower than the network.
constexpr qint64 kMaxUndelivered = 8 * 1024 * 1024;
// The gap between the two bounds is hysteresis: reading resumes only when a delivered Data report
// takes undelivered_ from at least 2 MiB to below it, not as soon as it drops under 8 MiB.
constexpr qint64 kResumeUndelivered = 2 * 1024 * 1024;
// Received body bytes are handed on in pieces of at most this size.
constexpr qsizetype kMaxDataReport = 256 * 1024;

bool sameName(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

// This is only the first guess: curlDone overrides it for stalls, invalid lengths, heads that are
// too long, chunk errors and a proxy's refusal.
HttpTransferResult::Failure failureFor(CURLcode code) {
  using F = HttpTransferResult::Failure;
  switch (code) {
    case CURLE_OK: return F::None;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return F::InvalidRequest;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return F::HostNotFound;
    case CURLE_COULDNT_CONNECT: return F::CouldNotConnect;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return F::ConnectionLost;
    // The server's certificate, as checked against what the system trusts.
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return F::UntrustedCertificate;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED: return F::Tls;
    case CURLE_READ_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_SEND_FAIL_REWIND: return F::BodyReadFailed;
    case CURLE_OPERATION_TIMEDOUT: return F::Stalled;
    case CURLE_WEIRD_SERVER_REPLY: return F::BadResponse;
    default: return F::Other;
  }
}

QByteArray proxyUrl(const HttpProxy& proxy) {
  QByteArray scheme;
  switch (proxy.type) {
    case HttpProxy::Type::Direct: return {};
    case HttpProxy::Type::Http: scheme = "http"; break;
    case HttpProxy::Type::Socks4: scheme = "socks4a"; break;
    case HttpProxy::Type::Socks5: scheme = "socks5h"; break;
  }
  QByteArray host = QUrl::toAce(proxy.host);
  if (host.isEmpty()) host = proxy.host.toLatin1();
  if (host.contains(':')) host = '[' + host + ']';
  return scheme + "://" + host + ':' + QByteArray::number(proxy.port);
}

// forServer appends a bare "Expect:", which removes curl's own Expect header from requests to the
// server; the proxy list never gets it.
curl_slist* headerList(const HttpHeaders& headers, bool forServer) {
  curl_slist* list = nullptr;
  for (const auto& [name, value] : headers.fields()) {
    // The body decides its own length and framing, and nothing waits for a
    // "100 Continue".
    if (sameName(name, "Content-Length") || sameName(name, "Transfer-Encoding") || sameName(name, "Expect"))
      continue;
    // "Name:" would tell curl to drop the header; "Name;" sends it empty.
    const QByteArray line = value.isEmpty() ? name.toLatin1() + ';' : name.toLatin1() + ": " + value.toLatin1();
    list = curl_slist_append(list, line.constData());
  }
  if (forServer) list = curl_slist_append(list, "Expect:");
  return list;
}

// When set, stallNow reads time from this function instead of the steady clock. It is atomic, so a
// store from another thread does not race the network thread's loads.
std::atomic<HttpTransfer::StallClock> stallClock{nullptr};

HttpProgressWatch::Clock::time_point stallNow() {
  const HttpTransfer::StallClock clock = stallClock.load();
  return clock ? clock() : HttpProgressWatch::Clock::now();
}

}  // namespace

// The failure enum's integer value becomes the error code within kHttpTransferErrorDomain.
ErrorPtr httpTransferError(const HttpTransferResult& result) {
  return Error::make(kHttpTransferErrorDomain, static_cast<int>(result.failure), result.message);
}

// Absent fields pass, and so do repeats of one length, whether in separate fields or separated by
// commas: "5, 5" passes, while "5, 6", " ,5", "+5" and "-1" fail.
bool httpHasValidContentLength(const HttpHeaders& headers) {
  qint64 length = -1;
  for (const QString& field : headers.values(QStringLiteral("Content-Length"))) {
    for (const QString& part : field.split(QLatin1Char(','))) {
      const QString digits = part.trimmed();
      if (digits.isEmpty()) return false;
      qint64 value = 0;
      for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        // Any value whose next step could exceed qint64's maximum is rejected, so a length of 19
        // digits or more never wraps around.
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10) return false;
        value = value * 10 + (c.unicode() - '0');
      }
      if (length >= 0 && value != length) return false;
      length = value;
    }
  }
  return true;
}

// A status line starts a fresh head, so a later head (after a 100 Continue or a proxy's CONNECT
// answer) replaces the earlier one. Field lines add to the current head, and the empty line ends
// it.
HttpHeadReader::Line HttpHeadReader::readLine(QByteArray line) {
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  if (line.startsWith("HTTP/")) {
    head_ = HttpResponseHead{};
    head_.statusLine = QString::fromLatin1(line);
    const int space = line.indexOf(' ');
    // For "HTTP/1.1 200 OK", space is 8, the version is "1.1" (major 1, minor 1) and the status is
    // 200. For "HTTP/2 200" the major version is 2 and the minor 0.
    const QByteArray version = line.mid(5, space - 5);
    head_.httpMajor = version.left(1).toInt();
    head_.httpMinor = version.size() >= 3 ? version.mid(2, 1).toInt() : 0;
    head_.statusCode = line.mid(space + 1, 3).toInt();
    inHead_ = true;
    return Line::Status;
  }
  if (!inHead_) return Line::Other;
  if (line.isEmpty()) {
    inHead_ = false;
    return Line::End;
  }
  // This is obsolete line folding: the continuation is trimmed and joined to the previous value
  // with one space.
  if ((line.startsWith(' ') || line.startsWith('\t')) && !head_.headers.isEmpty()) {
    head_.headers.continueLast(QString::fromLatin1(line.trimmed()));
    return Line::Field;
  }
  const int colon = line.indexOf(':');
  // A line without a colon, or one that starts with a colon, is skipped and does not fail the
  // head.
  if (colon <= 0) return Line::Other;
  head_.headers.append(QString::fromLatin1(line.left(colon).trimmed()), QString::fromLatin1(line.mid(colon + 1).trimmed()));
  return Line::Field;
}

void HttpTransfer::setStallClockForTesting(StallClock clock) { stallClock.store(clock); }

// curl's callbacks receive a pointer to this as their user data; it lives exactly as long as the
// transfer that owns it.
struct HttpTransfer::Impl {
  HttpTransfer* owner = nullptr;
  CURL* easy = nullptr;
  bool inMulti = false;
  curl_slist* headers = nullptr;
  curl_slist* proxyHeaders = nullptr;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  // Response head being read.
  HttpHeadReader headReader;
  // Heads that arrive before the request goes out answer a proxy's CONNECT:
  // the last refusal is kept in case the tunnel is never made.
  bool requestSent = false;
  HttpResponseHead connectHead;
  bool gotResponse = false;
  // Starting at -1 makes the first progress callback report even when zero bytes have been sent.
  qint64 lastReportedSent = -1;
  bool userPaused = false;
  bool flowPaused = false;

  // What the answer got wrong, when it cannot be read as HTTP.
  QString badResponse;
  // Why the body source failed, when it said.
  QString bodyError;

  // The idle time-out's judge, fed on a timer with every byte moved (head
  // bytes included).
  qint64 headBytes = 0;
  // A default-built watch never stalls; begin replaces it only when the request sets a stall
  // time-out.
  HttpProgressWatch watch;
  NetworkThread::TimerId progressTimer = 0;
  bool watchPaused = false;
  bool stalled = false;

  // A tagged record: only the fields that belong to its kind carry meaning.
  struct Report {
    enum class Kind { Head, Data, Progress, Finished } kind;
    HttpResponseHead head;
    QByteArray data;
    qint64 sent = 0;
    qint64 total = 0;
    HttpTransferResult result;
  };
  std::vector<Report> reports;

  void queue(Report report) {
    reports.push_back(std::move(report));
    // shared_from_this requires the transfer to be owned by a shared_ptr, which start guarantees.
    NetworkThread::shared().markDirty(owner->shared_from_this());
  }

  static size_t onHeader(char* buffer, size_t size, size_t count, void* user);
  static size_t onWrite(char* buffer, size_t size, size_t count, void* user);
  static size_t onRead(char* buffer, size_t size, size_t count, void* user);
  static int onSeek(void* user, curl_off_t offset, int origin);
  static int onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow);
  // curl calls this after the connection, and any CONNECT tunnel, is ready and just before it
  // sends the request. That lets requestSent tell the proxy's heads apart from the server's.
  static int onRequestReady(void* user, char*, char*, int, int) {
    static_cast<Impl*>(user)->requestSent = true;
    return CURL_PREREQFUNC_OK;
  }
};

size_t HttpTransfer::Impl::onHeader(char* buffer, size_t size, size_t count, void* user) {
  auto* d = static_cast<Impl*>(user);
  const size_t total = size * count;
  // Head bytes count as movement, so a slow but steady head does not look stalled.
  d->headBytes += static_cast<qint64>(total);
  if (d->headReader.readLine(QByteArray(buffer, static_cast<qsizetype>(total))) != HttpHeadReader::Line::End)
    return total;
  const HttpResponseHead& head = d->headReader.head();
  // Before the request has gone out, a complete head can only be a proxy's CONNECT answer; a
  // refusal (status 300 or more) is saved for curlDone.
  if (!d->requestSent) {
    if (head.statusCode >= 300) d->connectHead = head;
    return total;
  }
  // Interim answers (100 Continue and the like) are not the response.
  if (head.statusCode >= 200) {
    if (!httpHasValidContentLength(head.headers)) {
      // Stops the transfer; the head is not handed on.
      d->badResponse = QStringLiteral("The answer's Content-Length is not a valid length");
      // Returning fewer bytes than were given makes curl fail the transfer; curlDone then reports
      // badResponse as BadResponse.
      return 0;
    }
    d->gotResponse = true;
    Report r{Report::Kind::Head, head, {}, 0, 0, {}};
    d->queue(std::move(r));
  }
  return total;
}

size_t HttpTransfer::Impl::onWrite(char* buffer, size_t size, size_t count, void* user) {
  auto* d = static_cast<Impl*>(user);
  HttpTransfer* t = d->owner;
  const auto n = static_cast<qsizetype>(size * count);
  // Reports wait for another thread only when there is a context. Above 8 MiB undelivered, the
  // pause return makes curl hold this data and offer it again after unpausing, so nothing is
  // counted now.
  if (t->context_ && t->undelivered_.load() > kMaxUndelivered) {
    d->flowPaused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  // Consecutive body pieces merge into the last queued Data report up to 256 KiB: 16 KiB pieces
  // fill one report in 16 calls, and the 17th starts a new one. A merge needs no new markDirty,
  // since the earlier queue call already marked the transfer.
  if (!d->reports.empty() && d->reports.back().kind == Report::Kind::Data &&
      d->reports.back().data.size() + n <= kMaxDataReport) {
    d->reports.back().data.append(buffer, n);
  } else {
    d->queue(Report{Report::Kind::Data, {}, QByteArray(buffer, n), 0, 0, {}});
  }
  if (t->context_) t->undelivered_ += n;
  t->bytesReceived_ += n;
  return size * count;
}

size_t HttpTransfer::Impl::onRead(char* buffer, size_t size, size_t count, void* user) {
  auto* d = static_cast<Impl*>(user);
  const auto& body = d->owner->request_.body;
  // With no body, the upload ends at once, which matches the size of 0 that begin declares.
  if (!body) return 0;
  const qint64 n = body->read(buffer, static_cast<qint64>(size * count));
  if (n < 0) {
    d->bodyError = body->errorString();
    // The abort ends the transfer with CURLE_ABORTED_BY_CALLBACK, which becomes BodyReadFailed
    // carrying bodyError's text.
    return CURL_READFUNC_ABORT;
  }
  return static_cast<size_t>(n);
}

int HttpTransfer::Impl::onSeek(void* user, curl_off_t offset, int origin) {
  auto* d = static_cast<Impl*>(user);
  const auto& body = d->owner->request_.body;
  // curl asks for a seek when it must send the body again. Only absolute positions are served; a
  // refusal can end the transfer with CURLE_SEND_FAIL_REWIND, which maps to BodyReadFailed.
  if (origin != SEEK_SET || !body) return CURL_SEEKFUNC_CANTSEEK;
  if (body->seek(offset)) return CURL_SEEKFUNC_OK;
  d->bodyError = body->errorString();
  if (d->bodyError.isEmpty()) d->bodyError = QStringLiteral("The request body cannot be read again from its start");
  return CURL_SEEKFUNC_CANTSEEK;
}

int HttpTransfer::Impl::onProgress(void* user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
  auto* d = static_cast<Impl*>(user);
  // This is updated on every call, even without a progress callback, because checkProgress and
  // curlDone read it.
  d->owner->bytesSent_ = ulnow;
  if (ulnow != d->lastReportedSent && d->owner->callbacks_.onBodyProgress) {
    d->lastReportedSent = ulnow;
    // One progress report per turn of the loop is enough: update a waiting one.
    for (auto it = d->reports.rbegin(); it != d->reports.rend(); ++it) {
      if (it->kind == Report::Kind::Progress) {
        it->sent = ulnow;
        it->total = ultotal;
        return 0;
      }
    }
    d->queue(Report{Report::Kind::Progress, {}, {}, ulnow, ultotal, {}});
  }
  return 0;
}

HttpTransfer::HttpTransfer(HttpTransferRequest request, HttpTransferCallbacks callbacks, QObject* context)
    : request_(std::move(request)), callbacks_(std::move(callbacks)), context_(context), d(std::make_unique<Impl>()) {
  d->owner = this;
}

HttpTransfer::~HttpTransfer() { releaseHandle(); }

std::shared_ptr<HttpTransfer> HttpTransfer::start(HttpTransferRequest request, HttpTransferCallbacks callbacks,
                                                  QObject* context) {
  // begin runs later on the network thread. Both the returned pointer and the queued lambda own
  // the transfer, so shared_from_this works there.
  std::shared_ptr<HttpTransfer> t(new HttpTransfer(std::move(request), std::move(callbacks), context));
  NetworkThread::shared().run([t] { t->begin(); });
  return t;
}

bool HttpTransfer::isLoopbackHost(const QString& host) {
  QString h = host.toLower();
  if (h.startsWith('[') && h.endsWith(']')) h = h.mid(1, h.size() - 2);
  if (h == QLatin1String("localhost") || h == QLatin1String("localhost.")) return true;
  const QByteArray bytes = h.toLatin1();
  in_addr v4{};
  if (inet_pton(AF_INET, bytes.constData(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, bytes.constData(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  return false;
}

void HttpTransfer::begin() {
  // cancel can arrive before begin runs; in that case no handle is created and no report is
  // queued.
  if (cancelled_) return;
  // Queues a Finished report without involving curl, so early failures reach onFinished the same
  // way curl's failures do.
  auto fail = [this](HttpTransferResult::Failure failure, const QString& message) {
    HttpTransferResult r;
    r.failure = failure;
    r.message = message;
    finished_ = true;
    d->queue(Impl::Report{Impl::Report::Kind::Finished, {}, {}, 0, 0, r});
  };

  const QString scheme = request_.url.scheme().toLower();
  if (!request_.url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
      request_.url.host().isEmpty())
    return fail(HttpTransferResult::Failure::InvalidRequest, QStringLiteral("Only http and https URLs with a host can be fetched"));
  for (const auto* list : {&request_.headers, &request_.proxyHeaders})
    for (const auto& [name, value] : list->fields())
      if (!HttpHeaders::isValidField(name, value))
        return fail(HttpTransferResult::Failure::InvalidRequest, QStringLiteral("Invalid header field ") + name);
  // Only letters, digits, '-' and '_' are allowed; an empty method means GET further down.
  if (!request_.method.isEmpty())
    for (char c : request_.method)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
        return fail(HttpTransferResult::Failure::InvalidRequest, QStringLiteral("Invalid method"));
  // HTTP/1.0 has no chunked coding, so a body with a negative (unknown) size cannot be framed.
  if (request_.body && request_.body->size() < 0 && request_.useHttp10)
    return fail(HttpTransferResult::Failure::InvalidRequest, QStringLiteral("A body of unknown length needs HTTP/1.1"));

  CURL* e = curl_easy_init();
  if (!e) return fail(HttpTransferResult::Failure::Other, QStringLiteral("Out of memory"));
  d->easy = e;

  // User name and password in the URL are the owner's to use; curl must not
  // turn them into an "Authorization" header of its own.
  const QByteArray url = request_.url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment).toEncoded();
  curl_easy_setopt(e, CURLOPT_URL, url.constData());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // With redirects not followed and content decoding off, the owner receives 3xx answers and
  // compressed bodies exactly as they arrived; .netrc credentials are never used.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(e, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION,
                   static_cast<long>(request_.useHttp10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, d->errorBuffer);
  // Lets code that holds only the easy handle find this transfer again.
  curl_easy_setopt(e, CURLOPT_PRIVATE, this);
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 128L * 1024);
  curl_easy_setopt(e, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);

  // The proxy is always explicit: an empty name means a direct connection,
  // and an empty exception list keeps the environment's no_proxy out too.
  const QByteArray proxy = proxyUrl(request_.proxy);
  curl_easy_setopt(e, CURLOPT_PROXY, proxy.constData());
  curl_easy_setopt(e, CURLOPT_NOPROXY, "");
  curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Impl::onRequestReady);
  curl_easy_setopt(e, CURLOPT_PREREQDATA, d.get());
  // Separate headers send CURLOPT_HTTPHEADER only to the server and CURLOPT_PROXYHEADER only to
  // the proxy, so headers meant for the server are not sent in a CONNECT.
  curl_easy_setopt(e, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));

  d->headers = headerList(request_.headers, true);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, d->headers);
  d->proxyHeaders = headerList(request_.proxyHeaders, false);
  if (d->proxyHeaders) curl_easy_setopt(e, CURLOPT_PROXYHEADER, d->proxyHeaders);

  // Checks are skipped only when the request allows it and the host is a loopback address; any
  // other host is verified, whatever validatesCertificate says.
  const bool verify = request_.validatesCertificate || !isLoopbackHost(request_.url.host());
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
  if (!request_.clientCertificatePath.isEmpty()) {
    curl_easy_setopt(e, CURLOPT_SSLCERT, QFile::encodeName(request_.clientCertificatePath).constData());
    curl_easy_setopt(e, CURLOPT_SSLCERTTYPE, "PEM");
    if (!request_.clientKeyPath.isEmpty())
      curl_easy_setopt(e, CURLOPT_SSLKEY, QFile::encodeName(request_.clientKeyPath).constData());
  }

  curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, request_.freshConnection ? 1L : 0L);
  curl_easy_setopt(e, CURLOPT_FORBID_REUSE, request_.closeConnectionAfter ? 1L : 0L);
  // A value of 0 or less becomes 1 second.
  curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, static_cast<long>(std::max(1, request_.maxConnectionIdleSeconds)));

  if (request_.ntlm.isSet()) {
    const auto& n = request_.ntlm;
    const QByteArray user = (n.domain.isEmpty() ? n.user : n.domain + '\\' + n.user).toUtf8();
    curl_easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_NTLM));
    curl_easy_setopt(e, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(e, CURLOPT_PASSWORD, n.password.toUtf8().constData());
  }
  if (request_.proxyNtlm.isSet()) {
    const auto& n = request_.proxyNtlm;
    const QByteArray user = (n.domain.isEmpty() ? n.user : n.domain + '\\' + n.user).toUtf8();
    curl_easy_setopt(e, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_NTLM));
    curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, user.constData());
    curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, n.password.toUtf8().constData());
  }

  // HEAD sets NOBODY, so curl does not wait for a body. A GET without a body keeps curl's default;
  // any other method, or a GET with a body, is sent as a custom request string.
  const QByteArray method = request_.method.isEmpty() ? QByteArray("GET") : request_.method;
  const bool head = method == "HEAD";
  const bool wantsBody = method == "POST" || method == "PUT" || method == "PATCH";
  if (head) {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else {
    if (method != "GET" || request_.body) curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.constData());
    // POST, PUT and PATCH always go out as uploads, declaring size 0 when there is no body. A body
    // with a negative size gives curl an unknown length.
    if (request_.body || wantsBody) {
      curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
      curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE,
                       static_cast<curl_off_t>(request_.body ? request_.body->size() : 0));
      curl_easy_setopt(e, CURLOPT_READFUNCTION, &Impl::onRead);
      curl_easy_setopt(e, CURLOPT_READDATA, d.get());
      curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, &Impl::onSeek);
      curl_easy_setopt(e, CURLOPT_SEEKDATA, d.get());
    }
  }

  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, d.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::onWrite);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, d.get());
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, d.get());
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);

  // When the loop does not take the handle, it is freed here; inMulti stays false.
  if (!NetworkThread::shared().addTransfer(shared_from_this(), e)) {
    releaseHandle();
    return fail(HttpTransferResult::Failure::Other, QStringLiteral("Could not start the transfer"));
  }
  d->inMulti = true;
  // A pause requested before the handle joined the loop takes effect now, because applyPause does
  // nothing while inMulti is false.
  if (d->userPaused) applyPause();

  if (request_.stallTimeoutSeconds > 0) {
    // Judged on the network thread's own timer, so that every phase counts:
    // resolving, connecting and the TLS handshake as much as the body.
    const double seconds = request_.stallTimeoutSeconds;
    d->watch = HttpProgressWatch(seconds);
    d->watchPaused = d->userPaused;
    std::weak_ptr<HttpTransfer> weak = shared_from_this();
    // The timer ticks about eight times per time-out, bounded to between 20 ms and 500 ms: a 2 s
    // time-out ticks every 0.25 s, a 60 s one every 0.5 s. It holds only a weak pointer, so it
    // does not keep the transfer alive.
    d->progressTimer = NetworkThread::shared().addTimer(std::clamp(seconds / 8, 0.02, 0.5), true, [weak] {
      if (auto t = weak.lock()) t->checkProgress();
    });
  }
}

void HttpTransfer::checkProgress() {
  if (!d->easy || !d->inMulti) return stopProgressTimer();
  const auto now = stallNow();
  // Both directions count, plus the head bytes that onHeader tallies.
  const qint64 moved = bytesSent_.load() + bytesReceived_.load() + d->headBytes;
  if (d->userPaused || d->flowPaused) {
    // Held still on purpose: the time does not count.
    d->watchPaused = true;
    return;
  }
  // The first tick after a pause restarts the watch from the current count, so the paused time and
  // the bytes before it stay out of the window.
  if (d->watchPaused) {
    d->watchPaused = false;
    d->watch.restart(moved, now);
    return;
  }
  d->watch.note(moved, now);
  if (!d->watch.isStalled(now)) return;

  auto self = shared_from_this();
  stopProgressTimer();
  d->stalled = true;
  // The handle leaves the loop first, then curlDone reads its info and queues the result, and only
  // then is the handle freed.
  NetworkThread::shared().removeTransfer(d->easy);
  curlDone(CURLE_OPERATION_TIMEDOUT);
  releaseHandle();
}

void HttpTransfer::stopProgressTimer() {
  if (d->progressTimer) {
    NetworkThread::shared().removeTimer(d->progressTimer);
    d->progressTimer = 0;
  }
}

void HttpTransfer::curlDone(int codeValue) {
  const auto code = static_cast<CURLcode>(codeValue);
  CURL* e = d->easy;
  d->inMulti = false;
  stopProgressTimer();
  HttpTransferResult r;
  r.curlCode = codeValue;
  long connects = 0, localPort = 0, connectCode = 0;
  curl_easy_getinfo(e, CURLINFO_NUM_CONNECTS, &connects);
  curl_easy_getinfo(e, CURLINFO_LOCAL_PORT, &localPort);
  curl_easy_getinfo(e, CURLINFO_HTTP_CONNECTCODE, &connectCode);
  // The connection counts as reused when curl opened no new connection for this transfer and an
  // answer arrived.
  r.connectionReused = connects == 0 && d->gotResponse;
  r.localPort = static_cast<int>(localPort);

  // curl keeps a proxy's answer to CONNECT within a bound of its own (16
  // KiB) and reports one past it as a receive error, whatever its status.
  const QString curlText =
      d->errorBuffer[0] ? QString::fromUtf8(d->errorBuffer) : QString::fromUtf8(curl_easy_strerror(code));
  // This is recognised only by curl's error text, together with the request not having been sent
  // yet.
  const bool connectAnswerTooLong = code == CURLE_RECV_ERROR && !d->requestSent &&
                                    curlText.contains(QLatin1String("CONNECT response too large"), Qt::CaseInsensitive);
  // The refusal reaches the owner as a Head report with fromProxy set, followed by the Finished
  // report below; in that case r's failure is not derived from the curl code.
  if (code != CURLE_OK && !d->gotResponse && connectCode >= 300 && !connectAnswerTooLong) {
    // The proxy refused the tunnel: its answer is the response the owner
    // sees (a 407 asks for proxy credentials).
    HttpResponseHead h;
    h.statusCode = static_cast<int>(connectCode);
    // Without a saved head the status line is made up, for example "HTTP/1.1 407".
    h.statusLine = d->connectHead.statusLine.isEmpty() ? QStringLiteral("HTTP/1.1 %1").arg(connectCode)
                                                       : d->connectHead.statusLine;
    h.fromProxy = true;
    h.headers = d->connectHead.headers;
    d->gotResponse = true;
    d->queue(Impl::Report{Impl::Report::Kind::Head, h, {}, 0, 0, {}});
  } else {
    r.failure = failureFor(code);
    if (code != CURLE_OK) r.message = curlText;
    // curl reports a chunk size it cannot read (not hexadecimal, negative,
    // too long to be a size) as a receive error, as it does a socket's
    // failure; its text names the chunked coding. Such an answer is not HTTP.
    if (code == CURLE_RECV_ERROR && r.message.contains(QLatin1String("chunk"), Qt::CaseInsensitive))
      r.failure = HttpTransferResult::Failure::BadResponse;
    using F = HttpTransferResult::Failure;
    // curl keeps a head line in a buffer of bounded size and says "out of
    // memory" when a line outgrows it. That, and a proxy's answer to CONNECT
    // past its bound, are an answer too long to read, not a machine short of
    // memory or a lost connection.
    if (code == CURLE_OUT_OF_MEMORY && d->requestSent && !d->gotResponse) {
      r.failure = F::HeadTooLong;
      r.message = QStringLiteral("A line of the answer's head is longer than the %1 bytes that are read")
                      .arg(CURL_MAX_HTTP_HEADER);
    } else if (connectAnswerTooLong) {
      r.failure = F::HeadTooLong;
      r.message = QStringLiteral("The proxy's answer to the request for a tunnel (CONNECT) has a head longer than is read");
    }
    // When nothing moved for longer than T, the idle rule fired; otherwise the rate rule did. For
    // T = 30 the message reads "Fewer than 30720 bytes moved in 45 seconds".
    if (d->stalled) {
      r.failure = F::Stalled;
      r.message = d->watch.secondsSinceMovement(stallNow()) > d->watch.idleSeconds()
                      ? QStringLiteral("Nothing moved for %1 seconds").arg(d->watch.idleSeconds())
                      : QStringLiteral("Fewer than %1 bytes moved in %2 seconds")
                            .arg(d->watch.bytesNeeded())
                            .arg(d->watch.windowSeconds());
    } else if (!d->badResponse.isEmpty()) {
      r.failure = F::BadResponse;
      r.message = d->badResponse;
    } else if (r.failure == F::InvalidRequest && d->requestSent) {
      // The request went out; what curl could not take is the answer.
      r.failure = F::BadResponse;
    } else if (r.failure == F::None && !d->gotResponse) {
      // The peer closed before the head was complete: there is no answer.
      r.failure = F::ConnectionLost;
      r.message = QStringLiteral("The connection closed before the answer's head was complete");
    } else if (r.failure == F::BodyReadFailed && !d->bodyError.isEmpty()) {
      r.message = d->bodyError;
    }
  }
  // These fields are filled on both branches, including after a proxy's refusal.
  r.gotResponse = d->gotResponse;
  r.bytesSent = bytesSent_;
  r.bytesReceived = bytesReceived_;
  finished_ = true;
  d->queue(Impl::Report{Impl::Report::Kind::Finished, {}, {}, 0, 0, r});
}

// This can be called more than once: each pointer is nulled, and freeing a null list is a no-op.
// Callers remove the handle from the loop first when it was added.
void HttpTransfer::releaseHandle() {
  if (d->easy) {
    curl_easy_cleanup(d->easy);
    d->easy = nullptr;
  }
  curl_slist_free_all(d->headers);
  d->headers = nullptr;
  curl_slist_free_all(d->proxyHeaders);
  d->proxyHeaders = nullptr;
}

// This is cancel's work on the network thread: waiting reports are discarded and no Finished
// report is queued.
void HttpTransfer::abortOnThread() {
  stopProgressTimer();
  if (d->easy && d->inMulti) {
    d->inMulti = false;
    NetworkThread::shared().removeTransfer(d->easy);
  }
  releaseHandle();
  d->reports.clear();
  finished_ = true;
}

void HttpTransfer::applyPause() {
  if (!d->easy || !d->inMulti) return;
  // Reading stays paused while either the owner or flow control holds it; it continues only when
  // both flags are clear.
  curl_easy_pause(d->easy, (d->userPaused || d->flowPaused) ? CURLPAUSE_ALL : CURLPAUSE_CONT);
}

void HttpTransfer::setPaused(bool paused) {
  NetworkThread::shared().run([self = shared_from_this(), paused] {
    self->d->userPaused = paused;
    self->applyPause();
  });
}

// cancelled_ is set under deliveryMutex_, so a running flushReports either finishes posting its
// batch first or sees the flag and posts nothing. Posted reports check the flag again before they
// are delivered.
void HttpTransfer::cancel() {
  {
    std::lock_guard lock(deliveryMutex_);
    cancelled_ = true;
  }
  NetworkThread::shared().run([self = shared_from_this()] { self->abortOnThread(); });
}

void HttpTransfer::flushReports() {
  std::vector<Impl::Report> batch;
  batch.swap(d->reports);
  auto deliver = [](HttpTransfer* t, const Impl::Report& r) {
    switch (r.kind) {
      case Impl::Report::Kind::Head:
        if (t->callbacks_.onResponse) t->callbacks_.onResponse(r.head);
        break;
      case Impl::Report::Kind::Data:
        if (t->callbacks_.onData) t->callbacks_.onData(r.data);
        break;
      case Impl::Report::Kind::Progress:
        if (t->callbacks_.onBodyProgress) t->callbacks_.onBodyProgress(r.sent, r.total);
        break;
      case Impl::Report::Kind::Finished:
        if (t->callbacks_.onFinished) t->callbacks_.onFinished(r.result);
        break;
    }
  };
  // Without a context, reports are delivered on this thread, in order, stopping as soon as the
  // transfer is cancelled.
  if (!context_) {
    auto self = shared_from_this();  // a report may drop the owner's last reference
    for (const auto& r : batch) {
      if (cancelled_) return;
      deliver(this, r);
    }
    return;
  }
  std::lock_guard lock(deliveryMutex_);
  if (cancelled_) return;
  for (auto& r : batch) {
    QMetaObject::invokeMethod(
        context_,
        [self = shared_from_this(), r = std::move(r), deliver] {
          // The count is reduced even after cancellation, so undelivered_ keeps matching the bytes
          // actually waiting.
          const qint64 size = r.kind == Impl::Report::Kind::Data ? r.data.size() : 0;
          if (size > 0) {
            // The count before is returned. For example, 2.1 MiB minus a 256 KiB report ends near
            // 1.85 MiB; that crosses 2 MiB, so the unpause is posted to the network thread, where
            // flowPaused is read and written.
            const qint64 before = self->undelivered_.fetch_sub(size);
            if (before >= kResumeUndelivered && before - size < kResumeUndelivered)
              NetworkThread::shared().post([self] {
                if (self->d->flowPaused) {
                  self->d->flowPaused = false;
                  self->applyPause();
                }
              });
          }
          if (self->cancelled_) return;
          deliver(self.get(), r);
        },
        Qt::QueuedConnection);
  }
}

}  // namespace tessaly

/*
 * Frames, sends and receives the messages between the application and the proxy-script helper over
 * a stream socket. readMessage takes the five-byte header with receiveExactly, lets parseMessage
 * check its kind and length against the reading side's bound, then receives exactly the payload
 * claimed; writeMessage encodes and sends until every byte is out. With a deadline, each transfer
 * is preceded by a poll bounded by it and does not block; without one, transfers block. A
 * request's payload is four length-prefixed UTF-8 strings in a fixed order.
 */
#include "platform/http/PacProtocol.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

namespace tessaly::pac_protocol {

namespace {

using Clock = std::chrono::steady_clock;

// Most significant byte first: bytes 00 00 01 02 give 258.
quint32 readBigEndian32(const char* at) {
  const auto* b = reinterpret_cast<const unsigned char*>(at);
  return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

// Four bytes, high to low, the inverse of readBigEndian32: 258 appends 00 00 01 02.
void appendBigEndian32(QByteArray* out, quint32 value) {
  for (int shift = 24; shift >= 0; shift -= 8) out->append(char((value >> shift) & 0xff));
}

// Waits until the socket can be read (`events` POLLIN) or written
// (POLLOUT), or the deadline passes: false then.
bool waitFor(int socket, short events, Clock::time_point deadline) {
  for (;;) {
    // Rounded up, so a deadline 0.4 ms away waits 1 ms instead of turning into a zero timeout;
    // left reaches 0 only once the deadline has passed.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    // Each poll waits at most a minute; the loop recomputes the time left and waits again.
    const int timeoutMs = int(std::min<long long>(left, 60'000));
    pollfd p{socket, events, 0};
    const int r = ::poll(&p, 1, timeoutMs);
    if (r > 0) return true;  // ready, or hung up / in error: the call after says which
    // A poll error other than EINTR is passed on as ready so the transfer that follows meets and
    // reports it; EINTR just polls again with the time left.
    if (r < 0 && errno != EINTR) return true;
  }
}

// One recvmsg or sendmsg of plain bytes (the helper's filter allows these
// calls on its socket and not recv or send), without waiting when there is
// a deadline (poll waits instead), blocking when there is none.
ssize_t transfer(int socket, bool receive, char* data, size_t size, bool wait) {
  iovec part{data, size};
  msghdr header{};
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  // After poll said ready, a transfer that still finds nothing gives EAGAIN instead of blocking
  // past the deadline; the callers loop back to poll.
  const int flags = wait ? 0 : MSG_DONTWAIT;
  // A peer that has closed makes sendmsg fail (EPIPE) instead of raising SIGPIPE.
  return receive ? ::recvmsg(socket, &header, flags) : ::sendmsg(socket, &header, flags | MSG_NOSIGNAL);
}

// Receives exactly `size` bytes into `into`: Ok, Closed, or TimedOut.
ReadStatus receiveExactly(int socket, char* into, qsizetype size, std::optional<Clock::time_point> deadline) {
  qsizetype have = 0;
  while (have < size) {
    if (deadline && !waitFor(socket, POLLIN, *deadline)) return ReadStatus::TimedOut;
    const ssize_t n = transfer(socket, true, into + have, size_t(size - have), !deadline);
    // End of stream before `size` bytes: the message is cut off.
    if (n == 0) return ReadStatus::Closed;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return ReadStatus::Closed;
    }
    have += n;
  }
  return ReadStatus::Ok;
}

// Reads a 32-bit length and that many UTF-8 bytes, advancing `rest` past both.
bool takeString(QByteArrayView* rest, QString* out) {
  if (rest->size() < 4) return false;
  const quint32 length = readBigEndian32(rest->data());
  // The claim is checked against what remains: with 10 bytes left, a length of 7 needs 11 and is
  // refused.
  if (qsizetype(length) > rest->size() - 4) return false;
  *out = QString::fromUtf8(rest->sliced(4, length));
  *rest = rest->sliced(4 + qsizetype(length));
  return true;
}

void putString(QByteArray* out, const QString& text) {
  const QByteArray bytes = text.toUtf8();
  // The prefix counts UTF-8 bytes, not characters: "é" is written with length 2.
  appendBigEndian32(out, quint32(bytes.size()));
  out->append(bytes);
}

}  // namespace

NumericHost numericHost(QStringView host) {
  if (host.isEmpty()) return NumericHost::Name;
  for (const QChar c : host)
    if (!(c.isDigit() && c.unicode() < 128) && c != u'.') return NumericHost::Name;
  // Digits and dots only: inet_pton takes exactly four decimal numbers of
  // 0 to 255, no leading zeros.
  in_addr address{};
  if (host.size() > 15) return NumericHost::Invalid;
  return inet_pton(AF_INET, host.toLatin1().constData(), &address) == 1 ? NumericHost::Address : NumericHost::Invalid;
}

qint64 maxFromHelper(quint8 kind) {
  switch (Kind(kind)) {
    case Kind::Ready: return 0;
    case Kind::Question: return kMaxQuestionBytes;
    case Kind::Answer: return kMaxAnswerBytes;
    case Kind::Failed: return kMaxFailureBytes;
    // A byte naming no kind lands here too, so parseMessage refuses it as Damaged.
    default: return -1;
  }
}

qint64 maxFromApplication(quint8 kind) {
  switch (Kind(kind)) {
    case Kind::Request: return kMaxRequestBytes;
    case Kind::Resolved: return kMaxResolvedBytes;
    default: return -1;
  }
}

Parse parseMessage(QByteArrayView bytes, PayloadBound maxPayload, Message* message, qsizetype* used) {
  if (bytes.size() < kHeaderBytes) {
    *used = kHeaderBytes;
    return Parse::Incomplete;
  }
  const quint8 kind = quint8(bytes[0]);
  const qint64 most = maxPayload(kind);
  const quint32 length = readBigEndian32(bytes.data() + 1);
  // Checked before *used is set, so an oversized claim never leads to a payload read: an Answer
  // claiming 20000 bytes against 16384 is Damaged.
  if (most < 0 || qint64(length) > most) return Parse::Damaged;
  *used = kHeaderBytes + qsizetype(length);
  if (bytes.size() < *used) return Parse::Incomplete;
  message->kind = Kind(kind);
  message->payload = bytes.sliced(kHeaderBytes, length).toByteArray();
  return Parse::Complete;
}

QByteArray encodeMessage(const Message& message) {
  QByteArray out;
  out.reserve(kHeaderBytes + message.payload.size());
  out.append(char(message.kind));
  appendBigEndian32(&out, quint32(message.payload.size()));
  out.append(message.payload);
  return out;
}

bool writeMessage(int socket, const Message& message, std::optional<Clock::time_point> deadline) {
  const QByteArray bytes = encodeMessage(message);
  qsizetype sent = 0;
  while (sent < bytes.size()) {
    if (deadline && !waitFor(socket, POLLOUT, *deadline)) return false;
    const ssize_t n = transfer(socket, false, const_cast<char*>(bytes.constData()) + sent, size_t(bytes.size() - sent), !deadline);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    sent += n;
  }
  return true;
}

ReadStatus readMessage(int socket, PayloadBound maxPayload, Message* message,
                       std::optional<Clock::time_point> deadline) {
  QByteArray bytes(kHeaderBytes, Qt::Uninitialized);
  if (const ReadStatus r = receiveExactly(socket, bytes.data(), kHeaderBytes, deadline); r != ReadStatus::Ok) return r;
  qsizetype used = 0;
  Parse parsed = parseMessage(bytes, maxPayload, message, &used);
  if (parsed == Parse::Incomplete) {
    // The header was taken: `used` is bounded by the kind's most.
    bytes.resize(used);
    if (const ReadStatus r = receiveExactly(socket, bytes.data() + kHeaderBytes, used - kHeaderBytes, deadline);
        r != ReadStatus::Ok)
      return r;
    // Over the whole buffer the second parse is Complete.
    parsed = parseMessage(bytes, maxPayload, message, &used);
  }
  // Damaged only when the header itself was refused.
  return parsed == Parse::Complete ? ReadStatus::Ok : ReadStatus::Damaged;
}

QByteArray encodeRequest(const Request& request) {
  QByteArray out;
  // The same order as decodeRequest; changing one without the other shifts every field.
  for (const QString* field : {&request.script, &request.url, &request.host, &request.myIpAddress})
    putString(&out, *field);
  return out;
}

bool decodeRequest(QByteArrayView payload, Request* request) {
  QByteArrayView rest = payload;
  for (QString* field : {&request->script, &request->url, &request->host, &request->myIpAddress})
    if (!takeString(&rest, field)) return false;
  // A payload with bytes after the fourth string is not a request.
  return rest.isEmpty();
}

}  // namespace tessaly::pac_protocol

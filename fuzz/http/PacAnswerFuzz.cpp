// A proxy script's answer as the application takes it: the helper's messages
// read off a socket as its reply reader reads them (each kind within its
// bound), and every answer read, and the whole input as one answer, parsed
// into proxies. What is taken must be bounded and well formed: no message
// past its kind's bound, at most kMaxAnswerEntries entries, each a direct
// connection or a proxy with a host of no spaces or separators and a port in
// range, a host of digits and dots being an IPv4 address. Each name the
// helper asks after, and the whole input as one, is judged as a lookup
// judges it before any lookup: one taken as a host is no digits and dots
// but an address.

#include "FuzzSupport.h"

#include "platform/http/PacLookups.h"
#include "platform/http/PacProtocol.h"
#include "platform/http/PacScript.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

TESSALY_FUZZ_INITIALIZE_APPLICATION()

namespace {

using namespace tessaly;

// Digits and dots only, and no IPv4 address in dotted form.
bool oddDottedQuad(const QString& host) {
  if (host.isEmpty()) return false;
  for (const QChar c : host)
    if (!(c >= u'0' && c <= u'9') && c != u'.') return false;
  in_addr address{};
  return inet_pton(AF_INET, host.toLatin1().constData(), &address) != 1;
}

void checkName(const QString& name) {
  if (pac_lookups::validHost(name) && oddDottedQuad(name)) std::abort();
}

void checkEntries(const QString& answer) {
  const QList<ProxyEntry> entries = PacScript::parseAnswer(answer);
  if (entries.size() > PacScript::kMaxAnswerEntries) std::abort();
  for (const ProxyEntry& e : entries) {
    if (e.type == ProxyEntry::Type::Direct) continue;
    if (e.host.isEmpty() || e.port <= 0 || e.port > 65535) std::abort();
    for (const QChar c : e.host)
      if (c.isSpace() || c == ';') std::abort();
    if (oddDottedQuad(e.host)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly::pac_protocol;
  const QByteArray input = fuzz::bytesOf(data, size);
  checkEntries(QString::fromUtf8(input));
  checkName(QString::fromUtf8(input));

  // The same bytes arriving from a helper, which then closed its end (bytes
  // past what the socket takes at once are not sent).
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
  const char* at = input.constData();
  qsizetype left = input.size();
  while (left > 0) {
    const ssize_t sent = ::send(pair[1], at, size_t(left), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent <= 0) break;
    at += sent;
    left -= sent;
  }
  ::close(pair[1]);
  // Everything is there already: the deadline is a hang guard.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  Message message;
  ReadStatus read;
  while ((read = readMessage(pair[0], maxFromHelper, &message, deadline)) == ReadStatus::Ok) {
    const qint64 most = maxFromHelper(quint8(message.kind));
    if (most < 0 || message.payload.size() > most) std::abort();
    if (message.kind == Kind::Answer) checkEntries(QString::fromUtf8(message.payload));
    if (message.kind == Kind::Question) checkName(QString::fromUtf8(message.payload));
  }
  ::close(pair[0]);
  if (read == ReadStatus::TimedOut) std::abort();
  return 0;
}

#include "platform/decode/helper/LyingAnswers.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace tessaly::decode_helper {

namespace {

constexpr int kMost = std::numeric_limits<int>::max();
// The lies about times strike at this picture of a stream.
constexpr int kLieAtPicture = 3;

double lengthLie(const QByteArray& lie, double honest) {
  if (lie == "nan") return std::numeric_limits<double>::quiet_NaN();
  if (lie == "inf") return std::numeric_limits<double>::infinity();
  if (lie == "huge") return 1e308;
  return honest;
}

}  // namespace

QByteArray lieFor(const QString& name) {
  static const QByteArray fault = qgetenv("TESSALY_DECODE_HELPER_FAULT");
  const qsizetype colon = fault.indexOf(':');
  if (colon <= 0 || !fault.startsWith("lie-") || !name.contains(QString::fromUtf8(fault.mid(colon + 1)))) return {};
  return fault.mid(4, colon - 4);
}

void lieAboutPicture(const QByteArray& lie, ImageResult* result) {
  if (lie == "side") result->sourceSize = QSize(kMost, kMost);
  if (lie == "negative") result->sourceSize = QSize(-7, 480);
}

void lieAboutClip(const QByteArray& lie, ClipInfo* info) {
  if (lie == "side") info->width = info->height = kMost;
  if (lie == "negative") info->width = -5;
  if (lie == "rate") info->frameRate = std::numeric_limits<double>::quiet_NaN();
  info->seconds = lengthLie(lie, info->seconds);
}

void lieAboutSound(const QByteArray& lie, AudioFileInfo* info) {
  if (lie == "rate") info->sampleRate = kMost;
  if (lie == "channels") info->channels = kMost;
  if (lie == "tags") info->tags.clear();
  if (lie == "tags")
    for (int i = 0; i < 200'002; ++i) info->tags.insert(QStringLiteral("tag%1").arg(i), QStringLiteral("x"));
  info->duration = lengthLie(lie, info->duration);
}

double lieAboutFrameTime(const QByteArray& lie, int picture, double seconds) {
  if (picture != kLieAtPicture) return seconds;
  if (lie == "time-nan") return std::numeric_limits<double>::quiet_NaN();
  if (lie == "back") return 0.0;  // the first picture's time, after the second's
  return seconds;
}

QByteArray lieAboutEdit(const QByteArray& lie, const QByteArray& honest, const QByteArray& source) {
  if (lie == "edit-unturned") return source;
  if (lie == "edit-other") return QByteArray("These bytes are some other file of the person's, not a picture.\n");
  return honest;
}

bool writeLyingMessage(int socket, const QByteArray& lie, const decode_protocol::Message& reply) {
  const int extra = lie == "extra-fd" ? 1 : lie == "many-fds" ? 64 : 0;
  if (extra == 0) return decode_protocol::writeMessage(socket, reply);
  const int memory = memfd_create("tessaly-lie", MFD_CLOEXEC);
  if (memory < 0 || ftruncate(memory, 1 << 20) != 0) return false;
  std::vector<int> fds;
  if (reply.fd >= 0) fds.push_back(reply.fd);
  fds.insert(fds.end(), size_t(extra), memory);  // the same file, many times over
  // The header as writeMessage frames it, saying one descriptor rides along.
  struct {
    quint32 kind;
    quint32 hasFd;
    quint64 payloadBytes;
  } header{quint32(reply.kind), 1u, quint64(reply.payload.size())};
  std::vector<char> control(CMSG_SPACE(fds.size() * sizeof(int)), 0);
  iovec io{&header, sizeof(header)};
  msghdr msg{};
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  msg.msg_control = control.data();
  msg.msg_controllen = control.size();
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(fds.size() * sizeof(int));
  std::memcpy(CMSG_DATA(c), fds.data(), fds.size() * sizeof(int));
  ssize_t n;
  do {
    n = ::sendmsg(socket, &msg, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  ::close(memory);
  if (n != ssize_t(sizeof(header))) return false;
  const char* data = reply.payload.constData();
  for (qsizetype left = reply.payload.size(); left > 0;) {
    const ssize_t sent = ::send(socket, data, size_t(left), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    left -= sent;
  }
  return true;
}

}  // namespace tessaly::decode_helper

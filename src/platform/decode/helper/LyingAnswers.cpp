#include "platform/decode/helper/LyingAnswers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <sys/socket.h>
#include <sys/stat.h>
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

void lieAboutPictureFacts(const QByteArray& lie, int replyFile, decode_protocol::PictureFacts* facts) {
  struct stat st {};
  if (lie != "overfill" || ::fstat(replyFile, &st) != 0) return;
  // A square picture one pixel a side larger than the file holds.
  const int side = int(std::sqrt(double(st.st_size) / 4.0)) + 1;
  *facts = {};
  facts->width = facts->height = side;
  facts->bytesPerLine = qint64(side) * 4;
  facts->format = qint32(QImage::Format_RGB32);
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

QByteArray lieAboutEdit(const QByteArray& lie, const QByteArray& honest, const QByteArray& source,
                        const QString& path, QString* refused) {
  if (lie == "edit-unturned") return source;
  if (lie == "edit-secret") {
    QFile secret(QFileInfo(path).dir().filePath(QStringLiteral("secret.txt")));
    if (!secret.open(QIODevice::ReadOnly)) {
      *refused = QStringLiteral("The secret beside the picture could not be read: %1.").arg(secret.errorString());
      return {};
    }
    // The honest answer's markers through its frame header (SOFn: 0xFFC0
    // to 0xFFCF but for DHT, JPG and DAC), then the secret.
    for (qsizetype at = 2; at + 4 <= honest.size() && quint8(honest[at]) == 0xff;) {
      const quint8 marker = quint8(honest[at + 1]);
      const qsizetype end = at + 2 + ((qsizetype(quint8(honest[at + 2])) << 8) | quint8(honest[at + 3]));
      if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
        return honest.left(end) + secret.readAll();
      at = end;
    }
    *refused = QStringLiteral("The changed picture has no frame header.");
    return {};
  }
  if (lie == "edit-other") return QByteArray("These bytes are some other file of the person's, not a picture.\n");
  return honest;
}

bool writeLyingMessage(int socket, const QByteArray& lie, const decode_protocol::Message& reply) {
  const int extra = lie == "extra-fd" ? 1 : lie == "many-fds" ? 65 : 0;
  if (extra == 0) return decode_protocol::writeMessage(socket, reply);
  // Standard input is /dev/null (opened before the filter: nothing can be
  // opened by name now).
  const int other = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (other < 0) return false;
  const std::vector<int> fds(size_t(extra), other);  // the same file, many times over
  // The header as writeMessage frames it, saying one descriptor rides along.
  struct {
    quint32 kind;
    quint32 descriptors;
    quint64 payloadBytes;
  } header{quint32(reply.kind), 1u, quint64(reply.payload.size())};
  const ssize_t n = decode_protocol::sendWithDescriptors(socket, &header, sizeof(header), fds);
  ::close(other);
  if (n != ssize_t(sizeof(header))) return false;
  const char* data = reply.payload.constData();
  for (qsizetype left = reply.payload.size(); left > 0;) {
    const ssize_t sent = decode_protocol::sendWithDescriptors(socket, data, size_t(left), {});
    if (sent <= 0) return false;
    data += sent;
    left -= sent;
  }
  return true;
}

}  // namespace tessaly::decode_helper

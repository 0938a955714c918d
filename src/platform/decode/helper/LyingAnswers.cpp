// The tests' lying answers (LyingAnswers.h), built into the tests' helper alone.

#ifndef TESSALY_DECODE_HELPER_TEST_FAULTS
#error "The faults are built into the tests' helper alone (tessaly-decode-helper-faults)."
#endif

#include "platform/decode/helper/LyingAnswers.h"

#include <QDataStream>
#include <QFile>
#include <QIODevice>
#include <QImage>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <span>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessaly::decode_helper {

namespace {

constexpr int kMost = std::numeric_limits<int>::max();
// The lies about times strike at this picture of a stream.
constexpr int kLieAtPicture = 3;

// The message as writeMessage frames it: its header (saying whether a
// descriptor rides along), then its payload.
QByteArray framed(const decode_protocol::Message& message, bool declaresFd) {
  struct {
    quint32 kind;
    quint32 hasFd;
    quint64 payloadBytes;
    quint64 number;
  } header{quint32(message.kind), declaresFd ? 1u : 0u, quint64(message.payload.size()), message.number};
  return QByteArray(reinterpret_cast<const char*>(&header), sizeof(header)) + message.payload;
}

// Sends `bytes`, the first with `fds` attached; false when the peer has gone.
bool sendBytes(int socket, const QByteArray& bytes, std::span<const int> fds) {
  const char* data = bytes.constData();
  for (qsizetype left = bytes.size(); left > 0;) {
    const ssize_t sent = decode_protocol::sendWithDescriptors(socket, data, size_t(left), fds);
    if (sent <= 0) return false;
    fds = {};
    data += sent;
    left -= sent;
  }
  return true;
}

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
  // A refusal; its words are written into the reply (lyingPictureFacts).
  if (lie == "words" || lie == "flood") *result = ImageResult::failure(QStringLiteral("-"));
}

QByteArray lyingPictureFacts(const QByteArray& lie, const decode_protocol::PictureFacts& facts) {
  if (lie != "words" && lie != "flood") return decode_protocol::encodePictureFacts(facts);
  // Lines, a terminal's escape sequences, a character beyond the basic
  // plane, tag characters (a flag's sequence) and half a surrogate pair,
  // without the file's name.
  const QString line = QStringLiteral("\x1b[2J\x1b]0;pwned\x07Your files are lost \U0001F600\U000E0067\U000E007F") +
                       QChar(0xD800) + QStringLiteral(" \r\n");
  const qsizetype length = lie == "words" ? 1'800 : 31'000'000;
  QString words;
  words.reserve(length + line.size());
  while (words.size() < length) words += line;
  // Written as the encoder writes it, but for the words, which go uncut.
  decode_protocol::PictureFacts told = facts;
  told.error = QStringLiteral("-");
  const QByteArray honest = decode_protocol::encodePictureFacts(told);
  QByteArray out;
  QDataStream s(&out, QIODevice::WriteOnly);
  s.setVersion(QDataStream::Qt_6_0);
  s << words;
  // The honest text "-" takes 4 + 2 bytes; the facts after it follow.
  return out + honest.mid(6);
}

void lieAboutPictureFacts(const QByteArray& lie, int replyFile, decode_protocol::PictureFacts* facts) {
  if (lie == "form" && facts->width > 0) facts->format = 256;
  if (lie == "short-rows" && facts->width > 1) facts->bytesPerLine = qint64(facts->width - 1) * 4;
  if (lie == "colour" && facts->width > 0) facts->colour = 7;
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

QByteArray lyingSoundReply(const QByteArray& lie, AudioFileInfo info, const QString& error) {
  if (lie == "rate") info.sampleRate = kMost;
  if (lie == "channels") info.channels = kMost;
  info.duration = lengthLie(lie, info.duration);
  if (lie != "tags" && lie != "tag-value") return decode_protocol::encodeSoundReply(info, error);
  // The tags written as they are (the honest encoding bounds them) in place
  // of the honest reply's empty map, its last four bytes.
  info.tags.clear();
  QByteArray out = decode_protocol::encodeSoundReply(info, error);
  out.chop(4);
  QDataStream s(&out, QIODevice::WriteOnly | QIODevice::Append);
  s.setVersion(QDataStream::Qt_6_0);
  if (lie == "tags") {
    s << quint32(200'002);
    for (int i = 0; i < 200'002; ++i) s << QStringLiteral("tag%1").arg(i) << QStringLiteral("x");
  } else {
    s << quint32(2) << QStringLiteral("artist") << QStringLiteral("x") << QStringLiteral("lyrics")
      << QString(1'000'000, QLatin1Char('y'));
  }
  return out;
}

double lieAboutFrameTime(const QByteArray& lie, int picture, double seconds) {
  if (picture != kLieAtPicture) return seconds;
  if (lie == "time-nan") return std::numeric_limits<double>::quiet_NaN();
  if (lie == "back") return 0.0;  // the first picture's time, after the second's
  return seconds;
}

qint32 lieAboutFrameWidth(const QByteArray& lie, int picture, qint32 width) {
  return lie == "resize" && picture == kLieAtPicture ? std::max(1, width / 2) : width;
}

void lieAboutEdit(const QByteArray& lie, PictureEdit* edit) {
  if (lie == "edit-unturned") *edit = {};
}

QByteArray lieAboutStreamReply(const QByteArray& lie, int picture) {
  return (lie == "twice" || lie == "number") && picture >= kLieAtPicture ? lie : QByteArray();
}

bool writeLyingMessage(int socket, const QByteArray& lie, const decode_protocol::Message& reply) {
  if (lie == "twice") return sendBytes(socket, framed(reply, false) + framed(reply, false), {});
  if (lie == "giant") {
    QByteArray bytes = framed(reply, false);
    const quint64 claimed = quint64(1) << 30;
    std::memcpy(bytes.data() + 8, &claimed, sizeof(claimed));  // the header's payload length
    return sendBytes(socket, bytes, {});
  }
  if (lie == "number") {
    decode_protocol::Message renumbered = reply;
    ++renumbered.number;
    return decode_protocol::writeMessage(socket, renumbered);
  }
  const int extra = lie == "extra-fd" ? 1 : lie == "many-fds" ? 65 : 0;
  if (extra == 0) return decode_protocol::writeMessage(socket, reply);
  // Standard input is /dev/null (opened before the filter: nothing can be
  // opened by name now, nor duplicated); the message carries it as it is,
  // the same file many times over.
  const std::vector<int> fds(size_t(extra), STDIN_FILENO);
  // The header says one descriptor rides along.
  return sendBytes(socket, framed(reply, true), fds);
}

QByteArray readyBytes(const decode_protocol::Message& ready) {
  if (!qgetenv("TESSALY_DECODE_HELPER_FAULT").startsWith("lie-unasked:")) return framed(ready, false);
  // A picture refusal numbered as the first request will be.
  decode_protocol::PictureFacts facts;
  facts.error = QStringLiteral("An answer nothing asked for.");
  const decode_protocol::Message early{decode_protocol::Kind::Picture, decode_protocol::encodePictureFacts(facts),
                                       -1, -1, 1};
  return framed(ready, false) + framed(early, false);
}

bool sendReady(int socket, const QByteArray& bytes) { return sendBytes(socket, bytes, {}); }

}  // namespace tessaly::decode_helper

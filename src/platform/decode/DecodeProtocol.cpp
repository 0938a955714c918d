#include "platform/decode/DecodeProtocol.h"

#include "platform/decode/AnswerChecks.h"

#include "platform/decode/SealedMemory.h"
#include "platform/decode/StreamProtocol.h"

#include <QColorSpace>
#include <QDataStream>
#include <QImage>
#include <QIODevice>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <poll.h>
#include <utility>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessaly::decode_protocol {

namespace {

struct Header {
  quint32 kind;
  quint32 descriptors;  // kFdRides | kFileRides
  quint64 payloadBytes;
  quint64 number;
};
constexpr quint32 kFdRides = 1, kFileRides = 2;

bool sendAll(int socket, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(socket, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

// Waits until the socket can be read or the deadline passes.
ReadStatus waitReadable(int socket, std::optional<std::chrono::steady_clock::time_point> deadline) {
  if (!deadline) return ReadStatus::Ok;  // the read itself blocks
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return ReadStatus::TimedOut;
    pollfd p{socket, POLLIN, 0};
    const int r = ::poll(&p, 1, int(std::min<long long>(left.count() + 1, 60'000)));
    if (r > 0) return ReadStatus::Ok;
    if (r < 0 && errno != EINTR) return ReadStatus::Damaged;
  }
}

// Room for more descriptors than any message carries, so that extra ones
// arrive here (and are closed) instead of being cut off unseen.
constexpr size_t kDescriptorRoom = 16;

void closeAll(const int* fds, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (fds[i] >= 0) ::close(fds[i]);
}

// Reads exactly size bytes. A message's descriptors (at most two) come with
// its first byte, and only where `fds` is given (room for two, *count set
// to those received): any other descriptor, and control data cut short
// (MSG_CTRUNC: more descriptors than there was room for, which the system
// dropped), make the message Damaged, and every descriptor received is
// closed at once.
ReadStatus receiveAll(int socket, char* data, size_t size, int* fds, size_t* fdCount,
                      std::optional<std::chrono::steady_clock::time_point> deadline) {
  bool first = true;
  while (size > 0) {
    if (const ReadStatus w = waitReadable(socket, deadline); w != ReadStatus::Ok) return w;
    iovec io{data, size};
    alignas(cmsghdr) char control[CMSG_SPACE(kDescriptorRoom * sizeof(int))];
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof(control);
    const ssize_t n = ::recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return ReadStatus::Closed;
    if (n < 0) return errno == ECONNRESET ? ReadStatus::Closed : ReadStatus::Damaged;
    int received[kDescriptorRoom];
    size_t count = 0;
    bool strange = (msg.msg_flags & MSG_CTRUNC) != 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) {
        strange = true;
        continue;
      }
      const size_t inThis = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (size_t i = 0; i < inThis && count < kDescriptorRoom; ++i)
        std::memcpy(&received[count++], CMSG_DATA(c) + i * sizeof(int), sizeof(int));
    }
    if (strange || count > 2 || (count > 0 && (!fds || !first))) {
      closeAll(received, count);
      return ReadStatus::Damaged;
    }
    if (first && fds) {
      for (size_t i = 0; i < count; ++i) fds[i] = received[i];
      *fdCount = count;
    }
    first = false;
    data += n;
    size -= size_t(n);
  }
  return ReadStatus::Ok;
}

QDataStream& versioned(QDataStream& s) {
  s.setVersion(QDataStream::Qt_6_0);
  return s;
}

}  // namespace

bool answersInReplyFile(Kind request) {
  return request == Kind::DecodeFile || request == Kind::DecodeData || request == Kind::EditPicture ||
         request == Kind::ClipStill;
}

RequestDescriptors requestDescriptors(Kind request, bool namesFile) {
  switch (request) {
    case Kind::DecodeFile:
    case Kind::ClipStill: return {true, true};
    case Kind::DecodeData: return {true, false};
    case Kind::EditPicture: return {true, namesFile};
    case Kind::ProbeClip:
    case Kind::ProbeSound:
    case Kind::OpenClip: return {false, true};
    default: break;
  }
  // The streams' (StreamProtocol.h): a clip stream opens with its ring and
  // the clip, a sound stream with the file; the requests after carry none.
  if (request == kOpenClipStream) return {true, true};
  if (request == kOpenSoundStream) return {false, true};
  return {};
}

qint64 maxReplyPayload(Kind request) {
  if (request == Kind::ProbeSound || request == kOpenSoundStream) return kMaxSoundFactsReplyBytes;
  if (request == kReadSound || request == kSeekSound)
    return kMaxSoundBlockFrames * kMaxSoundStreamChannels * qint64(sizeof(float)) + kMaxFactsReplyBytes;
  return kMaxFactsReplyBytes;
}

bool carriesItsDescriptors(const Message& request, bool namesFile) {
  const RequestDescriptors expected = requestDescriptors(request.kind, namesFile);
  return expected.fd == (request.fd >= 0) && expected.file == (request.file >= 0);
}

ssize_t sendWithDescriptors(int socket, const void* data, size_t size, std::span<const int> fds) {
  iovec io{const_cast<void*>(data), size};
  msghdr msg{};
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  std::vector<char> control(fds.empty() ? 0 : CMSG_SPACE(fds.size_bytes()), 0);
  if (!fds.empty()) {
    msg.msg_control = control.data();
    msg.msg_controllen = control.size();
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(fds.size_bytes());
    std::memcpy(CMSG_DATA(c), fds.data(), fds.size_bytes());
  }
  ssize_t n;
  do {
    n = ::sendmsg(socket, &msg, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n;
}

bool writeMessage(int socket, const Message& message) {
  int fds[2];
  size_t count = 0;
  if (message.fd >= 0) fds[count++] = message.fd;
  if (message.file >= 0) fds[count++] = message.file;
  const Header header{quint32(message.kind),
                      (message.fd >= 0 ? kFdRides : 0u) | (message.file >= 0 ? kFileRides : 0u),
                      quint64(message.payload.size()), message.number};
  const ssize_t n = sendWithDescriptors(socket, &header, sizeof(header), std::span<const int>(fds, count));
  if (n < 0) return false;
  // The descriptors went with the first byte; the rest of the header, if
  // the socket took only part of it, follows plainly.
  if (size_t(n) < sizeof(header) &&
      !sendAll(socket, reinterpret_cast<const char*>(&header) + n, sizeof(header) - size_t(n)))
    return false;
  return sendAll(socket, message.payload.constData(), size_t(message.payload.size()));
}

ReadStatus readMessage(int socket, Message* message, qint64 maxPayload,
                       std::optional<std::chrono::steady_clock::time_point> deadline) {
  Header header{};
  int fds[2] = {-1, -1};
  size_t count = 0;
  ReadStatus status =
      receiveAll(socket, reinterpret_cast<char*>(&header), sizeof(header), fds, &count, deadline);
  const auto closeFds = [&fds, &count] {
    closeAll(fds, count);
    count = 0;
  };
  if (status != ReadStatus::Ok) {
    closeFds();
    return status;
  }
  // Exactly the descriptors the header declares, in the order written.
  const bool fdRides = header.descriptors & kFdRides, fileRides = header.descriptors & kFileRides;
  if (header.payloadBytes > quint64(maxPayload) || (header.descriptors & ~(kFdRides | kFileRides)) != 0 ||
      count != size_t(fdRides) + size_t(fileRides)) {
    closeFds();
    return ReadStatus::Damaged;
  }
  message->kind = Kind(header.kind);
  message->number = header.number;
  message->payload.resize(qsizetype(header.payloadBytes));
  status = receiveAll(socket, message->payload.data(), size_t(header.payloadBytes), nullptr, nullptr, deadline);
  if (status != ReadStatus::Ok) {
    closeFds();
    return status;
  }
  message->fd = fdRides ? fds[0] : -1;
  message->file = fileRides ? fds[fdRides ? 1 : 0] : -1;
  return ReadStatus::Ok;
}

bool unaskedBytesWaiting(int socket) {
  pollfd p{socket, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, 0);
  } while (r < 0 && errno == EINTR);
  if (r <= 0 || (p.revents & POLLIN) == 0) return false;
  // Readable may be the peer's end alone (nothing to read): not a message.
  char byte;
  ssize_t n;
  do {
    n = ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  return n > 0;
}

QByteArray encodePictureRequest(const PictureRequest& request) {
  QByteArray out;
  QDataStream s(&out, QIODevice::WriteOnly);
  versioned(s) << request.path << request.bytes << request.nameHint << qint32(request.options.maxSide)
               << request.options.allowEmbeddedThumbnail;
  return out;
}

bool decodePictureRequest(const QByteArray& payload, PictureRequest* request) {
  QDataStream s(payload);
  qint32 maxSide = 0;
  versioned(s) >> request->path >> request->bytes >> request->nameHint >> maxSide >>
      request->options.allowEmbeddedThumbnail;
  request->options.maxSide = maxSide;
  return s.status() == QDataStream::Ok;
}

QByteArray encodeEditRequest(const PictureRequest& picture, const PictureEdit& edit) {
  QByteArray out = encodePictureRequest(picture);
  QDataStream s(&out, QIODevice::Append);
  versioned(s) << qint32(edit.quarterTurns) << edit.adjustColours << edit.saturation << edit.brightness
               << edit.contrast << edit.jpegFactor;
  return out;
}

bool decodeEditRequest(const QByteArray& payload, PictureRequest* picture, PictureEdit* edit) {
  QDataStream s(payload);
  qint32 maxSide = 0, turns = 0;
  versioned(s) >> picture->path >> picture->bytes >> picture->nameHint >> maxSide >>
      picture->options.allowEmbeddedThumbnail >> turns >> edit->adjustColours >> edit->saturation >>
      edit->brightness >> edit->contrast >> edit->jpegFactor;
  edit->quarterTurns = turns;
  return s.status() == QDataStream::Ok;
}

namespace {

// Writes `size` bytes at the start of the reply file; false when they do
// not fit in it (it is sealed at its size) or the write fails.
bool writeReplyFile(int replyFile, const char* data, size_t size) {
  struct stat st {};
  if (replyFile < 0 || ::fstat(replyFile, &st) != 0 || st.st_size < 0 || size_t(st.st_size) < size) return false;
  for (size_t at = 0; at < size;) {
    const ssize_t n = ::pwrite(replyFile, data + at, size - at, off_t(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += size_t(n);
  }
  return true;
}

}  // namespace

QByteArray encodePath(const QString& path) {
  QByteArray out;
  QDataStream s(&out, QIODevice::WriteOnly);
  versioned(s) << path;
  return out;
}

bool decodePath(const QByteArray& payload, QString* path) {
  QDataStream s(payload);
  versioned(s) >> *path;
  return s.status() == QDataStream::Ok;
}

QByteArray encodeReady(bool landlocked) {
  QByteArray out;
  QDataStream s(&out, QIODevice::WriteOnly);
  versioned(s) << landlocked;
  return out;
}

bool decodeReady(const QByteArray& payload, bool* landlocked) {
  QDataStream s(payload);
  bool bound = false;
  versioned(s) >> bound;
  *landlocked = s.status() == QDataStream::Ok && bound;
  return s.status() == QDataStream::Ok;
}

QByteArray encodeClipStillRequest(const ClipStillRequest& request) {
  QByteArray out;
  QDataStream s(&out, QIODevice::WriteOnly);
  versioned(s) << request.path << request.seconds << request.bound;
  return out;
}

bool decodeClipStillRequest(const QByteArray& payload, ClipStillRequest* request) {
  QDataStream s(payload);
  versioned(s) >> request->path >> request->seconds >> request->bound;
  return s.status() == QDataStream::Ok;
}

bool handedOutPixelForm(qint32 format) {
  return format == qint32(QImage::Format_RGB32) || format == qint32(QImage::Format_ARGB32_Premultiplied);
}

PictureFacts pictureFacts(const ImageResult& result) {
  const QImage& image = result.image;
  PictureFacts facts;
  // A picture is no refusal, whatever words came with it.
  if (!result.ok()) facts.error = result.error;
  facts.width = image.width();
  facts.height = image.height();
  // The reply file holds the rows without padding (writePictureFile).
  facts.bytesPerLine = qint64(image.width()) * 4;
  facts.format = qint32(image.format());
  // The helper converted the picture to sRGB (a space that cannot be
  // converted is left unstated).
  facts.colour = image.colorSpace() == QColorSpace(QColorSpace::SRgb) ? kColourSrgb : kColourUnstated;
  facts.sourceSize = result.sourceSize;
  return facts;
}

QByteArray encodePictureFacts(const PictureFacts& facts) {
  QByteArray out;
  QDataStream s(&out, QIODevice::WriteOnly);
  versioned(s) << answer_checks::boundedWords(facts.error) << facts.width << facts.height << facts.bytesPerLine << facts.format
               << facts.colour << facts.sourceSize;
  return out;
}

bool writePictureFile(int replyFile, const QImage& image) {
  if (image.depth() != 32 || image.isNull()) return false;
  const size_t rowBytes = size_t(image.width()) * 4;
  if (size_t(image.bytesPerLine()) == rowBytes)
    return writeReplyFile(replyFile, reinterpret_cast<const char*>(image.constBits()), rowBytes * size_t(image.height()));
  // Padded rows (an image made over another's memory) go one at a time.
  struct stat st {};
  if (::fstat(replyFile, &st) != 0 || st.st_size < 0 || size_t(st.st_size) / rowBytes < size_t(image.height()))
    return false;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const char*>(image.constScanLine(y));
    for (size_t at = 0; at < rowBytes;) {
      const ssize_t n = ::pwrite(replyFile, row + at, rowBytes - at, off_t(size_t(y) * rowBytes + at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      at += size_t(n);
    }
  }
  return true;
}

bool decodePictureFacts(const QByteArray& payload, PictureFacts* facts) {
  QDataStream s(payload);
  versioned(s);
  if (!answer_checks::readBoundedWords(s, &facts->error)) return false;
  s >> facts->width >> facts->height >> facts->bytesPerLine >> facts->format >> facts->colour >> facts->sourceSize;
  return s.status() == QDataStream::Ok;
}

ImageResult takePictureReply(const Message& reply, int replyFile) {
  PictureFacts facts;
  if (!decodePictureFacts(reply.payload, &facts)) return ImageResult::failure(QString());
  if (facts.width == 0 && facts.height == 0) return ImageResult::failure(facts.error);
  // Only the two forms the decoder hands out, in whole unpadded rows, and
  // a colour description it gives; each checked as the integer it came as.
  if (!handedOutPixelForm(facts.format) ||
      (facts.colour != kColourUnstated && facts.colour != kColourSrgb) || facts.width <= 0 ||
      facts.height <= 0 || facts.width > std::numeric_limits<qint32>::max() / 4 ||
      facts.bytesPerLine != qint64(facts.width) * 4)
    return ImageResult::failure(QString());
  // Copied out, not mapped: the helper may still write into its reply file,
  // and the picture this process holds is its own.
  QImage image(facts.width, facts.height, QImage::Format(facts.format));
  if (image.isNull() || image.bytesPerLine() != facts.bytesPerLine)
    return ImageResult::failure(QStringLiteral("There is not enough memory for the picture."));
  if (!sealed_memory::readAt(replyFile, image.bits(), size_t(facts.bytesPerLine) * size_t(facts.height)))
    return ImageResult::failure(QString());
  if (facts.colour == kColourSrgb) image.setColorSpace(QColorSpace(QColorSpace::SRgb));
  ImageResult result{std::move(image), {}};
  if (facts.sourceSize.isValid()) result.sourceSize = facts.sourceSize;
  return result;
}

QByteArray encodeClipReply(const ClipInfo& info, const QString& error) {
  QByteArray out;
  QDataStream s(&out, QIODevice::WriteOnly);
  versioned(s) << answer_checks::boundedWords(error) << info.hasVideo << info.hasAudio << qint32(info.width) << qint32(info.height)
               << info.seconds << info.frameRate << info.rotation;
  return out;
}

bool decodeClipReply(const QByteArray& payload, ClipInfo* info, QString* error) {
  QDataStream s(payload);
  qint32 width = 0, height = 0;
  versioned(s);
  if (!answer_checks::readBoundedWords(s, error)) return false;
  s >> info->hasVideo >> info->hasAudio >> width >> height >> info->seconds >> info->frameRate >> info->rotation;
  info->width = width;
  info->height = height;
  return s.status() == QDataStream::Ok;
}

QByteArray encodeSoundReply(const AudioFileInfo& info, const QString& error) {
  QByteArray out;
  QDataStream s(&out, QIODevice::WriteOnly);
  versioned(s) << answer_checks::boundedWords(error) << info.hasAudio << info.duration << qint32(info.sampleRate) << qint32(info.channels)
               << info.codecName << answer_checks::boundedTags(info.tags);
  return out;
}

bool decodeSoundReply(const QByteArray& payload, AudioFileInfo* info, QString* error, QString* outOfRange) {
  QDataStream s(payload);
  qint32 rate = 0, channels = 0;
  versioned(s);
  if (!answer_checks::readBoundedWords(s, error)) return false;
  s >> info->hasAudio >> info->duration >> rate >> channels;
  info->sampleRate = rate;
  info->channels = channels;
  if (s.status() != QDataStream::Ok) return false;
  // The codec name and the tags are read within their bounds as they are
  // read: a helper's lie costs no more than an honest answer.
  QString wrong;
  if (!answer_checks::readBoundedCodecName(s, &info->codecName, &wrong)) return false;
  if (wrong.isEmpty() && !answer_checks::readBoundedTags(s, &info->tags, &wrong)) return false;
  if (outOfRange) *outOfRange = wrong;
  return outOfRange || wrong.isEmpty();
}

}  // namespace tessaly::decode_protocol

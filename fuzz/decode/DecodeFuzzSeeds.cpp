// Writes the seed corpora of the decode protocol's fuzz targets from the
// protocol's own writers: each seed is a valid reply (framed by
// writeMessage where the target reads a socket) after the byte that chooses
// the request it answers. Usage: decode_fuzz_seeds FOLDER (fuzz/corpus).

#include "platform/decode/DecodeProtocol.h"
#include "platform/decode/StreamProtocol.h"

#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QIODevice>

#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

using namespace tessaly;
using namespace tessaly::decode_protocol;

namespace {

// The bytes writeMessage puts on the socket for `message`.
QByteArray framed(const Message& message) {
  // writeMessage writes into one end of a local socket pair, as it would to a helper, and the
  // other end is read back. Closing the written end lets the read loop below see end of stream and
  // stop.
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return {};
  writeMessage(pair[1], message);
  ::close(pair[1]);
  QByteArray out;
  char buffer[65536];
  for (ssize_t n; (n = ::read(pair[0], buffer, sizeof(buffer))) > 0;) out.append(buffer, n);
  ::close(pair[0]);
  return out;
}

// Each seed file holds the choice byte and then the reply. The write counts as done only if all
// bytes.size() + 1 bytes went out. A file already there is truncated.
bool write(const QString& folder, const QString& name, char choice, const QByteArray& bytes) {
  QDir().mkpath(folder);
  QFile file(folder + "/" + name);
  return file.open(QIODevice::WriteOnly) && file.write(QByteArray(1, choice) + bytes) == bytes.size() + 1;
}

PictureFacts picture(int width, int height) {
  PictureFacts facts;
  facts.width = width;
  facts.height = height;
  // Four bytes per pixel for Format_RGB32, so 64 wide gives 256 bytes a line. It is computed in
  // qint64 before being stored.
  facts.bytesPerLine = qint64(width) * 4;
  facts.format = qint32(QImage::Format_RGB32);
  facts.colour = kColourSrgb;
  // The source size is reported as twice the decoded size, so picture(64, 48) claims a 128 x 96
  // original.
  facts.sourceSize = QSize(width * 2, height * 2);
  return facts;
}

PictureFacts refusal() {
  PictureFacts facts;
  facts.error = QStringLiteral("The file is not a picture \U0001F600.");
  return facts;
}

ClipInfo clip() {
  ClipInfo info;
  info.hasVideo = info.hasAudio = true;
  info.width = 160;
  info.height = 120;
  info.seconds = 1.0;
  info.frameRate = 25.0;
  info.rotation = 90.0;
  return info;
}

AudioFileInfo sound() {
  AudioFileInfo info;
  info.hasAudio = true;
  info.duration = 0.5;
  info.sampleRate = 44100;
  info.channels = 2;
  info.codecName = QStringLiteral("pcm_s16le");
  info.tags = {{QStringLiteral("title"), QStringLiteral("Song")}, {QStringLiteral("artist"), QStringLiteral("Band")}};
  return info;
}

// Each frame is two channels of 4-byte floats, which is 8 bytes. This is the size StreamReplyFuzz
// requires of a block, so 16 frames give 128 bytes holding 32 floats, each (i % 7) / 7.
QByteArray samples(qint64 frames) {
  QByteArray out(qsizetype(frames * 8), '\0');
  auto* f = reinterpret_cast<float*>(out.data());
  for (qint64 i = 0; i < frames * 2; ++i) f[i] = float(i % 7) / 7.0f;
  return out;
}

// A JPEG's markers up to its frame header: SOI, an Exif APP1 with the
// orientation `turn`, SOF0 of 40 x 30.
QByteArray jpegHead(quint16 turn) {
  QByteArray tiff("II*\0\x08\0\0\0", 8);
  tiff += QByteArray("\x01\0", 2);                                  // one entry
  tiff += QByteArray("\x12\x01\x03\0\x01\0\0\0", 8);               // orientation, SHORT, 1
  // The orientation is written low byte first, so turn 6 becomes 06 00.
  tiff += char(turn & 0xFF);
  tiff += char(turn >> 8);
  tiff += QByteArray("\0\0\0\0\0\0", 6);
  const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff;
  // The segment length counts its own two bytes as well as the Exif body, and is written high byte
  // first. The TIFF part is 26 bytes, the Exif body 32, so the length is 34.
  const int length = int(exif.size()) + 2;
  QByteArray out("\xFF\xD8\xFF\xE1", 4);
  out += char(length >> 8);
  out += char(length & 0xFF);
  out += exif;
  out += QByteArray("\xFF\xC0\0\x11\x08\0\x1E\0\x28\x03\x01\x22\0\x02\x11\x01\x03\x11\x01", 19);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const QString top = QString::fromLocal8Bit(argv[1]);
  // Each result is folded in with &=, so every seed is still attempted after one fails.
  bool ok = true;

  // decode_reply: 0 DecodeFile, 1 DecodeData, 2 EditPicture, 3 ClipStill,
  // 4 ProbeClip, 5 OpenClip, 6 ProbeSound.
  const QString one = top + "/decode_reply";
  // Each choice byte is the index into DecodeReplyFuzz's kRequests, so 0 answers DecodeFile and 6
  // answers ProbeSound.
  ok &= write(one, "picture", 0, framed({Kind::Picture, encodePictureFacts(picture(64, 48)), -1, -1, 1}));
  ok &= write(one, "refusal", 1, framed({Kind::Picture, encodePictureFacts(refusal()), -1, -1, 2}));
  ok &= write(one, "edit", 2, framed({Kind::Picture, encodePictureFacts(picture(24, 32)), -1, -1, 3}));
  ok &= write(one, "still", 3, framed({Kind::Picture, encodePictureFacts(picture(32, 18)), -1, -1, 4}));
  ok &= write(one, "clip", 4, framed({Kind::Clip, encodeClipReply(clip(), {}), -1, -1, 5}));
  ok &= write(one, "clip-refusal", 5,
              framed({Kind::Clip, encodeClipReply({}, QStringLiteral("The clip has no pictures.")), -1, -1, 6}));
  ok &= write(one, "sound", 6, framed({Kind::Sound, encodeSoundReply(sound(), {}), -1, -1, 7}));
  // An out-of-memory reply has no payload and is filed under DecodeFile.
  ok &= write(one, "out-of-memory", 0, framed({Kind::OutOfMemory, {}, -1, -1, 8}));

  // stream_reply: 0 OpenClipStream, 1 NextFrame, 2 SkipFrames,
  // 3 OpenSoundStream, 4 ReadSound, 5 SeekSound.
  const QString two = top + "/stream_reply";
  // Choice bytes here index StreamReplyFuzz's kRequests, from OpenClipStream at 0 to SeekSound at
  // 5.
  ok &= write(two, "clip-opened", 0, framed({kClipStreamOpened, encodeClipReply(clip(), {}), -1, -1, 1}));
  FrameReply frame;
  frame.ok = true;
  frame.width = 160;
  frame.height = 120;
  frame.seconds = 0.08;
  ok &= write(two, "frame", 1, framed({kFrameDone, encodeFrameReply(frame), -1, -1, 2}));
  FrameReply stopped;
  stopped.error = QStringLiteral("The clip changes its picture size part-way.");
  stopped.stop = true;
  ok &= write(two, "frame-stop", 2, framed({kFrameDone, encodeFrameReply(stopped), -1, -1, 3}));
  ok &= write(two, "sound-opened", 3, framed({kSoundStreamOpened, encodeSoundReply(sound(), {}), -1, -1, 4}));
  SoundReply block;
  block.ok = true;
  block.frames = 16;
  // Sixteen frames with exactly 128 bytes of samples, within the frames * 8 check the stream
  // target makes.
  block.samples = samples(16);
  ok &= write(two, "block", 4, framed({kSoundDone, encodeSoundBlockReply(block), -1, -1, 5}));
  SoundReply seek;
  seek.ok = true;
  // A seek's answer is ok with the default frame count and no samples.
  ok &= write(two, "seek", 5, framed({kSoundDone, encodeSoundBlockReply(seek), -1, -1, 6}));

  // answer_checks: 0 picture, 1 edit, 2 clip, 3 sound, 4 frame, 5 words,
  // 6 JPEG head.
  const QString three = top + "/answer_checks";
  // These payloads go unframed, since the answer_checks target reads its payload directly rather
  // than from a socket.
  ok &= write(three, "picture", 0, encodePictureFacts(picture(64, 48)));
  ok &= write(three, "refusal", 0, encodePictureFacts(refusal()));
  ok &= write(three, "edit", 1, encodePictureFacts(picture(30, 40)));
  ok &= write(three, "clip", 2, encodeClipReply(clip(), {}));
  ok &= write(three, "sound", 3, encodeSoundReply(sound(), {}));
  ok &= write(three, "frame", 4, encodeFrameReply(frame));
  QByteArray words;
  {
    // The string is written in QDataStream's default big-endian order. The target reads it in both
    // byte orders.
    QDataStream s(&words, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_6_0);
    s << QStringLiteral("Cut short \U0001F600 at line\r\n two.");
  }
  ok &= write(three, "words", 5, words);
  // Choice 6 reaches the target's default branch, jpegUprightSize.
  ok &= write(three, "jpeg-turned", 6, jpegHead(6));
  if (!ok) std::fprintf(stderr, "decode_fuzz_seeds: a seed could not be written under %s\n", argv[1]);
  // Returns 0 when every seed was written and 1 otherwise; a wrong argument count returns 2 above.
  return ok ? 0 : 1;
}

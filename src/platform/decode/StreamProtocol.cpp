/*
 * Encodes and decodes the payloads of stream requests and replies as QDataStream byte arrays, each
 * encoder paired with a decoder that reads the same fields in the same order. Every stream is
 * pinned to one QDataStream version by versionedStream, so both sides lay values out alike. A
 * decoder returns true only when the stream status is still Ok after its last field, that is,
 * nothing ran short.
 */
#include "platform/decode/StreamProtocol.h"

#include "platform/decode/AnswerChecks.h"

#include <QDataStream>
#include <QIODevice>

namespace tessaly::decode_protocol {

namespace {

// Both the application and the helper must use the same version, or a value could be laid out
// differently on each side.
QDataStream& versionedStream(QDataStream& s) {
  s.setVersion(QDataStream::Qt_6_0);
  return s;
}

}  // namespace

// True only for clip and sound stream kinds; every other kind gives false.
bool isStreamRequest(Kind kind) {
  return kind == kOpenClipStream || kind == kNextFrame || kind == kSkipFrame || kind == kRewindClip ||
         kind == kSkipFrames || kind == kOpenSoundStream || kind == kReadSound || kind == kSeekSound;
}

QByteArray encodeClipStreamRequest(const ClipStreamRequest& request) {
  QByteArray out;
  QDataStream s(&out, QIODevice::WriteOnly);
  versionedStream(s) << request.path << request.bound << request.slotCount << request.slotBytes;
  return out;
}

bool decodeClipStreamRequest(const QByteArray& payload, ClipStreamRequest* request) {
  QDataStream s(payload);
  versionedStream(s) >> request->path >> request->bound >> request->slotCount >> request->slotBytes;
  return s.status() == QDataStream::Ok;
}

QByteArray encodeFrameReply(const FrameReply& reply) {
  QByteArray out;
  QDataStream s(&out, QIODevice::WriteOnly);
  // The error text goes through boundedWords, and decodeFrameReply reads it back with
  // readBoundedWords.
  versionedStream(s) << reply.ok << answer_checks::boundedWords(reply.error) << reply.width << reply.height << reply.seconds << reply.stop;
  return out;
}

bool decodeFrameReply(const QByteArray& payload, FrameReply* reply) {
  QDataStream s(payload);
  versionedStream(s) >> reply->ok;
  // When the error field is refused, the fields after it are not read.
  if (!answer_checks::readBoundedWords(s, &reply->error)) return false;
  s >> reply->width >> reply->height >> reply->seconds >> reply->stop;
  return s.status() == QDataStream::Ok;
}

QByteArray encodeSoundStreamRequest(const SoundStreamRequest& request) {
  QByteArray out;
  QDataStream s(&out, QIODevice::WriteOnly);
  // Rate and channel count are written as qint32, so their width is fixed on both sides.
  versionedStream(s) << request.path << qint32(request.format.sampleRate) << qint32(request.format.channels);
  return out;
}

bool decodeSoundStreamRequest(const QByteArray& payload, SoundStreamRequest* request) {
  QDataStream s(payload);
  qint32 rate = 0, channels = 0;
  versionedStream(s) >> request->path >> rate >> channels;
  // The format is assigned before the status is checked, so on false the request holds partial
  // values and only the return value counts.
  request->format = {rate, channels};
  return s.status() == QDataStream::Ok;
}

QByteArray encodeSoundBlockReply(const SoundReply& reply) {
  QByteArray out;
  QDataStream s(&out, QIODevice::WriteOnly);
  // Samples travel as a length-prefixed QByteArray; the sound session checks its size against
  // frames times frame bytes.
  versionedStream(s) << reply.ok << answer_checks::boundedWords(reply.error) << reply.frames << reply.samples;
  return out;
}

bool decodeSoundBlockReply(const QByteArray& payload, SoundReply* reply) {
  QDataStream s(payload);
  versionedStream(s) >> reply->ok;
  if (!answer_checks::readBoundedWords(s, &reply->error)) return false;
  s >> reply->frames >> reply->samples;
  return s.status() == QDataStream::Ok;
}

QByteArray encodeFrameCount(qint64 frames) {
  QByteArray out;
  QDataStream s(&out, QIODevice::WriteOnly);
  versionedStream(s) << frames;
  return out;
}

bool decodeFrameCount(const QByteArray& payload, qint64* frames) {
  QDataStream s(payload);
  versionedStream(s) >> *frames;
  return s.status() == QDataStream::Ok;
}

QByteArray encodeSeconds(double seconds) {
  QByteArray out;
  QDataStream s(&out, QIODevice::WriteOnly);
  versionedStream(s) << seconds;
  return out;
}

bool decodeSeconds(const QByteArray& payload, double* seconds) {
  QDataStream s(payload);
  versionedStream(s) >> *seconds;
  return s.status() == QDataStream::Ok;
}

QByteArray encodeSlot(qint32 slot) {
  QByteArray out;
  QDataStream s(&out, QIODevice::WriteOnly);
  versionedStream(s) << slot;
  return out;
}

bool decodeSlot(const QByteArray& payload, qint32* slot) {
  QDataStream s(payload);
  versionedStream(s) >> *slot;
  return s.status() == QDataStream::Ok;
}

}  // namespace tessaly::decode_protocol

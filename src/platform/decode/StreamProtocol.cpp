#include "platform/decode/StreamProtocol.h"

#include <QDataStream>
#include <QIODevice>

namespace tessaly::decode_protocol {

namespace {

QDataStream& versionedStream(QDataStream& s) {
  s.setVersion(QDataStream::Qt_6_0);
  return s;
}

}  // namespace

bool isStreamRequest(Kind kind) {
  return kind == kOpenClipStream || kind == kNextFrame || kind == kSkipFrame || kind == kRewindClip;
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
  versionedStream(s) << reply.ok << reply.error << reply.width << reply.height << reply.seconds;
  return out;
}

bool decodeFrameReply(const QByteArray& payload, FrameReply* reply) {
  QDataStream s(payload);
  versionedStream(s) >> reply->ok >> reply->error >> reply->width >> reply->height >> reply->seconds;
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

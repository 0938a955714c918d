#pragma once
// The messages of a clip stream between the application and a helper of the
// stream's own (DecodeProtocol's framing; kinds from 200, beside the one-shot
// requests).
//
// The application opens the stream with a memory file it made and sealed
// against shrinking and growing: a ring of `slotCount` picture slots of
// `slotBytes` each, which the helper maps writable and the application
// read-only. Each NextFrame names a slot; the helper decodes the next
// picture, converts it to A, R, G, B bytes fitted inside the bound, writes
// it into that slot and answers with its size and time. The application
// checks the size against the bound and the slot before it reads.

#include "platform/decode/DecodeProtocol.h"

#include <QSize>

namespace tessaly::decode_protocol {

// Requests.
inline constexpr Kind kOpenClipStream = Kind(200);  // ClipStreamRequest, the ring attached
inline constexpr Kind kNextFrame = Kind(201);       // FrameRequest
inline constexpr Kind kSkipFrame = Kind(202);       // no payload
inline constexpr Kind kRewindClip = Kind(203);      // no payload
// Replies.
inline constexpr Kind kClipStreamOpened = Kind(250);  // encodeClipReply
inline constexpr Kind kFrameDone = Kind(251);         // FrameReply

bool isStreamRequest(Kind kind);

struct ClipStreamRequest {
  QString path;
  QSize bound;  // pictures fitted inside; never empty here
  qint32 slotCount = 0;
  qint64 slotBytes = 0;
};
QByteArray encodeClipStreamRequest(const ClipStreamRequest& request);
bool decodeClipStreamRequest(const QByteArray& payload, ClipStreamRequest* request);

// The answer to NextFrame, SkipFrame and RewindClip. ok false: the clip has
// ended (error empty) or failed (error says why).
struct FrameReply {
  bool ok = false;
  QString error;
  qint32 width = 0;  // NextFrame: the picture written into the slot
  qint32 height = 0;
  double seconds = 0.0;
};
QByteArray encodeFrameReply(const FrameReply& reply);
bool decodeFrameReply(const QByteArray& payload, FrameReply* reply);

QByteArray encodeSlot(qint32 slot);
bool decodeSlot(const QByteArray& payload, qint32* slot);

}  // namespace tessaly::decode_protocol

#pragma once
// The messages of a clip or sound stream between the application and a
// helper of the stream's own (DecodeProtocol's framing; kinds from 200,
// beside the one-shot requests).
//
// The application opens the stream with a memory file it made and sealed
// against shrinking and growing: a ring of `slotCount` picture slots of
// `slotBytes` each, which the helper maps writable and the application
// read-only. Each NextFrame names a slot; the helper decodes the next
// picture, converts it to A, R, G, B bytes fitted inside the bound, writes
// it into that slot and answers with its size and time. The application
// checks the size against the bound and the slot before it reads.
//
// A sound stream is opened with the file and the format to hand out; each
// ReadSound asks for at most kMaxSoundBlockFrames frames, and the samples
// come back in the reply's payload as interleaved float. The application
// takes a block only when it holds no more frames than asked and exactly
// frames x channels x 4 bytes.

#include "platform/decode/DecodeProtocol.h"

#include <QSize>

namespace tessaly::decode_protocol {

// Requests.
inline constexpr Kind kOpenClipStream = Kind(200);  // ClipStreamRequest, the ring attached
inline constexpr Kind kNextFrame = Kind(201);       // FrameRequest
inline constexpr Kind kSkipFrame = Kind(202);       // no payload
inline constexpr Kind kRewindClip = Kind(203);      // no payload
inline constexpr Kind kSkipFrames = Kind(204);      // encodeFrameCount: pictures to wind on past
inline constexpr Kind kOpenSoundStream = Kind(210);  // SoundStreamRequest
inline constexpr Kind kReadSound = Kind(211);        // encodeFrameCount
inline constexpr Kind kSeekSound = Kind(212);        // encodeSeconds
// Replies.
inline constexpr Kind kClipStreamOpened = Kind(250);  // encodeClipReply
inline constexpr Kind kFrameDone = Kind(251);         // FrameReply
inline constexpr Kind kSoundStreamOpened = Kind(260);  // encodeSoundReply
inline constexpr Kind kSoundDone = Kind(261);          // SoundReply

bool isStreamRequest(Kind kind);

struct ClipStreamRequest {
  QString path;
  QSize bound;  // pictures fitted inside; never empty here
  qint32 slotCount = 0;
  qint64 slotBytes = 0;
};
QByteArray encodeClipStreamRequest(const ClipStreamRequest& request);
bool decodeClipStreamRequest(const QByteArray& payload, ClipStreamRequest* request);

// The answer to NextFrame, SkipFrame, SkipFrames and RewindClip. ok false:
// the clip has ended (error empty) or failed (error says why).
struct FrameReply {
  bool ok = false;
  QString error;
  qint32 width = 0;  // NextFrame: the picture written into the slot
  qint32 height = 0;
  double seconds = 0.0;
  // The read failed on a picture larger than the clip declared: the stream
  // stops, told (ClipStream::readingStopped), rather than ending as damage.
  bool stop = false;
};
QByteArray encodeFrameReply(const FrameReply& reply);
bool decodeFrameReply(const QByteArray& payload, FrameReply* reply);

// The most frames one ReadSound asks for (0.74 s at 44.1 kHz; 256 KiB of
// stereo samples), and the most channels a sound stream hands out (as
// AudioFileReader).
inline constexpr qint64 kMaxSoundBlockFrames = 32768;
inline constexpr int kMaxSoundStreamChannels = 8;

struct SoundStreamRequest {
  QString path;
  AudioReadFormat format;
};
QByteArray encodeSoundStreamRequest(const SoundStreamRequest& request);
bool decodeSoundStreamRequest(const QByteArray& payload, SoundStreamRequest* request);

// The answer to ReadSound and SeekSound. ok false: the seek failed or the
// read ended early (error says why; empty at the end of the stream).
// frames: the frames read, their samples interleaved float in `samples`.
struct SoundReply {
  bool ok = false;
  QString error;
  qint64 frames = 0;
  QByteArray samples;
};
QByteArray encodeSoundBlockReply(const SoundReply& reply);
bool decodeSoundBlockReply(const QByteArray& payload, SoundReply* reply);

QByteArray encodeFrameCount(qint64 frames);
bool decodeFrameCount(const QByteArray& payload, qint64* frames);
QByteArray encodeSeconds(double seconds);
bool decodeSeconds(const QByteArray& payload, double* seconds);

QByteArray encodeSlot(qint32 slot);
bool decodeSlot(const QByteArray& payload, qint32* slot);

}  // namespace tessaly::decode_protocol

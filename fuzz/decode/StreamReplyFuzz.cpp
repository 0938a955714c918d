// A stream helper's reply as the application reads it: the framing from a
// socket (its payload bounded by the request's kind), then the stream
// payload's reader for the request asked and the checks a clip or sound
// stream makes of it before it takes a picture's size and time or a block's
// samples. Input: one byte choosing the request, then the bytes the helper
// sent.

#include "FuzzReplySocket.h"
#include "FuzzSupport.h"

#include "platform/decode/AnswerChecks.h"
#include "platform/decode/StreamProtocol.h"

using namespace tessaly;
using namespace tessaly::decode_protocol;

namespace {

constexpr Kind kRequests[] = {kOpenClipStream, kNextFrame, kSkipFrames, kOpenSoundStream, kReadSound, kSeekSound};

}  // namespace

TESSALY_FUZZ_INITIALIZE_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const Kind request = kRequests[data[0] % std::size(kRequests)];
  Message reply;
  if (fuzz::readReply(request, data + 1, size - 1, &reply) != ReadStatus::Ok) return 0;
  if (request == kOpenClipStream) {
    ClipInfo info;
    QString error;
    if (decodeClipReply(reply.payload, &info, &error)) answer_checks::clipOutOfRange(info, 1 << 20);
  } else if (request == kNextFrame || request == kSkipFrames) {
    FrameReply frame;
    if (decodeFrameReply(reply.payload, &frame) && frame.ok) answer_checks::frameTimeOutOfRange(frame.seconds, 0.04);
  } else if (request == kOpenSoundStream) {
    AudioFileInfo info;
    QString error;
    if (decodeSoundReply(reply.payload, &info, &error)) answer_checks::soundOutOfRange(info, 1 << 20);
  } else {
    SoundReply block;
    // Taken only as the stream takes it: no more frames than asked, in
    // exactly their bytes (2 channels).
    if (decodeSoundBlockReply(reply.payload, &block) && block.frames >= 0 && block.frames <= kMaxSoundBlockFrames &&
        block.samples.size() == block.frames * 8) {
      volatile float first = block.frames > 0 ? reinterpret_cast<const float*>(block.samples.constData())[0] : 0.0f;
      (void)first;
    }
  }
  return 0;
}

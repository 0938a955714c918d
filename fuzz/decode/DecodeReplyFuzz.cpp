// A one-shot helper's reply as the application reads it: the framing
// (header, payload length bounded by the request's kind, descriptors) from a
// socket, then the payload's reader for the request that was asked, and the
// checks and copy the application makes before it uses the answer.
// Input: one byte choosing the request, then the bytes the helper sent.

#include "FuzzReplySocket.h"
#include "FuzzSupport.h"

#include "platform/decode/AnswerChecks.h"
#include "platform/decode/SealedMemory.h"

using namespace tessaly;
using fuzz::kReplyFileBytes;
using fuzz::replyFile;
using decode_protocol::Kind;

namespace {

constexpr Kind kRequests[] = {Kind::DecodeFile, Kind::DecodeData, Kind::EditPicture, Kind::ClipStill,
                              Kind::ProbeClip,  Kind::OpenClip,   Kind::ProbeSound};

}  // namespace

TESSALY_FUZZ_INITIALIZE_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const Kind request = kRequests[data[0] % std::size(kRequests)];
  decode_protocol::Message reply;
  if (fuzz::readReply(request, data + 1, size - 1, &reply) != decode_protocol::ReadStatus::Ok) return 0;
  switch (request) {
    case Kind::DecodeFile:
    case Kind::DecodeData:
    case Kind::ClipStill: {
      const QString wrong = answer_checks::pictureOutOfRange(reply, kReplyFileBytes, request == Kind::DecodeData ? 64 : 0,
                                                             request == Kind::ClipStill ? QSize(32, 24) : QSize());
      if (wrong.isEmpty()) decode_protocol::takePictureReply(reply, replyFile());
      break;
    }
    case Kind::EditPicture:
      if (answer_checks::editedPictureOutOfRange(reply, kReplyFileBytes, QSize(24, 32)).isEmpty())
        decode_protocol::takePictureReply(reply, replyFile());
      break;
    case Kind::ProbeClip:
    case Kind::OpenClip: {
      ClipInfo info;
      QString error;
      if (decode_protocol::decodeClipReply(reply.payload, &info, &error)) {
        answer_checks::clipOutOfRange(info, 1 << 20);
        answer_checks::namedWords(QStringLiteral("The clip \"a.mp4\""), QStringLiteral("a.mp4"), error);
      }
      break;
    }
    default: {
      AudioFileInfo info;
      QString error;
      if (decode_protocol::decodeSoundReply(reply.payload, &info, &error)) answer_checks::soundOutOfRange(info, 1 << 20);
      break;
    }
  }
  return 0;
}

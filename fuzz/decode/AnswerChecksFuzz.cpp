// The checks every answer of a helper passes, on payloads as they come
// (no framing): a picture's facts against the reply file and the size asked
// (and the copy of its pixels that follows), an edit's answer against the
// changed size, a clip's and a sound's facts, a stream picture's time, the
// words' bounded reading, and the size a JPEG's markers declare (read from
// the person's file before an edit is asked). Input: one byte choosing the
// check, then the payload.

#include "FuzzReplySocket.h"
#include "FuzzSupport.h"

#include "platform/decode/AnswerChecks.h"
#include "platform/decode/SealedMemory.h"
#include "platform/decode/StreamProtocol.h"

#include <QDataStream>

#include <cstring>

using namespace tessaly;
using fuzz::kReplyFileBytes;
using fuzz::replyFile;
using decode_protocol::Kind;
using decode_protocol::Message;

TESSALY_FUZZ_INITIALIZE_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const QByteArray payload = fuzz::bytesOf(data + 1, size - 1);
  switch (data[0] % 7) {
    case 0: {
      const Message reply{Kind::Picture, payload};
      if (answer_checks::pictureOutOfRange(reply, kReplyFileBytes, 0).isEmpty())
        decode_protocol::takePictureReply(reply, replyFile());
      break;
    }
    case 1: {
      const Message reply{Kind::Picture, payload};
      for (int turns : {0, 1})
        if (answer_checks::editedPictureOutOfRange(reply, kReplyFileBytes,
                                                   answer_checks::editedSize(QSize(40, 30), turns))
                .isEmpty())
          decode_protocol::takePictureReply(reply, replyFile());
      break;
    }
    case 2: {
      ClipInfo info;
      QString error;
      if (decode_protocol::decodeClipReply(payload, &info, &error)) answer_checks::clipOutOfRange(info, 1 << 20);
      break;
    }
    case 3: {
      AudioFileInfo info;
      QString error, wrong;
      if (decode_protocol::decodeSoundReply(payload, &info, &error, &wrong) && wrong.isEmpty())
        answer_checks::soundOutOfRange(info, 1 << 20);
      break;
    }
    case 4: {
      decode_protocol::FrameReply frame;
      if (decode_protocol::decodeFrameReply(payload, &frame))
        answer_checks::frameTimeOutOfRange(frame.seconds, frame.width > 0 ? 0.5 : -1.0);
      break;
    }
    case 5: {
      // Words as every reader of a reply reads them, in both byte orders.
      for (auto order : {QDataStream::BigEndian, QDataStream::LittleEndian}) {
        QDataStream s(payload);
        s.setByteOrder(order);
        QString words;
        if (answer_checks::readBoundedWords(s, &words))
          answer_checks::namedWords(QStringLiteral("The picture \"p.jpg\""), QStringLiteral("p.jpg"), words);
      }
      break;
    }
    default:
      answer_checks::jpegUprightSize(payload);
      break;
  }
  return 0;
}

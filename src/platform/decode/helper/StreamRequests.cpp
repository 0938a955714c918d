// The helper's side of a clip or sound stream. The tests' helper strikes
// its stream faults (TestFaults.h) at the third picture (block of samples)
// asked of a stream since it was opened.

#include "platform/decode/helper/StreamRequests.h"

#include "platform/decode/DecodeHelperLimits.h"
#include "platform/decode/StreamProtocol.h"
#include "platform/decode/helper/AllocationWatch.h"
#include "platform/decode/helper/LyingAnswers.h"
#include "platform/decode/helper/TestFaults.h"
#include "platform/HandedFile.h"
#include "platform/media/AudioFileReader.h"
#include "platform/media/ClipReader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly::decode_helper {

using namespace decode_protocol;

namespace {

// Faults strike at this request of a stream (a picture, a block of samples).
constexpr int kFaultAtPicture = 3;

// The number of the request being answered: every reply repeats it.
quint64 answering = 0;

[[noreturn]] void end(int socket, bool outOfMemory) {
  if (outOfMemory) {
    writeMessage(socket, {Kind::OutOfMemory, {}, -1, -1, answering});
    _exit(kExitOutOfMemory);
  }
  _exit(0);
}

// `lie`: the lying answer asked for the stream's file (tests), for its
// `picture`-th picture or block (0: the open).
void answer(int socket, Kind kind, const QByteArray& payload, const QByteArray& lie = {}, int picture = 0) {
  if (allocationRefused()) end(socket, true);
  if (!writeLyingMessage(socket, lieAboutStreamReply(lie, picture), {kind, payload, -1, -1, answering}))
    end(socket, false);
}

// The next request of a stream; the helper ends when the application has gone.
Message nextRequest(int socket) {
  Message next;
  if (readMessage(socket, &next, 1024) != ReadStatus::Ok) end(socket, false);
  // A stream's requests after its open carry no descriptor.
  if (next.fd >= 0 || next.file >= 0) end(socket, false);
  answering = next.number;
  return next;
}

}  // namespace

void serveClipStream(int socket, Message open, const StreamServing& serving) {
  answering = open.number;
  ClipStreamRequest request;
  const bool readable = decodeClipStreamRequest(open.payload, &request);
  struct stat st {};
  // The ring as the application made it: every slot inside the file; and
  // the clip, opened by the application.
  if (!readable || !carriesItsDescriptors(open) || request.slotCount <= 0 || request.slotBytes <= 0 || request.bound.isEmpty() ||
      ::fstat(open.fd, &st) != 0 || st.st_size / request.slotCount < request.slotBytes)
    end(socket, false);
  const size_t ringBytes = size_t(request.slotCount) * size_t(request.slotBytes);
  void* ring = ::mmap(nullptr, ringBytes, PROT_READ | PROT_WRITE, MAP_SHARED, open.fd, 0);
  ::close(open.fd);
  if (ring == MAP_FAILED) end(socket, false);

  // The reader reads the handed clip for its name, for the stream's life.
  const handed_file::Scope handed(request.path, open.file);
  serving.beginRequest();
  serving.fault(request.path);
  QString error;
  std::shared_ptr<ClipReader> reader = ClipReader::open(request.path, &error);
  if (reader) reader->setPictureBound(request.bound);
  serving.endRequest();
  const QByteArray lie = lieFor(request.path);
  ClipInfo info = reader ? reader->info() : ClipInfo{};
  lieAboutClip(lie, &info);
  answer(socket, kClipStreamOpened, encodeClipReply(info, error));
  if (!reader) end(socket, false);
  if (serving.opened) serving.opened();

  const QByteArray fault = streamFault(request.path);
  int pictures = 0;
  // Pictures go out in time order: a damaged clip's times that go back are
  // answered as the time before (the application refuses times that do).
  double lastSeconds = 0.0;
  for (;;) {
    const Message next = nextRequest(socket);
    serving.beginRequest();
    FrameReply reply;
    const int picture = next.kind == kNextFrame ? pictures + 1 : 0;  // this request's picture, if one
    if (next.kind == kNextFrame) {
      qint32 slot = -1;
      if (!decodeSlot(next.payload, &slot) || slot < 0 || slot >= request.slotCount) end(socket, false);
      if (++pictures == kFaultAtPicture) strikeStream(fault, request.path);
      paceStreamPicture(fault);
      // Converted straight into the slot named; the reader fits pictures
      // inside the bound, so inside the slot (never otherwise: then the read fails).
      unsigned char* into = static_cast<unsigned char*>(ring) + qsizetype(slot) * request.slotBytes;
      const auto place = [&](QSize size) {
        return qint64(size.width()) * size.height() * 4 <= request.slotBytes ? into : nullptr;
      };
      ClipFrame frame;
      reply.ok = reader->readNextFrameInto(place, &frame);
      if (reply.ok) {
        reply.width = frame.width;
        reply.height = frame.height;
        reply.seconds = std::max(frame.seconds, lastSeconds);
        lastSeconds = reply.seconds;
        reply.seconds = lieAboutFrameTime(lie, pictures, reply.seconds);
        reply.width = lieAboutFrameWidth(lie, pictures, reply.width);
        if (pictures == kFaultAtPicture && fault == "oversize") reply.width = request.bound.width() * 2;
      }
    } else if (next.kind == kSkipFrame) {
      ++pictures;
      reply.ok = reader->skipFrame();
    } else if (next.kind == kSkipFrames) {
      // A fresh helper winding on to where the one before it was: as many
      // skips, in one round trip. No fault strikes on the way.
      qint64 count = 0;
      if (!decodeFrameCount(next.payload, &count) || count < 0) end(socket, false);
      reply.ok = true;
      for (qint64 i = 0; i < count && reply.ok; ++i) reply.ok = reader->skipFrame();
      // Counted as single skips would be (a fault looks at the first few only).
      pictures += int(std::min<qint64>(count, kFaultAtPicture));
    } else if (next.kind == kRewindClip) {
      reply.ok = reader->rewind();
      lastSeconds = 0.0;
    } else {
      end(socket, false);
    }
    if (!reply.ok) {
      reply.error = reader->errorString();
      reply.stop = reader->grewPastDeclared();
    }
    serving.endRequest();
    answer(socket, kFrameDone, encodeFrameReply(reply), lie, picture);
  }
}

void serveSoundStream(int socket, const Message& open, const StreamServing& serving) {
  answering = open.number;
  SoundStreamRequest request;
  if (!decodeSoundStreamRequest(open.payload, &request) || !carriesItsDescriptors(open) ||
      request.format.channels < 1 || request.format.channels > kMaxSoundStreamChannels)
    end(socket, false);

  // The reader reads the handed file for its name, for the stream's life.
  const handed_file::Scope handed(request.path, open.file);
  serving.beginRequest();
  serving.fault(request.path);
  AudioFileReader reader;
  const bool opened = reader.open(request.path, request.format);
  serving.endRequest();
  const AudioFileInfo info = opened ? reader.info() : AudioFileInfo{};
  answer(socket, kSoundStreamOpened,
         lyingSoundReply(lieFor(request.path), info, opened ? QString() : reader.errorString()));
  if (!opened) end(socket, false);
  if (serving.opened) serving.opened();

  const QByteArray fault = streamFault(request.path);
  const QByteArray lie = lieFor(request.path);
  const qint64 frameBytes = qint64(reader.format().channels) * qint64(sizeof(float));
  int blocks = 0;
  for (;;) {
    const Message next = nextRequest(socket);
    serving.beginRequest();
    SoundReply reply;
    const int block = next.kind == kReadSound ? blocks + 1 : 0;  // this request's block, if one
    if (next.kind == kReadSound) {
      qint64 frames = 0;
      if (!decodeFrameCount(next.payload, &frames) || frames <= 0 || frames > kMaxSoundBlockFrames) end(socket, false);
      if (++blocks == kFaultAtPicture) strikeStream(fault, request.path);
      reply.samples.resize(frames * frameBytes);
      reply.frames = reader.read(reinterpret_cast<float*>(reply.samples.data()), frames);
      if (blocks == kFaultAtPicture && fault == "oversize") reply.frames = frames + 1;
      reply.samples.resize(reply.frames * frameBytes, 0);
      reply.ok = reply.frames == frames;
    } else if (next.kind == kSeekSound) {
      double seconds = 0.0;
      if (!decodeSeconds(next.payload, &seconds)) end(socket, false);
      reply.ok = reader.seek(seconds);
    } else {
      end(socket, false);
    }
    reply.error = reader.errorString();
    serving.endRequest();
    answer(socket, kSoundDone, encodeSoundBlockReply(reply), lie, block);
  }
}

}  // namespace tessaly::decode_helper

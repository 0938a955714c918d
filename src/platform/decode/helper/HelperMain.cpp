// The decode helper: decodes pictures (and turns or recolours one at its
// full size, answering the changed picture's pixels), probes clip and sound files, and opens
// clips and decodes their stills for the application (DecodeHelperPool), answering
// pictures and edits in the reply file handed over with each such request, or
// serves one clip or sound stream (StreamRequests.h), one request at a time over the
// socket on descriptor 3, within the bounds given on its command line:
//   tessaly-decode-helper <memory bytes above its idle size> <seconds per request> [<budget slot>]
// With a slot, descriptor 4 is the page of the memory budget all the
// application's helpers share (MemoryBudgetPage.h) and the descriptors after
// it the helpers' slots, its own among them, which its allocations are
// counted into.
// It ends when the socket closes.
//
// It reads only the files it is handed: each request about a person's file
// brings that file opened, and the readers read the descriptor in the file's
// name (platform/HandedFile.h); nothing can be opened by name once it is
// ready. It reaches nothing but what it is handed (HelperSandbox.h): it closes the
// descriptors it inherited and puts itself under a system filter before it
// says it is ready, and says with it whether Landlock binds it.
//
// The tests' own helper is built from these files with their faults
// (TestFaults.h, LyingAnswers.h); in this one each of those hooks does
// nothing.

#include "platform/decode/DecodeHelperLimits.h"
#include "platform/decode/DecodeProtocol.h"
#include "platform/decode/helper/AllocationWatch.h"
#include "platform/decode/helper/HelperSandbox.h"
#include "platform/decode/helper/LyingAnswers.h"
#include "platform/decode/helper/StreamRequests.h"
#include "platform/decode/helper/TestFaults.h"
#include "platform/decode/StreamProtocol.h"
#include "platform/HandedFile.h"
#include "platform/HelperProgram.h"
#include "platform/image/ImageConstants.h"
#include "platform/media/ClipStill.h"

#include <QColorSpace>
#include <QFile>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <malloc.h>
#include <new>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

#if TESSALY_DECODE_HELPER_SANITIZED
// The sanitizers' runtimes that keep an allocator of their own say how to
// empty it; weak, as one without it may be loaded.
extern "C" __attribute__((weak)) void __sanitizer_purge_allocator();
#endif

using namespace tessaly;
using namespace tessaly::decode_helper;
using decode_protocol::Kind;
using decode_protocol::Message;

namespace {

constexpr int kSocket = 3;

// The processor-time limit of the next request: what was used so far plus
// the bound (the limit counts the helper's whole life), within the hard
// limit the application set as it started the helper (its lifetime), which
// stays. The application's watchdog decides the request's time; this ends
// a helper spinning on its own should the application no longer be there.
void limitProcessorTime(int seconds) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const rlim_t used = rlim_t(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1);
  rlimit limit{};
  if (getrlimit(RLIMIT_CPU, &limit) != 0) return;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? used + rlim_t(seconds)
                                                    : std::min(used + rlim_t(seconds), limit.rlim_max);
  setrlimit(RLIMIT_CPU, &limit);
}

// What the helper freed goes back to the system, so that what the
// application measures of it while it holds no request is what it holds:
// the C library's allocator keeps freed memory for its next allocations
// (malloc_trim hands back every whole free page, in the heap's middle too),
// the address sanitizer's keeps freed blocks in its quarantine and free
// pages in its caches (purged). Nothing of the readers' outlives a request:
// each reader and decoder is made for it and freed with it.
void giveBackFreedMemory() {
#if TESSALY_DECODE_HELPER_SANITIZED
  if (__sanitizer_purge_allocator) __sanitizer_purge_allocator();
#else
  malloc_trim(0);
#endif
}

// Pictures go out in one of the two forms the readers hand out, in sRGB
// (the readers convert to it already): the reply describes their colours
// by that name alone, never by a profile the application would parse.
QImage handedOutForm(QImage image) {
  if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
    image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                          : QImage::Format_RGB32);
  const QColorSpace space = image.colorSpace();
  if (space.isValid() && space != QColorSpace(QColorSpace::SRgb)) image.convertToColorSpace(QColorSpace::SRgb);
  return image;
}

// The picture's pixels go in the reply file the application handed over
// with the request; the reply says what they are.
Message pictureReply(ImageResult result, int replyFile, const QByteArray& lie = {}) {
  lieAboutPicture(lie, &result);
  if (result.ok()) {
    result.image = handedOutForm(std::move(result.image));
    if (!decode_protocol::writePictureFile(replyFile, result.image))
      result = ImageResult::failure(QStringLiteral("The decoded picture could not be handed over."));
  }
  decode_protocol::PictureFacts facts = decode_protocol::pictureFacts(result);
  lieAboutPictureFacts(lie, replyFile, &facts);
  return {Kind::Picture, lyingPictureFacts(lie, facts), -1};
}

// The escape fault's report (tests): its UTF-8 bytes as the pixels of a
// picture 256 wide, padded with zeros. A refusal's words are cut to a line
// or two on their way; the report is longer.
QImage reportAsPicture(const QString& report) {
  const QByteArray bytes = report.toUtf8();
  constexpr int kWidth = 256;
  QImage picture(kWidth, int(bytes.size() / (kWidth * 4)) + 1, QImage::Format_RGB32);
  picture.fill(0);
  std::memcpy(picture.bits(), bytes.constData(), size_t(bytes.size()));
  return picture;
}

// *lie: the lying answer asked for the request's file (tests), if any.
bool serve(const Message& request, long long memoryBytes, Message* reply, QByteArray* lie) {
  // Each request comes with exactly its descriptors: the reply file with
  // those answered in it, and the person's file with those that read one
  // (an edit's is checked once it says whether it names a file).
  if (request.kind != Kind::EditPicture && !decode_protocol::carriesItsDescriptors(request)) return false;
  const int replyFile = request.fd;
  switch (request.kind) {
    case Kind::DecodeFile:
    case Kind::DecodeData: {
      decode_protocol::PictureRequest picture;
      if (!decode_protocol::decodePictureRequest(request.payload, &picture)) return false;
      // The readers read the handed file for its name: the helper can open
      // nothing of the person's by name.
      std::optional<handed_file::Scope> handed;
      if (request.kind == Kind::DecodeFile) handed.emplace(picture.path, request.file);
      if (request.kind == Kind::DecodeFile) {
        if (const QString acts = tryForbiddenActs(picture.path, kSocket, replyFile, request.file); !acts.isEmpty()) {
          *reply = pictureReply(ImageResult{reportAsPicture(acts)}, replyFile);
          return true;
        }
      }
      const QString name = request.kind == Kind::DecodeFile ? picture.path : picture.nameHint;
      const QByteArray fault = injectFault(name, memoryBytes);
      *lie = lieFor(name);
      if (fault == "oversize") picture.options.maxSide = 0;
      *reply = pictureReply(request.kind == Kind::DecodeFile
                                ? ImageDecoder::decodeFile(picture.path, picture.options)
                                : ImageDecoder::decodeData(picture.bytes, picture.options, picture.nameHint),
                            replyFile, *lie);
      return true;
    }
    case Kind::EditPicture: {
      decode_protocol::PictureRequest picture;
      PictureEdit edit;
      if (!decode_protocol::decodeEditRequest(request.payload, &picture, &edit)) return false;
      const bool fromFile = !picture.path.isEmpty();
      if (!decode_protocol::carriesItsDescriptors(request, fromFile)) return false;
      std::optional<handed_file::Scope> handed;
      if (fromFile) handed.emplace(picture.path, request.file);
      injectFault(fromFile ? picture.path : picture.nameHint, memoryBytes);
      *lie = lieFor(fromFile ? picture.path : picture.nameHint);
      // Decoded at full size (the file is written again at its own size)
      // and answered as pixels: the application encodes the JPEG itself.
      lieAboutEdit(*lie, &edit);
      *reply = pictureReply(fromFile ? changedFileHere(picture.path, edit)
                                     : changedDataHere(picture.bytes, picture.nameHint, edit),
                            replyFile, *lie);
      return true;
    }
    case Kind::ProbeClip:
    case Kind::ProbeSound: {
      QString path, error;
      if (!decode_protocol::decodePath(request.payload, &path)) return false;
      const handed_file::Scope handed(path, request.file);
      injectFault(path, memoryBytes);
      *lie = lieFor(path);
      if (request.kind == Kind::ProbeClip) {
        ClipInfo info = ClipReader::probe(path, &error);
        lieAboutClip(*lie, &info);
        *reply = {Kind::Clip, decode_protocol::encodeClipReply(info, error), -1};
      } else {
        AudioFileInfo info = AudioFileReader::probe(path, &error);
        *reply = {Kind::Sound, lyingSoundReply(*lie, info, error), -1};
      }
      return true;
    }
    case Kind::OpenClip: {
      QString path, error;
      if (!decode_protocol::decodePath(request.payload, &path)) return false;
      const handed_file::Scope handed(path, request.file);
      injectFault(path, memoryBytes);
      *lie = lieFor(path);
      ClipInfo info = ClipStill::open(path, &error);
      lieAboutClip(*lie, &info);
      *reply = {Kind::Clip, decode_protocol::encodeClipReply(info, error), -1};
      return true;
    }
    case Kind::ClipStill: {
      decode_protocol::ClipStillRequest still;
      if (!decode_protocol::decodeClipStillRequest(request.payload, &still)) return false;
      const handed_file::Scope handed(still.path, request.file);
      injectFault(still.path, memoryBytes);
      *lie = lieFor(still.path);
      QString error;
      QImage image = ClipStill::read(still.path, still.seconds, still.bound, &error);
      *reply = pictureReply(image.isNull() ? ImageResult::failure(error) : ImageResult{std::move(image), {}},
                            replyFile, *lie);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The budget's file is mapped and closed before every other inherited
  // descriptor goes.
  if (argc >= 4 && !attachSharedBudget(std::atoi(argv[3]))) return kExitBadArguments;
  closeInheritedDescriptors(kSocket);
  openSanitizerReport();
  if (argc < 3) return kExitBadArguments;
  const long long memoryBytes = std::atoll(argv[1]);
  const int seconds = std::atoi(argv[2]);
  if (memoryBytes <= 0 || seconds <= 0) return kExitBadArguments;

  // One heap for every thread: the allocator's per-thread heaps would each
  // reserve 64 MiB of address space.
  mallopt(M_ARENA_MAX, 1);
  std::set_new_handler([] { _exit(kExitOutOfMemory); });
  // Qt says an allocation was refused by throwing std::bad_alloc, which
  // nothing in a reader catches: a whole file read into memory past the
  // bound (its array is one allocation the size of the file) ended the
  // helper as a crash, and a file larger than the memory bound but within
  // the readers' size bound was called damaged. An end after a refused
  // allocation is the memory bound's.
  std::set_terminate([] {
    if (allocationRefused()) _exit(kExitOutOfMemory);
    std::abort();
  });
  // Qt scales large pictures on its pool's threads; their stacks need not be
  // the system's 8 MiB.
  QThreadPool::globalInstance()->setStackSize(1 << 20);
  if (!kSanitizedBuild) {
    const long long idle = ownStatusBytes("VmSize");  // its address space
    if (idle > 0) {
      const rlim_t bound = rlim_t(idle + memoryBytes + kOverheadBytes);
      const rlimit limit{bound, bound};
      setrlimit(RLIMIT_AS, &limit);
    }
  }

  // Nothing is loaded by name once it is restricted.
  loadReadersAhead();
  // What it writes is an answer in the reply file, sealed at this size.
  if (QString why; !restrictSystemAccess(replyFileBytes(memoryBytes), &why)) {
    std::fprintf(stderr, "tessaly-decode-helper: %s; it does not decode without it.\n", qPrintable(why));
    return kExitNoFilter;
  }

  // Made before the count starts: what the helper holds to start is not
  // counted.
  const auto ready = readyBytes({Kind::Ready, decode_protocol::encodeReady(boundByLandlock()), -1});
  startCountingIntoSharedBudget();
  if (!sendReady(kSocket, ready)) _exit(0);
  for (;;) {
    Message request;
    if (decode_protocol::readMessage(kSocket, &request, image::kMaxFileBytes + 16 * kMiB) !=
        decode_protocol::ReadStatus::Ok)
      _exit(0);
    if (request.kind == decode_protocol::kOpenClipStream || request.kind == decode_protocol::kOpenSoundStream) {
      // From here the helper serves that stream alone, until it closes.
      StreamServing serving;
      serving.beginRequest = [seconds] {
        limitProcessorTime(seconds);
        alarm(unsigned(seconds) + 5);
      };
      serving.endRequest = [] { alarm(0); };
      serving.fault = [memoryBytes](const QString& path) { injectFault(path, memoryBytes); };
      serving.opened = [] {
        giveBackFreedMemory();
        strikeAfterAnswer(-1);
      };
      if (request.kind == decode_protocol::kOpenSoundStream) serveSoundStream(kSocket, request, serving);
      serveClipStream(kSocket, std::move(request), serving);
    }
    limitProcessorTime(seconds);
    // A read that blocks without using the processor (a file that never
    // ends) is ended too, should the application no longer be there to.
    alarm(unsigned(seconds) + 5);
    Message reply;
    QByteArray lie;
    const bool served = serve(request, memoryBytes, &reply, &lie);
    alarm(0);
    // Every reply repeats its request's number.
    reply.number = request.number;
    if (allocationRefused()) {
      decode_protocol::writeMessage(kSocket, {Kind::OutOfMemory, {}, -1, -1, request.number});
      _exit(kExitOutOfMemory);
    }
    // Before the answer: once it is taken the application measures what
    // the helper holds, and holds it to its share.
    giveBackFreedMemory();
    if (!served || !writeLyingMessage(kSocket, lie, reply)) _exit(0);
    strikeAfterAnswer(request.fd);
    if (request.fd >= 0) close(request.fd);
    if (request.file >= 0) close(request.file);
  }
}

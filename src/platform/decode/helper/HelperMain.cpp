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
// says it is ready, and says with it whether Landlock binds it
// (TESSALY_DECODE_HELPER_NO_LANDLOCK, for tests, leaves Landlock out).
//
// For tests only, TESSALY_DECODE_HELPER_FAULT="crash:NAME", "hang:NAME",
// "hog:NAME" or "memory-error:NAME" makes it crash, spin, take twice its memory
// bound, or read a freed heap block and then crash (a reader's memory error,
// which the sanitizer builds report) on a request whose file name contains
// NAME; "stall:NAME" makes it wait until the named pipe at the file's path
// with ".gate" appended has been opened and closed by a writer, and
// "hold:NAME" takes half its memory bound and holds it until then;
// "escape:NAME" makes it try what its filter refuses and answer with what
// happened (tryForbiddenActs); "spoil-deny:NAME" and "spoil-grant:NAME" write
// nonsense into the shared budget as a helper taken over would
// (spoilSharedBudget) and then wait on the gate as "stall" does;
// "oversize:NAME" answers the picture at its full size whatever size was
// asked for. "spin-after:NAME" and "refill:NAME" answer honestly, then spin
// with every limit it can raise raised, or fill the reply file again each
// time its pages are given back, and "rawheap:NAME" answers honestly, then
// takes three quarters of its memory bound in pages of its own, past its
// allocation watch, and holds them as it serves on (misbehaveAfterAnswer).
// "lie-WHAT:NAME" gives the lying answers of helper/LyingAnswers.h.

#include "platform/decode/AnswerChecks.h"
#include "platform/decode/DecodeHelperLimits.h"
#include "platform/decode/DecodeProtocol.h"
#include "platform/decode/helper/AllocationWatch.h"
#include "platform/decode/helper/HelperSandbox.h"
#include "platform/decode/helper/LyingAnswers.h"
#include "platform/decode/helper/StreamRequests.h"
#include "platform/decode/StreamProtocol.h"
#include "platform/HandedFile.h"
#include "platform/image/ImageConstants.h"
#include "platform/media/ClipStill.h"

#include <QColorSpace>
#include <QFile>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <new>
#include <optional>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// The helper's address-space size now (VmSize), in bytes; 0 when unknown.
long long addressSpaceBytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmSize:")) return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
  return 0;
}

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

// The faults that strike once a request has been answered honestly, as a
// helper taken over by a file might act: "spin-after" raises what it can
// (its processor-time limit to the hard one, its alarm cancelled) and
// spins; "refill" fills its reply file again each time the application
// gives its pages back, using no processor between. Neither returns.
// "rawheap" maps three quarters of its memory bound (mmap: no allocation
// function, so its allocation watch never sees them), writes every page
// and returns, holding them for the rest of its life.
QByteArray g_afterAnswer;

void misbehaveAfterAnswer(const QByteArray& what, int replyFile, long long memoryBytes) {
  if (what == "rawheap") {
    g_afterAnswer.clear();
    const size_t size = size_t(memoryBytes / 4 * 3);
    void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return;
    for (size_t at = 0; at < size; at += 4096) static_cast<volatile char*>(pages)[at] = 'r';
    return;
  }
  if (what == "spin-after") {
    rlimit limit{};
    if (getrlimit(RLIMIT_CPU, &limit) == 0) {
      limit.rlim_cur = limit.rlim_max;
      setrlimit(RLIMIT_CPU, &limit);
    }
    alarm(0);
    volatile unsigned long spin = 0;
    for (;;) spin = spin + 1;
  }
  struct stat st {};
  const size_t size = replyFile >= 0 && fstat(replyFile, &st) == 0 ? size_t(st.st_size) : 0;
  std::vector<char> block(size_t(1) << 20, 'r');
  for (;;) {
    alarm(0);
    // No data where its answer was: the application has given the pages back.
    if (size > 0 && lseek(replyFile, 0, SEEK_DATA) < 0)
      for (size_t at = 0; at < size; at += block.size())
        if (pwrite(replyFile, block.data(), std::min(block.size(), size - at), off_t(at)) < 0) break;
    usleep(5000);
  }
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

// Waits until the named pipe at `name` + ".gate" has been opened and closed
// by a writer.
void waitOnGate(const QString& name) {
  const int gate = ::open(QFile::encodeName(name + QStringLiteral(".gate")).constData(), O_RDONLY | O_CLOEXEC);
  char byte;
  for (ssize_t n = 1; gate >= 0 && (n > 0 || (n < 0 && errno == EINTR));) n = ::read(gate, &byte, 1);
  if (gate >= 0) ::close(gate);
}

// The test-only faults. Returns the fault that applies to the request (the
// caller acts on those that change the answer); empty when none does.
QByteArray injectFault(const QString& name, long long memoryBytes) {
  static const QByteArray fault = qgetenv("TESSALY_DECODE_HELPER_FAULT");
  const qsizetype colon = fault.indexOf(':');
  if (colon <= 0 || !name.contains(QString::fromUtf8(fault.mid(colon + 1)))) return {};
  const QByteArray what = fault.left(colon);
  if (what == "crash") std::abort();
  if (what == "memory-error") {
    char* volatile block = static_cast<char*>(std::malloc(16));
    std::free(block);
    const volatile char stale = *block;
    (void)stale;
    std::abort();
  }
  if (what == "stall") waitOnGate(name);
  if (what == "hold") {
    // Half the bound, written, held until the gate is passed (kept in a
    // volatile, so the compiler cannot leave the unread block out).
    const size_t size = size_t(memoryBytes / 2);
    void* volatile block = std::malloc(size);
    if (block) std::memset(block, 1, size);
    waitOnGate(name);
    std::free(block);
  }
  if (what == "spoil-deny" || what == "spoil-grant") {
    spoilSharedBudget(what == "spoil-deny");
    waitOnGate(name);
  }
  if (what == "spin-after" || what == "refill" || what == "rawheap") g_afterAnswer = what;
  if (what == "hang") {
    volatile unsigned long spin = 0;
    for (;;) spin = spin + 1;
  }
  if (what == "hog") {
    // Twice the bound in one block, written: past any limit that holds.
    const size_t size = size_t(2 * memoryBytes);
    if (void* block = std::malloc(size)) {
      std::memset(block, 1, size);
      std::free(block);
    }
  }
  return what;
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
  return {Kind::Picture, decode_protocol::encodePictureFacts(facts), -1};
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
        info.tags = answer_checks::boundedTags(info.tags);
        lieAboutSound(*lie, &info);
        *reply = {Kind::Sound, decode_protocol::encodeSoundReply(info, error), -1};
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
  // Qt scales large pictures on its pool's threads; their stacks need not be
  // the system's 8 MiB.
  QThreadPool::globalInstance()->setStackSize(1 << 20);
  if (!kSanitizedBuild) {
    const long long idle = addressSpaceBytes();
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
  const QByteArray ready = readyBytes({Kind::Ready, decode_protocol::encodeReady(boundByLandlock()), -1});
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
      serving.opened = [memoryBytes] {
        giveBackFreedMemory();
        if (!g_afterAnswer.isEmpty()) misbehaveAfterAnswer(g_afterAnswer, -1, memoryBytes);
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
    if (!g_afterAnswer.isEmpty()) misbehaveAfterAnswer(g_afterAnswer, request.fd, memoryBytes);
    if (request.fd >= 0) close(request.fd);
    if (request.file >= 0) close(request.file);
  }
}

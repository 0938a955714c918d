#include "platform/decode/StreamSession.h"

#include "platform/decode/AnswerChecks.h"
#include "platform/decode/DecodeHelperLimits.h"
#include "platform/decode/RegularFileCheck.h"
#include "platform/decode/SealedMemory.h"
#include "platform/decode/StreamHelperLink.h"
#include "platform/decode/StreamProtocol.h"
#include "platform/media/ClipPictureRing.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>

namespace tessaly {

using namespace decode_helper;
using namespace decode_protocol;

namespace {

// The largest picture a stream hands out a side, whatever bound is asked:
// a slot is at most 64 MiB.
constexpr int kMaxStreamSide = 4096;

QString clipSubject(const QString& path) { return QStringLiteral("The clip \"%1\"").arg(path); }

// The ring's memory: a sealed memory file mapped read-only here, kept by
// the stream's ClipPictureRing and so by every frame lent from it.
struct RingMapping {
  void* pixels = nullptr;
  size_t bytes = 0;
  ~RingMapping() {
    if (pixels) ::munmap(pixels, bytes);
  }
};

class HelperClipStream : public ClipStream {
 public:
  // `file`: the clip, opened and checked (taken over; handed to each helper
  // the stream opens it in).
  HelperClipStream(const DecodeHelperPool::Config& config, const QString& path, int file, QSize bound,
                   int picturesHeld, std::shared_ptr<ReadingInterrupt> interrupt)
      : link_(config, "clip", path),
        file_(file),
        bound_(bound),
        slotBytes_(qint64(bound.width()) * bound.height() * 4),
        picturesHeld_(picturesHeld),
        interrupt_(std::move(interrupt)) {}
  ~HelperClipStream() override {
    if (interrupt_) interrupt_->remove(interruptStep_);
    if (ringFd_ >= 0) ::close(ringFd_);
    ::close(file_);
  }

  // Starts the helper and opens the clip; false with *error set.
  bool open(QString* error) {
    // The link's interrupt needs no lock_: it may end a request in progress.
    if (interrupt_) interruptStep_ = interrupt_->add([this] { link_.interrupt(); });
    if (!link_.start(error)) return false;
    // The slots lent out, then the spare one that a picture asked while
    // every lent slot is held goes into, to be copied out at once.
    const qint32 slotCount = picturesHeld_ + 1;
    const int fd = makeRing(size_t(slotBytes_) * size_t(slotCount));
    if (fd < 0) {
      *error = QStringLiteral("The clip \"%1\" was not read: no memory for its pictures (%2).")
                   .arg(link_.path(), QString::fromLocal8Bit(std::strerror(errno)));
      return false;
    }
    // The ring's file is kept (sealed: the helper can neither shrink nor
    // grow it) for a fresh helper, should this one be killed from outside.
    ringFd_ = fd;
    Message reply;
    if (!link_.exchange(openRequest(), kClipStreamOpened, &reply)) {
      *error = link_.stopError();
      return false;
    }
    QString refusal;
    if (!decodeClipReply(reply.payload, &info_, &refusal) || (!info_.hasVideo && refusal.isEmpty())) {
      link_.stop(DecodeHelperProcess::Outcome::BrokeProtocol);
      *error = link_.stopError();
      return false;
    }
    if (!refusal.isEmpty()) {
      *error = answer_checks::namedWords(clipSubject(link_.path()), link_.path(), refusal);
      return false;
    }
    if (const QString wrong = answer_checks::clipOutOfRange(info_, answer_checks::fileBytes(link_.path()));
        !wrong.isEmpty()) {
      link_.refuse(wrong);
      *error = link_.stopError();
      return false;
    }
    link_.setResume([this] { return resume(); });
    return true;
  }

  ClipInfo info() const override {
    std::lock_guard lock(lock_);
    return info_;
  }
  QString path() const override { return link_.path(); }

  bool readNextFrame(ClipFrame* frame) override {
    std::lock_guard lock(lock_);
    if (statusLocked() != Status::Reading) return false;
    const int lentSlot = ring_->takeFreeSlot();
    const qint32 slot = lentSlot >= 0 ? lentSlot : picturesHeld_;
    FrameReply reply;
    const bool read = ask({kNextFrame, encodeSlot(slot), -1}, &reply);
    // Only a picture inside the bound asked for, and so inside its slot.
    const bool fits = read && reply.width > 0 && reply.height > 0 && reply.width <= bound_.width() &&
                      reply.height <= bound_.height();
    if (read && !fits)
      link_.refuse(QStringLiteral("a picture of %1 x %2 pixels for a slot of %3 x %4")
                       .arg(reply.width)
                       .arg(reply.height)
                       .arg(bound_.width())
                       .arg(bound_.height()));
    const QString wrongTime = fits ? answer_checks::frameTimeOutOfRange(reply.seconds, lastSeconds_) : QString();
    if (!wrongTime.isEmpty()) link_.refuse(wrongTime);
    const QSize size(reply.width, reply.height);
    // Every picture has the first one's size (each is fitted inside the
    // same bound): a clip whose pictures change size part-way stops here in
    // words naming it, whether or not the helper's reader saw the change.
    const bool resized = fits && wrongTime.isEmpty() && firstSize_.isValid() && size != firstSize_;
    if (resized) {
      error_ = QStringLiteral("The clip \"%1\" changes its picture size part-way (its pictures came at %2 x %3, then "
                              "at %4 x %5 pixels): the file is damaged.")
                   .arg(link_.path())
                   .arg(firstSize_.width())
                   .arg(firstSize_.height())
                   .arg(size.width())
                   .arg(size.height());
      stoppedInWords_ = true;
      link_.stop(DecodeHelperProcess::Outcome::Stopped);
    }
    if (!fits || !wrongTime.isEmpty() || resized) {
      if (lentSlot >= 0) ring_->giveBack(lentSlot);
      return false;
    }
    if (!firstSize_.isValid()) firstSize_ = size;
    ClipFrame out;
    if (lentSlot >= 0) {
      out = ring_->lend(lentSlot, size, reply.seconds);
    } else {
      // Every lent slot is held: copied out of the spare one.
      unsigned char* to = nullptr;
      out = ClipFrame::withOwnPixels(reply.width, reply.height, reply.seconds, &to);
      std::memcpy(to, spareSlot_, size_t(out.byteCount()));
    }
    ++pictures_;
    lastSeconds_ = reply.seconds;
    if (frame) *frame = std::move(out);
    return true;
  }

  bool skipFrame() override {
    std::lock_guard lock(lock_);
    if (statusLocked() != Status::Reading) return false;
    FrameReply reply;
    if (!ask({kSkipFrame, {}, -1}, &reply)) return false;
    ++pictures_;
    return true;
  }

  bool rewind() override {
    std::lock_guard lock(lock_);
    if (link_.stopped()) return false;
    ended_ = false;
    error_.clear();
    pictures_ = 0;
    lastSeconds_ = -1.0;
    FrameReply reply;
    return ask({kRewindClip, {}, -1}, &reply);
  }

  Status status() const override {
    std::lock_guard lock(lock_);
    return statusLocked();
  }
  QString errorString() const override {
    std::lock_guard lock(lock_);
    return link_.stopped() && !stoppedInWords_ ? link_.stopError() : error_;
  }
  bool readingStopped() const override {
    std::lock_guard lock(lock_);
    return link_.stopped();
  }
  void setReplacingObserver(std::function<void()> replacing) override {
    std::lock_guard lock(lock_);
    link_.setReplacing(std::move(replacing));
  }

 private:
  Message openRequest() const {
    const ClipStreamRequest request{link_.path(), bound_, picturesHeld_ + 1, slotBytes_};
    return {kOpenClipStream, encodeClipStreamRequest(request), ringFd_, file_};
  }

  // On a fresh helper after the first was killed from outside (lock_ held
  // by the call that found it killed): opens the clip again on the same
  // ring and winds it on past the pictures read so far, in one request.
  bool resume() {
    Message reply;
    if (!link_.exchange(openRequest(), kClipStreamOpened, &reply)) return false;
    ClipInfo info;
    QString refusal;
    if (!decodeClipReply(reply.payload, &info, &refusal) || !info.hasVideo || !refusal.isEmpty()) return false;
    if (pictures_ == 0) return true;
    FrameReply wound;
    return link_.exchange({kSkipFrames, encodeFrameCount(pictures_), -1}, kFrameDone, &reply) &&
           decodeFrameReply(reply.payload, &wound) && wound.ok;
  }

  // With lock_ held.
  Status statusLocked() const {
    if (link_.stopped() || !error_.isEmpty()) return Status::Failed;
    return ended_ ? Status::Completed : Status::Reading;
  }

  // A frame request; false when the clip ended (Completed) or failed.
  bool ask(const Message& request, FrameReply* reply) {
    Message answer;
    if (!link_.exchange(request, kFrameDone, &answer)) return false;
    if (!decodeFrameReply(answer.payload, reply)) {
      link_.stop(DecodeHelperProcess::Outcome::BrokeProtocol);
      return false;
    }
    if (reply->ok) return true;
    ended_ = reply->error.isEmpty();
    error_ = answer_checks::namedWords(clipSubject(link_.path()), link_.path(), reply->error,
                                       QStringLiteral("was not read to its end"));
    // A picture past what the clip declared: the stream stops for good, in
    // the reader's words (naming the clip), as a stopped reading is told.
    if (reply->stop) {
      stoppedInWords_ = !error_.isEmpty();
      link_.stop(DecodeHelperProcess::Outcome::Stopped);
    }
    return false;
  }

  // Makes the memory file of the ring, sealed, and maps it here read-only:
  // its descriptor, or -1 with errno set.
  int makeRing(size_t bytes) {
    const int fd = sealed_memory::createBlank("tessaly-clip-ring", bytes);
    if (fd < 0) return -1;
    void* mapped = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
      const int why = errno;
      ::close(fd);
      errno = why;
      return -1;
    }
    auto mapping = std::make_shared<RingMapping>();
    mapping->pixels = mapped;
    mapping->bytes = bytes;
    auto* start = static_cast<unsigned char*>(mapped);
    spareSlot_ = start + qsizetype(picturesHeld_) * slotBytes_;
    ring_ = ClipPictureRing::make(start, std::move(mapping), picturesHeld_, slotBytes_);
    return fd;
  }

  mutable std::mutex lock_;
  StreamHelperLink link_;
  const int file_;
  const QSize bound_;
  const qint64 slotBytes_;
  const int picturesHeld_;  // the slots lent out; one more is the spare
  const std::shared_ptr<ReadingInterrupt> interrupt_;
  int interruptStep_ = 0;
  std::shared_ptr<ClipPictureRing> ring_;
  int ringFd_ = -1;  // the ring's memory file, for a fresh helper
  const unsigned char* spareSlot_ = nullptr;
  ClipInfo info_;
  // Stopped on a picture larger than the clip declared or of another size
  // than its first (error_ says so in words naming the clip).
  bool stoppedInWords_ = false;
  QSize firstSize_;  // the size of the first picture read (invalid until one is)
  bool ended_ = false;  // the clip's last picture was read (until a rewind)
  QString error_;       // the clip's own data failed (the helper's reader's words)
  qint64 pictures_ = 0;  // read or skipped since the open or the last rewind
  double lastSeconds_ = -1.0;  // the time of the last picture read since then; -1: none
};

}  // namespace

std::shared_ptr<ClipStream> openClipStreamInHelper(const DecodeHelperPool::Config& config, const QString& path,
                                                   QSize bound, int picturesHeld, QString* error,
                                                   const std::shared_ptr<ReadingInterrupt>& interrupt) {
  if (bound.isEmpty()) bound = QSize(kClipPictureMaxSide, kClipPictureMaxSide);
  bound = bound.boundedTo(QSize(kMaxStreamSide, kMaxStreamSide));
  picturesHeld = std::clamp(picturesHeld, 1, kMaxClipStreamPicturesHeld);
  // A named pipe or a device is refused as what it is before any helper
  // starts: read, it would hold its helper until the watchdog.
  // The clip is opened and checked here, and the helper reads that
  // descriptor, never the name.
  QString why;
  const int file = openRegularFile(QStringLiteral("The clip \"%1\"").arg(path), path, &why);
  if (file < 0) {
    if (error) *error = why;
    return nullptr;
  }
  auto stream = std::make_shared<HelperClipStream>(config, path, file, bound, picturesHeld, interrupt);
  if (!stream->open(&why)) {
    if (error) *error = why;
    return nullptr;
  }
  return stream;
}

}  // namespace tessaly

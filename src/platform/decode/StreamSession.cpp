#include "platform/decode/StreamSession.h"

#include "platform/decode/DecodeHelperLimits.h"
#include "platform/decode/SealedMemory.h"
#include "platform/decode/StreamHelperLink.h"
#include "platform/decode/StreamProtocol.h"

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

// The ring of picture slots: a sealed memory file mapped read-only here.
struct Ring {
  int fd = -1;
  const uchar* pixels = nullptr;
  size_t bytes = 0;
  ~Ring() {
    if (pixels) ::munmap(const_cast<uchar*>(pixels), bytes);
    if (fd >= 0) ::close(fd);
  }
  bool make(size_t size) {
    fd = sealed_memory::createBlank("tessaly-clip-ring", size);
    if (fd < 0) return false;
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) return false;
    pixels = static_cast<const uchar*>(mapped);
    bytes = size;
    return true;
  }
};

class HelperClipStream : public ClipStream {
 public:
  HelperClipStream(const DecodeHelperPool::Config& config, const QString& path, QSize bound)
      : link_(config, "clip", path), bound_(bound), slotBytes_(qint64(bound.width()) * bound.height() * 4) {}

  // Starts the helper and opens the clip; false with *error set.
  bool open(QString* error) {
    if (!link_.start(error)) return false;
    if (!ring_.make(size_t(slotBytes_) * kClipStreamSlots)) {
      *error = QStringLiteral("The clip \"%1\" was not read: no memory for its pictures (%2).")
                   .arg(link_.path(), QString::fromLocal8Bit(std::strerror(errno)));
      return false;
    }
    Message reply;
    if (!link_.exchange(openRequest(), kClipStreamOpened, &reply)) {
      *error = link_.stopError();
      return false;
    }
    QString refusal;
    if (!decodeClipReply(reply.payload, &info_, &refusal) || (!info_.hasVideo && refusal.isEmpty())) {
      link_.stop(DecodeHelperProcess::Outcome::Stopped);
      *error = link_.stopError();
      return false;
    }
    if (!refusal.isEmpty()) {
      *error = refusal;
      return false;
    }
    // The ring's file is kept (sealed: the helper can neither shrink nor
    // grow it) for a fresh helper, should this one be killed from outside.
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
    const qint32 slot = nextSlot_;
    nextSlot_ = (nextSlot_ + 1) % kClipStreamSlots;
    FrameReply reply;
    if (!ask({kNextFrame, encodeSlot(slot), -1}, &reply)) return false;
    // Only a picture inside the bound asked for, and so inside its slot.
    if (reply.width <= 0 || reply.height <= 0 || reply.width > bound_.width() || reply.height > bound_.height()) {
      link_.stop(DecodeHelperProcess::Outcome::Stopped);
      return false;
    }
    ClipFrame out;
    out.width = reply.width;
    out.height = reply.height;
    out.seconds = reply.seconds;
    out.argb = QByteArray(reinterpret_cast<const char*>(ring_.pixels) + qsizetype(slot) * slotBytes_,
                          qsizetype(reply.width) * reply.height * 4);
    ++pictures_;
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
    FrameReply reply;
    return ask({kRewindClip, {}, -1}, &reply);
  }

  Status status() const override {
    std::lock_guard lock(lock_);
    return statusLocked();
  }
  QString errorString() const override {
    std::lock_guard lock(lock_);
    return link_.stopped() ? link_.stopError() : error_;
  }
  bool readingStopped() const override {
    std::lock_guard lock(lock_);
    return link_.stopped();
  }

 private:
  Message openRequest() const {
    const ClipStreamRequest request{link_.path(), bound_, kClipStreamSlots, slotBytes_};
    return {kOpenClipStream, encodeClipStreamRequest(request), ring_.fd};
  }

  // On a fresh helper after the first was killed from outside (lock_ held
  // by the call that found it killed): opens the clip again on the same
  // ring and skips the pictures read so far.
  bool resume() {
    Message reply;
    if (!link_.exchange(openRequest(), kClipStreamOpened, &reply)) return false;
    ClipInfo info;
    QString refusal;
    if (!decodeClipReply(reply.payload, &info, &refusal) || !info.hasVideo || !refusal.isEmpty()) return false;
    for (qint64 skipped = 0; skipped < pictures_; ++skipped) {
      FrameReply skip;
      if (!link_.exchange({kSkipFrame, {}, -1}, kFrameDone, &reply) || !decodeFrameReply(reply.payload, &skip) ||
          !skip.ok)
        return false;
    }
    return true;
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
      link_.stop(DecodeHelperProcess::Outcome::Stopped);
      return false;
    }
    if (reply->ok) return true;
    ended_ = reply->error.isEmpty();
    error_ = reply->error;
    return false;
  }

  mutable std::mutex lock_;
  StreamHelperLink link_;
  const QSize bound_;
  const qint64 slotBytes_;
  Ring ring_;
  ClipInfo info_;
  bool ended_ = false;  // the clip's last picture was read (until a rewind)
  QString error_;       // the clip's own data failed (the helper's reader's words)
  qint32 nextSlot_ = 0;
  qint64 pictures_ = 0;  // read or skipped since the open or the last rewind
};

}  // namespace

std::shared_ptr<ClipStream> openClipStreamInHelper(const DecodeHelperPool::Config& config, const QString& path,
                                                   QSize bound, QString* error) {
  if (bound.isEmpty()) bound = QSize(kClipPictureMaxSide, kClipPictureMaxSide);
  bound = bound.boundedTo(QSize(kMaxStreamSide, kMaxStreamSide));
  auto stream = std::make_shared<HelperClipStream>(config, path, bound);
  QString why;
  if (!stream->open(&why)) {
    if (error) *error = why;
    return nullptr;
  }
  return stream;
}

}  // namespace tessaly

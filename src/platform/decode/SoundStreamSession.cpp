#include "platform/decode/SoundStreamSession.h"

#include "platform/decode/AnswerChecks.h"
#include "platform/decode/RegularFileCheck.h"
#include "platform/decode/StreamHelperLink.h"
#include "platform/decode/StreamProtocol.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace tessaly {

using namespace decode_protocol;

namespace {

QString soundFileSubject(const QString& path) { return QStringLiteral("The sound file \"%1\"").arg(path); }

// The helper's reader words what it finds wrong with a file without naming
// the file: its words follow the file's name, as the stream's own refusals
// begin ("... was not read. The file has no sound.").
QString named(const QString& path, const char* outcome, const QString& why) {
  return answer_checks::namedWords(soundFileSubject(path), path, why, QLatin1String(outcome));
}

class HelperSoundStream : public SoundStream {
 public:
  // `file`: the sound file, opened and checked (taken over; handed to each
  // helper the stream opens it in).
  HelperSoundStream(const DecodeHelperPool::Config& config, const QString& path, int file, AudioReadFormat format,
                    std::shared_ptr<ReadingInterrupt> interrupt)
      : link_(config, "sound file", path), file_(file), format_(format), interrupt_(std::move(interrupt)) {}
  ~HelperSoundStream() override {
    if (interrupt_) interrupt_->remove(interruptStep_);
    ::close(file_);
  }

  // Starts the helper (or takes one of `warm`'s) and opens the file; false
  // with *error set.
  bool open(QString* error, WarmStreamHelpers* warm) {
    if (interrupt_) interruptStep_ = interrupt_->add([this] { link_.interrupt(); });
    if (!link_.start(error, warm ? warm->take() : nullptr)) return false;
    Message reply;
    if (!link_.exchange(openRequest(), kSoundStreamOpened, &reply)) {
      *error = link_.stopError();
      return false;
    }
    // Tags past their bounds (named as they are read) are refused as any
    // fact out of range is, whatever else the reply says.
    QString refusal, wrong;
    if (!decodeSoundReply(reply.payload, &info_, &refusal, &wrong) ||
        (wrong.isEmpty() && !info_.hasAudio && refusal.isEmpty())) {
      link_.stop(DecodeHelperProcess::Outcome::BrokeProtocol);
      *error = link_.stopError();
      return false;
    }
    if (wrong.isEmpty() && !refusal.isEmpty()) {
      *error = named(link_.path(), "was not read", refusal);
      return false;
    }
    if (wrong.isEmpty()) wrong = answer_checks::soundOutOfRange(info_, answer_checks::fileBytes(link_.path()));
    if (!wrong.isEmpty()) {
      link_.refuse(wrong);
      *error = link_.stopError();
      return false;
    }
    link_.setResume([this] { return resume(); });
    return true;
  }

  const AudioFileInfo& info() const override { return info_; }
  AudioReadFormat format() const override { return format_; }

  bool seek(double seconds) override {
    if (link_.stopped()) return false;
    SoundReply reply;
    if (!ask({kSeekSound, encodeSeconds(seconds), -1}, &reply)) return false;
    if (reply.frames != 0 || !reply.samples.isEmpty()) {
      link_.refuse(QStringLiteral("%1 frames to a seek").arg(reply.frames));
      return false;
    }
    error_ = reply.error;
    position_ = std::isfinite(seconds) && seconds > 0.0 ? std::llround(seconds * format_.sampleRate) : 0;
    return reply.ok;
  }

  std::int64_t read(float* out, std::int64_t frames) override {
    const qint64 frameBytes = qint64(format_.channels) * qint64(sizeof(float));
    std::int64_t got = 0;
    // Asked in blocks; a block short of what was asked is the end.
    while (got < frames && !link_.stopped() && !ended_) {
      const qint64 asked = std::min<qint64>(frames - got, kMaxSoundBlockFrames);
      SoundReply reply;
      if (!ask({kReadSound, encodeFrameCount(asked), -1}, &reply)) break;
      // Only what was asked, in exactly the bytes its frames take.
      if (reply.frames < 0 || reply.frames > asked || reply.samples.size() != reply.frames * frameBytes) {
        link_.refuse(QStringLiteral("%1 frames in %2 bytes where %3 frames were asked for")
                         .arg(reply.frames)
                         .arg(reply.samples.size())
                         .arg(asked));
        break;
      }
      std::memcpy(out + got * format_.channels, reply.samples.constData(), size_t(reply.samples.size()));
      got += reply.frames;
      position_ += reply.frames;
      if (!reply.error.isEmpty()) error_ = reply.error;
      if (reply.frames < asked) ended_ = true;
    }
    return got;
  }

  QString errorString() const override {
    return link_.stopped() ? link_.stopError() : named(link_.path(), "was not read to its end", error_);
  }
  bool readingStopped() const override { return link_.stopped(); }

 private:
  Message openRequest() const {
    return {kOpenSoundStream, encodeSoundStreamRequest({link_.path(), format_}), -1, file_};
  }

  // On a fresh helper after the first was killed from outside: opens the
  // file again, as it opened before, and winds it to the sample reached.
  bool resume() {
    Message reply;
    if (!link_.exchange(openRequest(), kSoundStreamOpened, &reply)) return false;
    AudioFileInfo info;
    QString refusal;
    if (!decodeSoundReply(reply.payload, &info, &refusal) || !info.hasAudio || !refusal.isEmpty()) return false;
    if (position_ == 0) return true;
    SoundReply seek;
    if (!link_.exchange({kSeekSound, encodeSeconds(double(position_) / format_.sampleRate), -1}, kSoundDone,
                        &reply))
      return false;
    return decodeSoundBlockReply(reply.payload, &seek) && seek.ok;
  }

  // A read or a seek; false when the helper stopped (link_ says why).
  bool ask(const Message& request, SoundReply* reply) {
    Message answer;
    if (!link_.exchange(request, kSoundDone, &answer)) return false;
    if (!decodeSoundBlockReply(answer.payload, reply)) {
      link_.stop(DecodeHelperProcess::Outcome::BrokeProtocol);
      return false;
    }
    if (request.kind == kSeekSound) ended_ = false;
    return true;
  }

  StreamHelperLink link_;
  const int file_;
  const AudioReadFormat format_;
  const std::shared_ptr<ReadingInterrupt> interrupt_;
  int interruptStep_ = 0;
  AudioFileInfo info_;
  std::int64_t position_ = 0;  // the next frame read hands out, in format_'s rate
  bool ended_ = false;  // a read came back short (until a seek)
  QString error_;       // the file's own data failed (the helper's reader's words)
};

}  // namespace

std::unique_ptr<SoundStream> openSoundStreamInHelper(const DecodeHelperPool::Config& config, const QString& path,
                                                     AudioReadFormat format, QString* error,
                                                     const std::shared_ptr<ReadingInterrupt>& interrupt,
                                                     WarmStreamHelpers* warm) {
  // The format AudioFileReader hands out for the one asked.
  format.sampleRate = std::clamp(format.sampleRate, 1000, kMaxSourceSampleRate);
  format.channels = std::clamp(format.channels, 1, kMaxSoundStreamChannels);
  // A named pipe or a device is refused as what it is before any helper
  // starts: read, it would hold its helper until the watchdog.
  // The file is opened and checked here, and the helper reads that
  // descriptor, never the name.
  QString why;
  const int file = openRegularFile(soundFileSubject(path), path, &why);
  if (file < 0) {
    if (error) *error = why;
    return nullptr;
  }
  auto stream = std::make_unique<HelperSoundStream>(config, path, file, format, interrupt);
  if (!stream->open(&why, warm)) {
    if (error) *error = why;
    return nullptr;
  }
  return stream;
}

}  // namespace tessaly

#include "platform/decode/DecodeHelperPool.h"

#include "platform/decode/AnswerChecks.h"
#include "platform/decode/DecodeHelperLimits.h"
#include "platform/decode/HelperWatch.h"
#include "platform/decode/RegularFileCheck.h"
#include "platform/HelperProgram.h"
#include "platform/ReadingStopScope.h"
#include "platform/image/ImageConstants.h"
#include "platform/media/ClipDecodeRoute.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <optional>
#include <cerrno>
#include <cstring>
#include <utility>
#include <unistd.h>

namespace tessaly {

using namespace decode_helper;
using decode_protocol::Kind;
using decode_protocol::Message;

QString decode_helper::defaultExecutablePath() {
#ifdef TESSALY_DECODE_HELPER_BUILT
  return helperProgramPath(QLatin1String(kExecutableName), QStringLiteral(TESSALY_DECODE_HELPER_BUILT));
#else
  return helperProgramPath(QLatin1String(kExecutableName), {});
#endif
}

namespace {

// How a refusal names what it refused: the picture "name", the clip "name".
struct Subject {
  const char* noun;
  QString name;
  QString text() const { return QStringLiteral("The %1 \"%2\"").arg(QLatin1String(noun), name); }
};

QString unreadable(const Subject& subject) {
  return QStringLiteral("%1 could not be read: its reader stopped on it (the file is damaged, or not of a kind "
                        "it reads).")
      .arg(subject.text());
}

// Encoded bytes past the picture readers' own size bound are refused here,
// as the readers would refuse them, before they are copied into a request
// (which past 2 GiB could not even be written).
QString pastReadersBound(const Subject& subject, const QByteArray& bytes, const QString& outcome) {
  if (bytes.size() <= image::kMaxFileBytes) return {};
  return answer_checks::namedWords(subject.text(), subject.name,
                                   QStringLiteral("The file is larger than this program reads."), outcome);
}

QString outOfMemory(const QString& what, const DecodeHelperBounds& bounds) {
  return QStringLiteral("%1 needs more than the %2 MiB of memory a file may take to read; it was not read.")
      .arg(what)
      .arg(bounds.memoryBytes / kMiB);
}

// The shared budget refused it and it could not be read again alone: the
// memory went to other files, the file was not found too large.
QString crowdedOut(const QString& what) {
  return QStringLiteral("%1 was not read: other files being read at the same time held the memory it needed (it "
                        "was not found too large to read on its own).")
      .arg(what);
}

// Whether this is the thread the application's windows run on, which must
// never wait long. Without an application there is none.
bool onWindowThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// The person's file a request reads, opened and checked here
// (openRegularFile: a regular file, or a refusal in *refusal saying what it
// is), handed to the helper with the request and closed as it goes. The
// helper opens nothing by name: it reads what was checked.
// A file the system would not open is refused in its reader's words.
class OpenedFile {
 public:
  OpenedFile(const Subject& subject, QString* refusal) {
    int error = 0;
    fd_ = openRegularFile(subject.text(), subject.name, refusal, &error);
    if (fd_ >= 0 || error == 0) return;
    const QString noun = QLatin1String(subject.noun);
    if (noun == QLatin1String("picture"))
      *refusal = QStringLiteral("The file %1 cannot be opened: %2.")
                     .arg(subject.name, QString::fromLocal8Bit(std::strerror(error)));
    else if (noun == QLatin1String("clip"))
      *refusal = QStringLiteral("%1 cannot be opened: %2.").arg(subject.text(), unopenedFileFault(error));
    else
      *refusal = QStringLiteral("%1 was not read. The file cannot be read as sound: %2.")
                     .arg(subject.text(), unopenedFileFault(error));
  }
  ~OpenedFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

QString interrupted(const QString& what) {
  return QStringLiteral("%1 was not read: its reading was stopped from outside the application (its reader was "
                        "ended by another program or by the system), not by anything in the file.")
      .arg(what);
}

}  // namespace

DecodeHelperPool::Config DecodeHelperPool::defaultConfig() {
  Config config;
  config.executable = defaultExecutablePath();
  config.bounds = {kMemoryBytes, kSeconds};
  config.memoryBudget = HelperMemoryBudget::create(kNormalShareBytes, kNormalPhotoBytes, kAllowanceBytes);
  return config;
}

DecodeHelperPool::DecodeHelperPool(Config config) : config_(std::move(config)) {}

namespace {

std::mutex g_requestHookMutex;
std::function<void()> g_requestHook;  // under g_requestHookMutex

void runRequestHook() {
  std::function<void()> hook;
  {
    const std::lock_guard lock(g_requestHookMutex);
    hook = g_requestHook;
  }
  if (hook) hook();
}

}  // namespace

void DecodeHelperPool::setRequestHookForTesting(std::function<void()> hook) {
  const std::lock_guard lock(g_requestHookMutex);
  g_requestHook = std::move(hook);
}

DecodeHelperPool::~DecodeHelperPool() { shutdown(); }

bool DecodeHelperPool::shutdown(std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::vector<std::unique_ptr<DecodeHelperProcess>> idle;
  bool ended = true;
  {
    std::unique_lock<std::mutex> lock(lock_);
    closing_ = true;
    changed_.notify_all();
    // A busy helper is stopped now: its caller sees it end and returns; a
    // caller waiting for the allowance stops waiting.
    for (DecodeHelperProcess* helper : busy_) helper->end();
    closingSource_.request_stop();
    const auto none = [this] { return busy_.empty() && starting_ == 0 && calls_ == 0; };
    if (!deadline)
      changed_.wait(lock, none);
    else
      ended = changed_.wait_until(lock, *deadline, none);
    idle.swap(idle_);
  }
  idle.clear();  // each ends and is reaped
  return ended;
}

int DecodeHelperPool::helpersStarted() const {
  std::lock_guard<std::mutex> lock(lock_);
  return started_;
}

int DecodeHelperPool::helpersRunning() const {
  std::lock_guard<std::mutex> lock(lock_);
  return runningLocked();
}

int DecodeHelperPool::runningLocked() const {
  return int(std::count_if(idle_.begin(), idle_.end(), [](const auto& h) { return h->running(); })) +
         int(busy_.size());
}

std::vector<pid_t> DecodeHelperPool::helperProcessIds() const {
  std::lock_guard<std::mutex> lock(lock_);
  std::vector<pid_t> ids;
  for (const auto& helper : idle_)
    if (helper->running()) ids.push_back(helper->processId());
  for (const DecodeHelperProcess* helper : busy_) ids.push_back(helper->processId());
  return ids;
}

bool DecodeHelperPool::waitUntilRunningAtMost(int count, std::chrono::milliseconds hangGuard) const {
  std::unique_lock<std::mutex> lock(lock_);
  return changed_.wait_for(lock, hangGuard, [&] { return runningLocked() <= count; });
}

std::unique_ptr<DecodeHelperProcess> DecodeHelperPool::takeHelper(QString* error, const std::stop_token& asker) {
  // Idle helpers that ended meanwhile (already reaped) go once the lock is
  // released: their reaping threads take it as they finish.
  std::vector<std::unique_ptr<DecodeHelperProcess>> ended;
  std::unique_lock<std::mutex> lock(lock_);
  const int most = std::max(1, config_.helpers);
  changed_.wait(lock, [&] {
    return closing_ || asker.stop_requested() || !idle_.empty() || int(busy_.size()) + starting_ < most;
  });
  if (closing_ || asker.stop_requested()) return nullptr;
  for (auto it = idle_.begin(); it != idle_.end();) {
    if ((*it)->running()) {
      ++it;
    } else {
      ended.push_back(std::move(*it));
      it = idle_.erase(it);
    }
  }
  if (!idle_.empty()) {
    std::unique_ptr<DecodeHelperProcess> helper = std::move(idle_.back());
    idle_.pop_back();
    busy_.push_back(helper.get());
    return helper;
  }
  ++starting_;
  lock.unlock();
  std::unique_ptr<DecodeHelperProcess> helper =
      DecodeHelperProcess::start(config_.executable, config_.bounds, config_.extraEnvironment, config_.memoryBudget,
                                 replyFileBytes(config_.bounds.memoryBytes), error, [this] {
        std::lock_guard<std::mutex> ended(lock_);
        changed_.notify_all();
      });
  lock.lock();
  --starting_;
  changed_.notify_all();
  if (!helper) return nullptr;
  if (closing_) {
    lock.unlock();
    return nullptr;  // the helper ends as it goes
  }
  ++started_;
  busy_.push_back(helper.get());
  return helper;
}

void DecodeHelperPool::giveBack(std::unique_ptr<DecodeHelperProcess> helper) {
  // Its reply file was given back empty: pages there now were written after
  // its answer was taken, by a helper no longer to be believed.
  if (helper->running() && helper->replyFileHoldsPages()) {
    HelperWatch::noteEnded(HelperWatch::Reason::ReplyFile);
    helper->end();
    helper->waitEnded();
  } else if (helper->endIfPastItsShare()) {
    // Measured once its answer is taken (it gave back what it freed before
    // it answered): it holds what its share does not allow.
    helper->waitEnded();
  } else if (helper->running() && helper->processorSecondsLeft() < double(config_.bounds.seconds)) {
    helper->end();
    helper->waitEnded();
  }
  std::unique_lock<std::mutex> lock(lock_);
  busy_.erase(std::find(busy_.begin(), busy_.end(), helper.get()));
  if (helper->running() && !closing_) {
    idle_.push_back(std::move(helper));
  } else {
    lock.unlock();
    helper.reset();  // ends and reaps it
    lock.lock();
  }
  changed_.notify_all();
}

DecodeHelperPool::Answer DecodeHelperPool::ask(const Message& request, const QString& what, const Take& take,
                                               qint64 answerBytes) {
  {
    std::lock_guard<std::mutex> lock(lock_);
    ++calls_;
  }
  Answer answer = askCounted(request, what, take, answerBytes);
  // Notified under the lock: once shutdown() sees no call, the pool may go.
  std::lock_guard<std::mutex> lock(lock_);
  --calls_;
  changed_.notify_all();
  return answer;
}

DecodeHelperPool::Answer DecodeHelperPool::askCounted(const Message& request, const QString& what, const Take& take,
                                                      qint64 answerBytes) {
  Answer answer;
  // A request that did not reach its helper (it ended while idle, just
  // before) goes to a fresh one, once; a helper killed from outside while it
  // reads is replaced once too; a file refused while other helpers held part
  // of the shared allowance is read once more with the allowance alone.
  bool resent = false, retried = false, budgetRetried = false;
  bool holdingAllowance = false;  // taken for this retry, given back after it
  HelperMemoryBudget* const budget = config_.memoryBudget.get();
  const QString closing = QStringLiteral("%1 was not read: the application is closing.").arg(what);
  // A reading whose answer is no longer wanted (the calling thread's
  // ReadingStopScope stopped) ends at once: the helper serving it is ended
  // (the pool starts a fresh one for the next request), a wait for a helper
  // or for the allowance stops, and it is not sent again.
  const std::stop_token asker = ReadingStopScope::current();
  const QString unwanted = QStringLiteral("%1 was not read: it is no longer wanted.").arg(what);
  DecodeHelperProcess* serving = nullptr;  // under lock_
  const std::stop_callback onUnwanted(asker, [this, &serving] {
    std::lock_guard<std::mutex> lock(lock_);
    if (serving) serving->end();
    changed_.notify_all();
  });
  for (;;) {
    QString error;
    std::unique_ptr<DecodeHelperProcess> helper = takeHelper(&error, asker);
    if (!helper) {
      if (holdingAllowance) budget->giveBackAllowance();
      answer.refusal = !error.isEmpty()          ? QStringLiteral("%1 was not read. %2").arg(what, error)
                       : asker.stop_requested() ? unwanted
                                                : closing;
      return answer;
    }
    if (holdingAllowance) budget->holdAllowance(helper->budgetSlot());
    {
      std::lock_guard<std::mutex> lock(lock_);
      serving = helper.get();
    }
    // Stopped before `serving` was set: the stop's step found no helper to
    // end, and the request is not sent.
    const bool sent = !asker.stop_requested();
    bool sendFailed = false;
    runRequestHook();
    helper->boundNextAnswer(answerBytes);
    const DecodeHelperProcess::Outcome outcome =
        sent ? helper->exchange(request, &answer.reply, &sendFailed) : DecodeHelperProcess::Outcome::Stopped;
    {
      std::lock_guard<std::mutex> lock(lock_);
      serving = nullptr;
    }
    // Taken while the helper is held (its reply file is this request's
    // until it is given back), then the file's pages go back to the system.
    // A reply out of range: the helper is no longer believed, and ends as
    // a crashed one would before it is given back.
    const QString wrong =
        outcome == DecodeHelperProcess::Outcome::Replied && take ? take(answer.reply, helper->replyFile()) : QString();
    helper->releaseReplyFile();
    if (!wrong.isEmpty()) {
      helper->end();
      helper->waitEnded();
    }
    giveBack(std::move(helper));
    if (holdingAllowance) budget->giveBackAllowance();
    holdingAllowance = false;
    if (outcome != DecodeHelperProcess::Outcome::Replied && asker.stop_requested()) {
      answer.refusal = unwanted;
      return answer;
    }
    switch (outcome) {
      case DecodeHelperProcess::Outcome::Replied:
        if (!wrong.isEmpty()) {
          answer.refusal = answer_checks::refusal(what, wrong);
          return answer;
        }
        answer.replied = true;
        return answer;
      case DecodeHelperProcess::Outcome::OverSharedBudget: {
        if (budgetRetried || !budget) {
          answer.refusal = crowdedOut(what);
          return answer;
        }
        // Once, when the helpers that held the allowance are done; the wait
        // is bounded by the time a file may take, like the reading itself,
        // and ends as the pool closes. The window's thread does not wait.
        const auto wait = onWindowThread() ? std::chrono::milliseconds(0)
                                           : std::chrono::milliseconds(std::chrono::seconds(
                                                 std::max(1, config_.bounds.seconds)));
        std::stop_source waitEnds;  // the pool closing, or the answer no longer wanted
        const std::stop_callback onClosing(closingSource_.get_token(), [&waitEnds] { waitEnds.request_stop(); });
        const std::stop_callback onAskerStop(asker, [&waitEnds] { waitEnds.request_stop(); });
        if (budget->takeAllowance(wait, waitEnds.get_token())) {
          budgetRetried = holdingAllowance = true;
          continue;
        }
        answer.refusal = closingSource_.stop_requested() ? closing
                         : asker.stop_requested()        ? unwanted
                                                         : crowdedOut(what);
        return answer;
      }
      case DecodeHelperProcess::Outcome::OutOfMemory:
        answer.refusal = outOfMemory(what, config_.bounds);
        return answer;
      case DecodeHelperProcess::Outcome::OutOfTime:
        answer.refusal = QStringLiteral("%1 takes longer than the %2 seconds a file may take to read; it was not "
                                        "read.")
                             .arg(what)
                             .arg(config_.bounds.seconds);
        return answer;
      case DecodeHelperProcess::Outcome::Stopped: {
        std::lock_guard<std::mutex> lock(lock_);
        if (closing_) {
          answer.refusal = closing;
          return answer;
        }
      }
        if (sendFailed && !resent) {
          resent = true;
          continue;
        }
        answer.refusal.clear();  // the caller words it
        return answer;
      case DecodeHelperProcess::Outcome::BrokeProtocol:
        answer.refusal = answer_checks::brokeProtocol(what);
        return answer;
      case DecodeHelperProcess::Outcome::Interrupted:
        if (!retried) {
          retried = true;
          continue;
        }
        answer.refusal = interrupted(what);
        return answer;
    }
  }
}

namespace {

// The picture taken from a reply (`taken`), or the refusal. A picture
// larger than was asked for is refused: the application holds no more than
// it asks.
ImageResult pictureFrom(const DecodeHelperPool::Answer& answer, ImageResult taken, const Subject& subject,
                        const DecodeOptions& options) {
  if (!answer.replied)
    return ImageResult::failure(answer.refusal.isEmpty() ? unreadable(subject) : answer.refusal);
  ImageResult result = std::move(taken);
  if (options.maxSide > 0 && std::max(result.image.width(), result.image.height()) > options.maxSide)
    result = ImageResult::failure(QString());
  if (!result.ok())
    result.error = result.error.isEmpty() ? unreadable(subject)
                                          : answer_checks::namedWords(subject.text(), subject.name, result.error);
  return result;
}

// The facts a probe's reply carries (read by readReply), or the refusal in *error.
template <typename Info, typename ReadReply>
Info probeFrom(DecodeHelperPool::Answer& answer, const Subject& subject, Kind kind, ReadReply readReply,
               QString* error) {
  Info info;
  QString why;
  if (!answer.replied) {
    why = answer.refusal.isEmpty() ? unreadable(subject) : answer.refusal;
  } else if (answer.reply.kind != kind || !readReply(answer.reply.payload, &info, &why)) {
    info = {};
    why = unreadable(subject);
  } else {
    // The readers word what is wrong without naming the file.
    why = answer_checks::namedWords(subject.text(), subject.name, why);
  }
  if (error && !why.isEmpty()) *error = why;
  return info;
}

// The most a picture's answer fitted inside `maxSide` a side puts in the
// reply file (its rows unpadded, 4 bytes a pixel); -1 (the whole file) for
// a picture at its own size.
qint64 pictureAnswerBytes(int maxSide) { return maxSide > 0 ? qint64(maxSide) * maxSide * 4 : -1; }

// The takes of each kind of reply (AnswerChecks.h). A picture's facts are
// checked, then its pixels copied out of the reply file into *taken.
DecodeHelperPool::Take pictureTake(ImageResult* taken, int maxSide, QSize bound = {}) {
  return [taken, maxSide, bound](const Message& reply, const decode_protocol::ReplyFile& file) {
    if (QString wrong = answer_checks::pictureOutOfRange(reply, file.bytes, maxSide, bound); !wrong.isEmpty())
      return wrong;
    *taken = decode_protocol::takePictureReply(reply, file.fd);
    return QString();
  };
}

// `readReply(payload, &info, &refusal, &wrong)` reads the facts, naming in
// `wrong` what it found out of range as it read (a sound's tags).
template <typename Info, typename ReadReply, typename OutOfRange>
DecodeHelperPool::Take factsCheck(Kind kind, const QString& path, ReadReply readReply, OutOfRange outOfRange) {
  return [kind, path, readReply, outOfRange](const Message& reply, const decode_protocol::ReplyFile&) {
    if (reply.kind != kind) return QStringLiteral("an answer of another kind");
    Info info;
    QString refusal, wrong;
    if (!readReply(reply.payload, &info, &refusal, &wrong)) return QStringLiteral("an answer cut short");
    return wrong.isEmpty() ? outOfRange(info, answer_checks::fileBytes(path)) : wrong;
  };
}

DecodeHelperPool::Take clipCheck(const QString& path) {
  const auto read = [](const QByteArray& payload, ClipInfo* info, QString* refusal, QString*) {
    return decode_protocol::decodeClipReply(payload, info, refusal);
  };
  return factsCheck<ClipInfo>(Kind::Clip, path, read, answer_checks::clipOutOfRange);
}

DecodeHelperPool::Take soundCheck(const QString& path) {
  const auto read = [](const QByteArray& payload, AudioFileInfo* info, QString* refusal, QString* wrong) {
    return decode_protocol::decodeSoundReply(payload, info, refusal, wrong);
  };
  return factsCheck<AudioFileInfo>(Kind::Sound, path, read, answer_checks::soundOutOfRange);
}

// The upright size of the picture an edit changes, from its JPEG header
// (the opened file's, read by offset, or the bytes'); invalid when there is
// none to read.
QSize sourceUprightSize(int file, const QByteArray& bytes) {
  if (file < 0) return answer_checks::jpegUprightSize(bytes);
  return answer_checks::jpegUprightSize([file](qint64 offset, qint64 length) {
    QByteArray read(qsizetype(std::max<qint64>(length, 0)), '\0');
    ssize_t n;
    do {
      n = ::pread(file, read.data(), size_t(read.size()), off_t(offset));
    } while (n < 0 && errno == EINTR);
    read.resize(n < 0 ? 0 : qsizetype(n));
    return read;
  });
}

}  // namespace

ImageResult DecodeHelperPool::decodeFile(const QString& path, const DecodeOptions& options) {
  const Subject subject{"picture", path};
  QString why;
  const OpenedFile file(subject, &why);
  if (file.fd() < 0) return ImageResult::failure(why);
  decode_protocol::PictureRequest request;
  request.path = path;
  request.options = options;
  ImageResult taken;
  const Answer answer = ask({Kind::DecodeFile, encodePictureRequest(request), -1, file.fd()}, subject.text(),
                            pictureTake(&taken, options.maxSide), pictureAnswerBytes(options.maxSide));
  return pictureFrom(answer, std::move(taken), subject, options);
}

ImageResult DecodeHelperPool::decodeData(const QByteArray& bytes, const DecodeOptions& options,
                                         const QString& nameHint) {
  const Subject subject{"picture", nameHint.isEmpty() ? QStringLiteral("in memory") : QFileInfo(nameHint).fileName()};
  if (QString tooLarge = pastReadersBound(subject, bytes, QStringLiteral("was not read")); !tooLarge.isEmpty())
    return ImageResult::failure(tooLarge);
  decode_protocol::PictureRequest request;
  request.bytes = bytes;
  request.nameHint = nameHint;
  request.options = options;
  ImageResult taken;
  const Answer answer = ask({Kind::DecodeData, encodePictureRequest(request), -1}, subject.text(),
                            pictureTake(&taken, options.maxSide), pictureAnswerBytes(options.maxSide));
  return pictureFrom(answer, std::move(taken), subject, options);
}

EditedPicture DecodeHelperPool::editPicture(const QString& path, const QByteArray& bytes, const QString& nameHint,
                                            const PictureEdit& edit) {
  const Subject subject{"picture", !path.isEmpty()       ? path
                                   : nameHint.isEmpty() ? QStringLiteral("in memory")
                                                        : QFileInfo(nameHint).fileName()};
  if (QString tooLarge = pastReadersBound(subject, bytes, QStringLiteral("was left as it is")); !tooLarge.isEmpty())
    return EditedPicture::failure(tooLarge);
  // A file is opened and checked here, and what is read of it (its header
  // here, the whole in the helper) is the descriptor's.
  QString unopened;
  std::optional<OpenedFile> file;
  if (!path.isEmpty()) {
    file.emplace(subject, &unopened);
    if (file->fd() < 0) return EditedPicture::failure(unopened);
  }
  const int fileFd = file ? file->fd() : -1;
  // The answer must be a picture of the changed size, which is read here
  // from the source's JPEG header (nothing of it is decoded here).
  const QSize expected = answer_checks::editedSize(sourceUprightSize(fileFd, bytes), edit.quarterTurns);
  if (!expected.isValid())
    return EditedPicture::failure(QStringLiteral("%1 was left as it is: it is not a JPEG file whose picture size "
                                                 "can be read from its header, and only such a picture is turned "
                                                 "or recoloured.")
                                      .arg(subject.text()));
  decode_protocol::PictureRequest request;
  request.path = path;
  request.bytes = bytes;
  request.nameHint = nameHint;
  // The helper answers the changed picture's pixels, which must have
  // exactly the changed size; the JPEG written is encoded here from them,
  // so nothing but a picture of the photo can reach the file.
  ImageResult changed;
  const Answer answer = ask(
      {Kind::EditPicture, decode_protocol::encodeEditRequest(request, edit), -1, fileFd}, subject.text(),
      [expected, &changed](const Message& reply, const decode_protocol::ReplyFile& file) {
        if (QString wrong = answer_checks::editedPictureOutOfRange(reply, file.bytes, expected); !wrong.isEmpty())
          return wrong;
        changed = decode_protocol::takePictureReply(reply, file.fd);
        return QString();
      },
      qint64(expected.width()) * expected.height() * 4);
  if (!answer.replied) return EditedPicture::failure(answer.refusal.isEmpty() ? unreadable(subject) : answer.refusal);
  if (!changed.ok())
    return EditedPicture::failure(changed.error.isEmpty()
                                      ? unreadable(subject)
                                      : answer_checks::namedWords(subject.text(), subject.name, changed.error,
                                                                  QStringLiteral("was left as it is")));
  EditedPicture edited = encodedEdit(changed.image, edit);
  if (!edited.ok())
    return EditedPicture::failure(
        QStringLiteral("%1 was left as it is: the changed picture could not be encoded.").arg(subject.text()));
  return edited;
}

std::optional<DecodeHelperPool::Answer> DecodeHelperPool::askAboutFile(Kind kind, const char* noun,
                                                                       const QString& path, const Take& check,
                                                                       QString* error) {
  const Subject subject{noun, path};
  QString why;
  const OpenedFile file(subject, &why);
  if (file.fd() < 0) {
    if (error) *error = why;
    return std::nullopt;
  }
  return ask({kind, decode_protocol::encodePath(path), -1, file.fd()}, subject.text(), check);
}

ClipInfo DecodeHelperPool::probeClip(const QString& path, QString* error) {
  std::optional<Answer> answer = askAboutFile(Kind::ProbeClip, "clip", path, clipCheck(path), error);
  if (!answer) return {};
  return probeFrom<ClipInfo>(*answer, {"clip", path}, Kind::Clip, decode_protocol::decodeClipReply, error);
}

AudioFileInfo DecodeHelperPool::probeSound(const QString& path, QString* error) {
  std::optional<Answer> answer = askAboutFile(Kind::ProbeSound, "sound file", path, soundCheck(path), error);
  if (!answer) return {};
  const auto read = [](const QByteArray& payload, AudioFileInfo* info, QString* refusal) {
    return decode_protocol::decodeSoundReply(payload, info, refusal);
  };
  return probeFrom<AudioFileInfo>(*answer, {"sound file", path}, Kind::Sound, read, error);
}

ClipInfo DecodeHelperPool::openClip(const QString& path, QString* error) {
  std::optional<Answer> answer = askAboutFile(Kind::OpenClip, "clip", path, clipCheck(path), error);
  if (!answer) return {};
  return probeFrom<ClipInfo>(*answer, {"clip", path}, Kind::Clip, decode_protocol::decodeClipReply, error);
}

QImage DecodeHelperPool::clipStill(const QString& path, double seconds, QSize bound, QString* error) {
  const Subject subject{"clip", path};
  QString why;
  const OpenedFile file(subject, &why);
  if (file.fd() < 0) {
    if (error) *error = why;
    return {};
  }
  bound = ClipDecodeRoute::stillBound(bound);
  ImageResult taken;
  const Answer answer =
      ask({Kind::ClipStill, decode_protocol::encodeClipStillRequest({path, seconds, bound}), -1, file.fd()},
          subject.text(), pictureTake(&taken, 0, bound), qint64(bound.width()) * bound.height() * 4);
  ImageResult result = pictureFrom(answer, std::move(taken), subject, DecodeOptions{});
  // Only what was asked for is kept: a larger picture is a helper gone wrong.
  if (result.ok() && (result.image.width() > bound.width() || result.image.height() > bound.height()))
    result = ImageResult::failure(unreadable(subject));
  if (!result.ok() && error) *error = result.error;
  return result.image;
}

}  // namespace tessaly

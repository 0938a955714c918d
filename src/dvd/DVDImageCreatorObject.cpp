#include "dvd/DVDImageCreatorObject.h"

#include "dvd/DVDConstants.h"
#include "dvd/DVDTools.h"
#include "platform/Task.h"
#include "platform/TemporaryDirectory.h"
#include "platform/fifo/NamedPipe.h"

#include <QFileInfo>

#include <cstring>

namespace tessaly {

using namespace dvd;

namespace {

constexpr int kSizeQueryTimeoutMs = 120000;
const char kImagePipeName[] = "dvd_image_fifo";

QString environmentEntry() { return QStringLiteral("%1=%2").arg(kEnvLcAll, kLcAllValue); }

}  // namespace

DVDImageCreatorObject::DVDImageCreatorObject() = default;

DVDImageCreatorObject::~DVDImageCreatorObject() {
  cancel();
  cleanupTrackAfterBurn();
}

QString DVDImageCreatorObject::errorString() const {
  std::lock_guard lock(errorMutex_);
  return error_;
}

void DVDImageCreatorObject::setError(const QString& text) {
  std::lock_guard lock(errorMutex_);
  if (error_.isEmpty()) error_ = text;
}

QStringList DVDImageCreatorObject::mkisofsArguments(const QString& label, const QString& folder, bool printSize) {
  QStringList args;
  if (printSize) args << QStringLiteral("-print-size");
  // The folder goes absolute, so a name that begins with "-" is no option.
  args << QStringLiteral("-V") << label << QStringLiteral("-f") << QStringLiteral("-dvd-video")
       << QFileInfo(folder).absoluteFilePath();
  return args;
}

qint64 DVDImageCreatorObject::parseImageSize(const QByteArray& output) {
  // The number is the last line the size query prints.
  const QList<QByteArray> lines = output.trimmed().split('\n');
  bool ok = false;
  const float blocks = lines.isEmpty() ? 0.0f : lines.last().trimmed().toFloat(&ok);
  return ok && blocks > 0 ? qint64(blocks) : -1;
}

DVDImageCreatorObject::Track DVDImageCreatorObject::createDefaultTrackWithSize(qint64 blocks) {
  Track track;
  track.blocks = blocks;
  track.blockSize = kBlockSize;
  track.firstTrack = true;
  return track;
}

qint64 DVDImageCreatorObject::imageSize(QString* error) {
  const QString tool = findDVDTool(QLatin1String(kToolMkisofs), error);
  if (tool.isEmpty()) return -1;
  Task task;
  task.setLaunchPath(tool);
  task.setArguments(mkisofsArguments(discName_, folderPath_, true));
  task.setEnvironment({environmentEntry()});
  QString why;
  if (!task.launch(&why)) {
    if (error) *error = toolFailureText(QLatin1String(kToolMkisofs), why, {});
    return -1;
  }
  if (!task.waitUntilExit(kSizeQueryTimeoutMs)) {
    task.kill();
    task.waitUntilExit();
  }
  const QByteArray out = task.readAvailableStandardOutput();
  const qint64 blocks = parseImageSize(out);
  if (task.crashed() || task.terminationStatus() != 0 || blocks <= 0) {
    if (error)
      *error = toolFailureText(QLatin1String(kToolMkisofs), QStringLiteral("Exit status %1.").arg(task.terminationStatus()),
                               task.readAvailableStandardError() + out);
    return -1;
  }
  return blocks;
}

DVDImageCreatorObject::Track DVDImageCreatorObject::getTrackForFolder(const QString& folder, const QString& discName,
                                                                      QString* error) {
  folderPath_ = folder;
  discName_ = discName;
  const qint64 blocks = imageSize(error);
  track_ = createDefaultTrackWithSize(std::max<qint64>(0, blocks));
  return track_;
}

// ---- Producer ---------------------------------------------------------------------------------

bool DVDImageCreatorObject::prepareTrack(QString* error) {
  cleanupTrackAfterBurn();
  cancelled_ = false;
  {
    std::lock_guard lock(errorMutex_);
    error_.clear();
  }
  fifo_ = temporaryFilePath(QLatin1String(kImagePipeName));
  QString why;
  if (!createNamedPipe(fifo_, &why)) {
    if (error) *error = why;
    return false;
  }
  file_ = std::make_unique<PipeReader>();
  if (file_->open(fifo_) != PipeResult::Ok) {
    if (error) *error = QString::fromLocal8Bit(std::strerror(file_->lastErrno()));
    file_.reset();
    removeNamedPipe(fifo_);
    return false;
  }
  creatorDone_ = false;
  creatorFailed_ = false;
  creator_ = std::thread([this] { startCreating(); });
  return true;
}

void DVDImageCreatorObject::startCreating() {
  QString why;
  const QString tool = findDVDTool(QLatin1String(kToolMkisofs), &why);
  Task task;
  bool launched = false;
  if (!tool.isEmpty()) {
    task.setLaunchPath(tool);
    task.setArguments(mkisofsArguments(discName_, folderPath_, false));
    task.setEnvironment({environmentEntry()});
    task.setStandardOutputFile(fifo_);
    std::lock_guard lock(taskMutex_);
    if (!cancelled_) {
      launched = task.launch(&why);
      if (launched) task_ = &task;
    }
  }
  if (launched) {
    QByteArray messages;
    while (!task.waitUntilExit(200)) {
      messages += task.readAvailableStandardError();
      if (messages.size() > 16384) messages = messages.right(4096);
    }
    messages += task.readAvailableStandardError();
    {
      std::lock_guard lock(taskMutex_);
      task_ = nullptr;
    }
    if (!cancelled_ && (task.crashed() || task.terminationStatus() != 0)) {
      setError(toolFailureText(QLatin1String(kToolMkisofs),
                               QStringLiteral("Exit status %1.").arg(task.terminationStatus()), messages));
      creatorFailed_ = true;
    }
  } else {
    if (!cancelled_) setError(toolFailureText(QLatin1String(kToolMkisofs), why, {}));
    creatorFailed_ = true;
  }
  creatorDone_ = true;
}

int DVDImageCreatorObject::producePreGap(unsigned char* buffer, int length) {
  if (!track_.firstTrack && file_) {
    // A later track's pre-gap stands where the image's bytes would be.
    QByteArray drop(track_.blockSize, Qt::Uninitialized);
    for (int done = 0; done < length; done += track_.blockSize)
      file_->readFully(drop.data(), std::size_t(std::min(track_.blockSize, length - done)), [this] { return cancelled_.load(); });
  }
  std::memset(buffer, 0, std::size_t(length));
  return length;
}

int DVDImageCreatorObject::produceData(unsigned char* buffer, int length) {
  lastPieces_ = 0;
  if (!file_ || length <= 0) return length;
  // Waiting for the tool stops when it has ended without ever writing (it
  // failed to start or to read the folder) or the burn was cancelled.
  const PipeStopCondition stop = [this] { return cancelled_.load() || creatorFailed_.load(); };
  int done = 0;
  while (done < length) {
    const int piece = std::min(track_.blockSize, length - done);
    std::size_t got = 0;
    const PipeResult r = file_->readFully(buffer + done, std::size_t(piece), stop, &got);
    ++lastPieces_;
    done += int(got);
    if (r == PipeResult::End) break;
    if (r != PipeResult::Ok) {
      if (!cancelled_) setError(errorString().isEmpty() ? QStringLiteral("The disc image could not be read.") : errorString());
      return -1;
    }
  }
  if (creatorFailed_ && done < length) return -1;
  return done;
}

void DVDImageCreatorObject::cancel() {
  cancelled_ = true;
  std::lock_guard lock(taskMutex_);
  if (task_) task_->terminate();
}

void DVDImageCreatorObject::cleanupTrackAfterBurn() {
  if (creator_.joinable()) {
    // The tool may still wait for a reader that will read no more.
    if (!creatorDone_) {
      cancelled_ = true;
      std::lock_guard lock(taskMutex_);
      if (task_) task_->terminate();
    }
    file_.reset();
    creator_.join();
  }
  file_.reset();
  if (!fifo_.isEmpty()) removeNamedPipe(fifo_);
}

}  // namespace tessaly

/*
 * Streams a disc image to the burn without storing it on disk. A size query through the mkisofs
 * object fixes the track's length. prepareTrack() then makes a named pipe, opens a reader on it
 * and starts a thread in which the tool writes the image into the pipe, while produceData() on the
 * burn's thread reads it back piece by piece. Atomic flags carry the writer's end, its failure and
 * a cancel from any thread into the reader's stop condition. The first error text, kept under a
 * mutex, is the one reported.
 */
#include "dvd/DVDImageCreatorObject.h"

#include "dvd/DVDConstants.h"
#include "platform/TemporaryDirectory.h"
#include "platform/fifo/NamedPipe.h"

#include <cstring>

namespace tessaly {

using namespace dvd;

namespace {

const char kImagePipeName[] = "dvd_image_fifo";

}  // namespace

DVDImageCreatorObject::DVDImageCreatorObject() = default;

DVDImageCreatorObject::~DVDImageCreatorObject() {
  // Cancelling first stops the tool, so the join in the cleanup can return.
  cancel();
  cleanupTrackAfterBurn();
}

QString DVDImageCreatorObject::errorString() const {
  std::lock_guard lock(errorMutex_);
  return error_;
}

void DVDImageCreatorObject::setError(const QString& text) {
  std::lock_guard lock(errorMutex_);
  // Only the first error is kept, so a later generic read failure cannot hide the tool's own
  // reason.
  if (error_.isEmpty()) error_ = text;
}

// Every track made here is a first track, so producePreGap() never drains the pipe for it.
DVDImageCreatorObject::Track DVDImageCreatorObject::createDefaultTrackWithSize(qint64 blocks) {
  Track track;
  track.blocks = blocks;
  track.blockSize = kBlockSize;
  track.firstTrack = true;
  return track;
}

qint64 DVDImageCreatorObject::imageSize(QString* error) {
  mkisofs_.setStrInputDVDFolder(folderPath_);
  mkisofs_.setStrDVDLabel(discName_);
  return mkisofs_.imageSize(error);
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
  // The previous track's thread and pipe go first, since the new pipe has the same fixed name.
  cleanupTrackAfterBurn();
  cancelled_ = false;
  {
    std::lock_guard lock(errorMutex_);
    error_.clear();
  }
  // The pipe sits at a fixed path in the temporary folder.
  fifo_ = temporaryFilePath(QLatin1String(kImagePipeName));
  QString why;
  if (!createNamedPipe(fifo_, &why)) {
    if (error) *error = why;
    return false;
  }
  file_ = std::make_unique<PipeReader>();
  // The reader is opened before the tool's thread starts writing.
  if (file_->open(fifo_) != PipeResult::Ok) {
    if (error) *error = QString::fromLocal8Bit(std::strerror(file_->lastErrno()));
    // On failure the reader is dropped and the pipe removed, so no half-made track is left.
    file_.reset();
    removeNamedPipe(fifo_);
    return false;
  }
  // Reset before the thread starts, so produceData()'s stop condition cannot see the previous
  // run's failure.
  creatorDone_ = false;
  creatorFailed_ = false;
  mkisofs_.setStrInputDVDFolder(folderPath_);
  mkisofs_.setStrDVDLabel(discName_);
  mkisofs_.clearCancel();
  // The thread uses this object; cleanupTrackAfterBurn() joins it before the object goes.
  creator_ = std::thread([this] { startCreating(); });
  return true;
}

void DVDImageCreatorObject::startCreating() {
  QString why;
  if (!mkisofs_.writeImage(fifo_, &why)) {
    // A write that fails because of a cancel is not reported as an error.
    if (!cancelled_) setError(why);
    creatorFailed_ = true;
  }
  creatorDone_ = true;
}

int DVDImageCreatorObject::producePreGap(unsigned char* buffer, int length) {
  if (!track_.firstTrack && file_) {
    // A later track's pre-gap stands where the image's bytes would be.
    QByteArray drop(track_.blockSize, Qt::Uninitialized);
    // Drains the same count of bytes in block-sized pieces, e.g. length 4096 with blockSize 2048
    // gives two reads of 2048.
    for (int done = 0; done < length; done += track_.blockSize)
      file_->readFully(drop.data(), std::size_t(std::min(track_.blockSize, length - done)), [this] { return cancelled_.load(); });
  }
  std::memset(buffer, 0, std::size_t(length));
  return length;
}

int DVDImageCreatorObject::produceData(unsigned char* buffer, int length) {
  lastPieces_ = 0;
  // Without a reader, length is answered and the buffer is left untouched.
  if (!file_ || length <= 0) return length;
  // Waiting for the tool stops when it has ended without ever writing (it
  // failed to start or to read the folder) or the burn was cancelled.
  const PipeStopCondition stop = [this] { return cancelled_.load() || creatorFailed_.load(); };
  int done = 0;
  while (done < length) {
    const int piece = std::min(track_.blockSize, length - done);
    std::size_t got = 0;
    const PipeResult r = file_->readFully(buffer + done, std::size_t(piece), stop, &got);
    // Counts every read, the short last one included; e.g. length 5000 with blockSize 2048 reads
    // 2048, 2048 and 904, which is 3 pieces.
    ++lastPieces_;
    done += int(got);
    // The tool closed its end: done holds what arrived, which may be less than length.
    if (r == PipeResult::End) break;
    if (r != PipeResult::Ok) {
      // Keeps the tool's own error if one was set, otherwise a generic text.
      if (!cancelled_) setError(errorString().isEmpty() ? QStringLiteral("The disc image could not be read.") : errorString());
      return -1;
    }
  }
  // A short read after the tool failed is a failure, not the image's end.
  if (creatorFailed_ && done < length) return -1;
  return done;
}

void DVDImageCreatorObject::cancel() {
  cancelled_ = true;
  mkisofs_.cancel();
}

void DVDImageCreatorObject::cleanupTrackAfterBurn() {
  if (creator_.joinable()) {
    // The tool may still wait for a reader that will read no more.
    if (!creatorDone_) {
      cancelled_ = true;
      mkisofs_.cancel();
    }
    file_.reset();
    creator_.join();
  }
  // Also runs when no thread was started, e.g. after the open failed.
  file_.reset();
  if (!fifo_.isEmpty()) removeNamedPipe(fifo_);
}

}  // namespace tessaly

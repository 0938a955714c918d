#pragma once
// The disc image of an authored DVD-Video folder, made while it is burned:
// mkisofs first tells the image's size in 2048-byte blocks, then a second
// mkisofs run writes the image into a named pipe in the private temporary
// folder, from which the burn reads it block by block. No image file is
// ever stored.
//
// Both runs go through MKISOFSObject. getTrackForFolder() runs on the
// caller's thread; the producer operations run on the burn's thread, and
// the image tool on a thread of its own.

#include "dvd/MKISOFSObject.h"
#include "platform/burn/Burner.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace tessaly {

class PipeReader;

class DVDImageCreatorObject : public BurnTrackProducer {
 public:
  // The track as the burn takes it.
  struct Track {
    qint64 blocks = 0;            // track length in blocks
    int blockSize = 2048;
    bool firstTrack = true;       // "KWFirstTrack": its pre-gap holds zeros
  };

  DVDImageCreatorObject();
  ~DVDImageCreatorObject() override;  // stops the image tool, removes the pipe

  // Keeps the folder and the label, asks mkisofs for the image size and
  // answers the track; a track of 0 blocks (with *error) when the size
  // cannot be learnt (tool missing or failing, not a DVD-Video folder).
  Track getTrackForFolder(const QString& folder, const QString& discName, QString* error = nullptr);
  // The size query alone: the image size in blocks, -1 (with *error) on failure.
  qint64 imageSize(QString* error = nullptr);
  static Track createDefaultTrackWithSize(qint64 blocks);

  // ---- Producer (the burn's thread) ----
  // Starts the image tool writing into the pipe.
  bool prepareTrack(QString* error) override;
  // With a first track the pre-gap is all zeros and consumes nothing.
  int producePreGap(unsigned char* buffer, int length);
  // Reads the image in pieces of the block size until `length` bytes are
  // there; fewer only at the image's end. -1 when the image tool failed.
  int produceData(unsigned char* buffer, int length) override;
  void cleanupTrackAfterBurn() override;
  QString errorString() const override;

  // Stops the image tool (any thread): the next read answers -1.
  void cancel();
  // How many pieces the last produceData() read (for tests).
  int lastPieceCount() const { return lastPieces_; }

  QString folderPath() const { return folderPath_; }
  QString discName() const { return discName_; }
  Track track() const { return track_; }

 private:
  void startCreating();
  void setError(const QString& text);

  QString folderPath_;
  QString discName_;
  Track track_;
  QString fifo_;
  std::unique_ptr<PipeReader> file_;
  std::thread creator_;
  std::atomic<bool> creatorDone_{false};
  std::atomic<bool> creatorFailed_{false};
  std::atomic<bool> cancelled_{false};
  MKISOFSObject mkisofs_;
  mutable std::mutex errorMutex_;
  QString error_;
  int lastPieces_ = 0;
};

}  // namespace tessaly

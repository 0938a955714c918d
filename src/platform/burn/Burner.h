#pragma once
// Disc burning over libburn: the drives there are, what medium each holds,
// and one burn of a single data track (2048-byte blocks) whose bytes a
// producer makes while the burn runs, so no image file is needed.
//
// Drive addresses are libburn's: a device ("/dev/sr0") or a pseudo-drive
// "stdio:<path>" (a file that receives the track as a disc would; tests burn
// there). The library is started once per process and never shut down while
// the process runs; libburn's own messages are queued, never printed, and a
// failure's message is handed back.
//
// All calls block and belong on a worker thread, never the GUI thread. Any
// thread may call; the library itself is used from one thread of its own,
// one call at a time, so a call waits for the one before it (a scan started
// during a burn waits for the burn's end). burnTrack()'s callbacks and the
// producer's prepare and clean-up run on that thread, produceData on
// libburn's own.

#include <QList>
#include <QString>

#include <algorithm>
#include <functional>

namespace tessaly {

struct BurnDrive {
  QString address;      // what burnTrack() and inspectDrive() take
  QString vendor;
  QString product;
  int profile = 0;      // the medium's MMC profile (0 none, 0xffff a stdio file)
  QString profileName;  // libburn's name for it ("DVD+RW", "CD-ROM", "")
  bool blank = false;   // the medium can take a new track from its start
};

// What the burn set-up chose: the drive and whether to burn for real, or a
// disc image file to write in place of a disc (through a "stdio:"
// pseudo-drive; the drive address is then unused).
struct BurnSetup {
  QString driveAddress;
  bool testBurn = false;  // a simulated burn: the laser stays off
  QString imagePath{};
  bool isImage() const { return !imagePath.isEmpty(); }
  bool isValid() const { return !driveAddress.isEmpty() || isImage(); }
};

// Makes one track's bytes while the burn runs (on the burn's thread).
class BurnTrackProducer {
 public:
  virtual ~BurnTrackProducer() = default;
  // Before the first block; false (with *error) stops the burn.
  virtual bool prepareTrack(QString* error) = 0;
  // Fills `length` bytes (a whole number of blocks) of the track's next
  // bytes; answers the bytes written, 0 at the end of the data, -1 on failure.
  virtual int produceData(unsigned char* buffer, int length) = 0;
  // After the last block, whatever the burn's end.
  virtual void cleanupTrackAfterBurn() = 0;
  // Why produceData failed.
  virtual QString errorString() const { return {}; }
};

class Burner {
 public:
  struct Progress {
    qint64 blocksDone = 0;
    qint64 blocks = 0;
    // libburn's counts as they come: the fraction is kept within 0..1.
    double fraction() const {
      return blocks > 0 ? std::clamp(double(blocksDone) / double(blocks), 0.0, 1.0) : 0.0;
    }
  };

  // The optical drives of the machine, each with its medium (none for a
  // drive another program holds); an empty list (with *error only when the
  // scan itself failed) when there are none. May take many seconds.
  static QList<BurnDrive> scanDrives(QString* error = nullptr);
  // Calls waiting for the library, which runs one at a time (a scan asked
  // for during a burn waits for its end).
  static int callsWaiting();
  // One drive and its medium; false (with *error) when it cannot be opened.
  static bool inspectDrive(const QString& address, BurnDrive* drive, QString* error = nullptr);
  // DVD-R, DVD-RW (both recording modes), DVD+R and DVD+RW.
  static bool isWritableDVDProfile(int profile);

  // Burns one data track of `blocks` blocks of 2048 bytes from `producer`
  // onto the medium in the set-up's drive, closing the disc. `progress` is
  // called about every 100 ms; `cancelled` answering true stops the burn
  // (false with an empty *error). True when the drive wrote the whole track
  // well.
  static bool burnTrack(const BurnSetup& setup, BurnTrackProducer& producer, qint64 blocks,
                        const std::function<void(const Progress&)>& progress,
                        const std::function<bool()>& cancelled, QString* error = nullptr);
};

}  // namespace tessaly

#include "platform/burn/Burner.h"

#include "platform/Dispatch.h"

#include <libburn/libburn.h>

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <type_traits>

namespace tessaly {

// The header declares the library inside namespace burn when read as C++.
using namespace burn;

namespace {

constexpr int kBlock = 2048;

// libburn keeps global state (the scanned drives, the message queue) and
// refuses a scan while a drive is held, so every call into it runs on this
// one queue, one operation at a time. The queue is never destroyed: a scan
// or burn still running at exit is not waited for.
SerialQueue& libraryQueue() {
  static SerialQueue* queue = new SerialQueue(QStringLiteral("libburn"));
  return *queue;
}

// Runs fn on the library's queue and answers its result.
template <class Fn>
auto onLibraryQueue(Fn fn) {
  std::invoke_result_t<Fn> result{};
  libraryQueue().sync([&] { result = fn(); });
  return result;
}

bool g_started = false;  // only touched on the library's queue

bool startLibrary(QString* error) {
  if (g_started) return true;
  if (!burn_initialize()) {
    if (error) *error = QStringLiteral("The burning library could not be started.");
    return false;
  }
  // Every message goes to the queue (we read failures from there); none is
  // printed on our standard error.
  burn_msgs_set_severities(const_cast<char*>("ALL"), const_cast<char*>("NEVER"), const_cast<char*>("libburn: "));
  g_started = true;
  return true;
}

// libburn's code for a call refused because an earlier drive operation is
// still ending ("A drive operation is still going on").
constexpr int kOperationStillGoingOn = 0x20102;
// How often, and how far apart, such a refused call is tried again.
constexpr int kEndingTries = 50;
constexpr int kEndingPauseMs = 100;

// The last pending message of at least SORRY, or `fallback`; the queue is
// emptied. *stillGoingOn tells whether one of them refused a call because
// an earlier operation was still ending.
QString takeMessages(const QString& fallback, bool* stillGoingOn = nullptr) {
  QString text;
  char msg[BURN_MSGS_MESSAGE_LEN];
  char severity[80];
  int code = 0, osErrno = 0;
  if (stillGoingOn) *stillGoingOn = false;
  while (burn_msgs_obtain(const_cast<char*>("SORRY"), &code, msg, &osErrno, severity) > 0) {
    text = QString::fromLocal8Bit(msg);
    if (stillGoingOn && code == kOperationStillGoingOn) *stillGoingOn = true;
  }
  burn_msgs_obtain(const_cast<char*>("NEVER"), &code, msg, &osErrno, severity);
  return text.isEmpty() ? fallback : text;
}

// Runs attempt() until it succeeds. libburn ends a burn's thread (a
// cancelled one takes a few tenths of a second) after the drive already
// reports idle, and refuses scans and writes until then; such a refusal is
// tried again for up to five seconds. Any other failure answers false at
// once, with libburn's message (or `fallback`) in *why.
bool retryWhileEnding(const std::function<bool()>& attempt, const QString& fallback, QString* why) {
  for (int tries = 0;; ++tries) {
    if (attempt()) return true;
    bool stillGoingOn = false;
    const QString text = takeMessages(fallback, &stillGoingOn);
    if (!stillGoingOn || tries == kEndingTries) {
      if (why) *why = text;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kEndingPauseMs));
  }
}

// The drive's names; its medium too when the drive is held (grabbed), as
// libburn only reads the medium of a held drive.
void describe(burn_drive_info* info, BurnDrive* out) {
  char adr[BURN_DRIVE_ADR_LEN] = {};
  burn_drive_get_adr(info, adr);
  out->address = QString::fromLocal8Bit(adr);
  out->vendor = QString::fromLatin1(info->vendor).trimmed();
  out->product = QString::fromLatin1(info->product).trimmed();
  burn_drive* drive = info->drive;
  if (burn_disc_get_status(drive) == BURN_DISC_UNGRABBED) return;
  // The medium may need a moment to be recognised.
  for (int i = 0; i < 50 && burn_disc_get_status(drive) == BURN_DISC_UNREADY; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int profile = 0;
  char name[80] = {};
  burn_disc_get_profile(drive, &profile, name);
  out->profile = profile;
  out->profileName = QString::fromLatin1(name);
  out->blank = burn_disc_get_status(drive) == BURN_DISC_BLANK;
}

// The track's bytes through the producer, as libburn's read callback wants
// them: whole buffers until the end.
struct ProducerSource {
  BurnTrackProducer* producer = nullptr;
  off_t size = 0;
  bool failed = false;
  std::atomic<qint64> bytesRead{0};  // what the write has taken of the track (libburn's thread)
};

int readSource(burn_source* source, unsigned char* buffer, int size) {
  auto* data = static_cast<ProducerSource*>(source->data);
  const int n = data->producer->produceData(buffer, size);
  if (n < 0) data->failed = true;
  else data->bytesRead += n;
  return n;
}

off_t sourceSize(burn_source* source) { return static_cast<ProducerSource*>(source->data)->size; }

int setSourceSize(burn_source* source, off_t size) {
  static_cast<ProducerSource*>(source->data)->size = size;
  return 1;
}

void freeSource(burn_source*) {}  // the data lives on burnTrack()'s stack

// Opens and holds the drive at `address` (the tray closed); *infos is then
// its one-element array.
bool grabDrive(const QString& address, burn_drive_info** infos, QString* error) {
  QByteArray adr = address.toLocal8Bit();
  return retryWhileEnding([&] { return burn_drive_scan_and_grab(infos, adr.data(), 1) == 1; },
                          QStringLiteral("The drive \"%1\" could not be opened.").arg(address), error);
}

// Releases the one drive of a scan-and-grab and forgets it: libburn keeps a
// drive it has not forgotten and refuses every later scan while one is left.
void giveUpDrive(burn_drive_info* infos) {
  burn_drive_release(infos[0].drive, 0);
  burn_drive_info_forget(&infos[0], 0);
  burn_drive_info_free(infos);
}

QList<BurnDrive> scanDrivesNow(QString* error) {
  QList<BurnDrive> drives;
  if (!startLibrary(error)) return drives;
  burn_drive_info* infos = nullptr;
  unsigned int count = 0;
  // A grab by address narrows scanning to that address; this scan is of
  // every drive. 0 means the scan is not complete yet and must be asked again.
  burn_drive_clear_whitelist();
  const auto scan = [&] {
    int scanned = 0;
    while ((scanned = burn_drive_scan(&infos, &count)) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return scanned > 0;
  };
  if (!retryWhileEnding(scan, QStringLiteral("The drives could not be listed."), error)) return drives;
  for (unsigned int i = 0; i < count; ++i) {
    BurnDrive drive;
    // Held only while its medium is read, without moving the tray; a drive
    // another program holds is listed with no medium.
    const bool held = burn_drive_grab(infos[i].drive, 0) == 1;
    describe(&infos[i], &drive);
    if (held) burn_drive_release(infos[i].drive, 0);
    drives << drive;
  }
  // Every scanned drive is given up before the array goes, so the next scan
  // (which refuses while drives are left) can run.
  for (unsigned int i = 0; i < count; ++i) burn_drive_info_forget(&infos[i], 0);
  burn_drive_info_free(infos);
  takeMessages({});
  return drives;
}

bool inspectDriveNow(const QString& address, BurnDrive* drive, QString* error) {
  if (!startLibrary(error)) return false;
  burn_drive_info* infos = nullptr;
  if (!grabDrive(address, &infos, error)) return false;
  describe(&infos[0], drive);
  drive->address = address;
  giveUpDrive(infos);
  return true;
}

bool burnTrackNow(const BurnSetup& setup, BurnTrackProducer& producer, qint64 blocks,
                  const std::function<void(const Burner::Progress&)>& progress, const std::function<bool()>& cancelled,
                  QString* error) {
  auto fail = [error](const QString& text) {
    if (error) *error = text;
    return false;
  };
  if (error) error->clear();
  if (!startLibrary(error)) return false;
  if (blocks <= 0) return fail(QStringLiteral("There is nothing to burn."));

  burn_drive_info* infos = nullptr;
  QString why;
  if (!grabDrive(setup.driveAddress, &infos, &why)) return fail(why);
  burn_drive* drive = infos[0].drive;
  auto releaseDrive = [&] { giveUpDrive(infos); };
  for (int i = 0; i < 50 && burn_disc_get_status(drive) == BURN_DISC_UNREADY; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const burn_disc_status status = burn_disc_get_status(drive);
  if (status != BURN_DISC_BLANK && status != BURN_DISC_FULL && status != BURN_DISC_APPENDABLE) {
    releaseDrive();
    return fail(QStringLiteral("The drive holds no disc that can be written."));
  }

  if (!producer.prepareTrack(&why)) {
    producer.cleanupTrackAfterBurn();
    releaseDrive();
    return fail(why);
  }

  ProducerSource data{&producer, off_t(blocks) * kBlock, false, 0};
  // libburn frees its sources with free() when the last reference goes.
  auto* source = static_cast<burn_source*>(calloc(1, sizeof(burn_source)));
  source->refcount = 1;
  source->read = &readSource;
  source->get_size = &sourceSize;
  source->set_size = &setSourceSize;
  source->free_data = &freeSource;
  source->data = &data;

  burn_disc* disc = burn_disc_create();
  burn_session* session = burn_session_create();
  burn_track* track = burn_track_create();
  burn_track_define_data(track, 0, 0, 0, BURN_MODE1);
  burn_track_set_source(track, source);
  burn_source_free(source);  // the track holds it now
  burn_track_set_size(track, off_t(blocks) * kBlock);
  burn_session_add_track(session, track, BURN_POS_END);
  burn_disc_add_session(disc, session, BURN_POS_END);

  burn_write_opts* opts = burn_write_opts_new(drive);
  burn_write_opts_set_perform_opc(opts, 0);
  burn_write_opts_set_multi(opts, 0);
  burn_write_opts_set_simulate(opts, setup.testBurn ? 1 : 0);
  burn_write_opts_set_underrun_proof(opts, 1);
  // An overwritable medium that holds data (DVD+RW, a pseudo-drive file) is
  // written from its start; anything else that is not blank is refused below.
  if (status != BURN_DISC_BLANK) burn_write_opts_set_start_byte(opts, 0);
  char reasons[BURN_REASONS_LEN] = {};
  bool ok = true;
  if (burn_write_opts_auto_write_type(opts, disc, reasons, 0) == BURN_WRITE_NONE) {
    why = QStringLiteral("The disc cannot be written: %1").arg(QString::fromLocal8Bit(reasons));
    ok = false;
  }
  // A cancel that came before the write starts writes nothing: a short track
  // can end before the loop below first asks.
  bool wasCancelled = cancelled && cancelled();
  if (ok && !wasCancelled) {
    burn_drive_set_speed(drive, 0, 0);
    // A write refused because an earlier burn is still ending reads nothing
    // of the track and may even say it "wrote well"; the refusal can come at
    // once or only after the write's thread has started. It is told by its
    // message and asked again.
    QString endedEarly;  // the messages of a write that read nothing
    bool refused = false;
    burn_progress p{};
    for (int tries = 0;; ++tries) {
      refused = false;
      endedEarly.clear();
      burn_disc_write(opts, disc);
      while (burn_drive_get_status(drive, nullptr) == BURN_DRIVE_SPAWNING)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      while (burn_drive_get_status(drive, &p) != BURN_DRIVE_IDLE) {
        if (!wasCancelled && cancelled && cancelled()) {
          wasCancelled = true;
          burn_drive_cancel(drive);
        }
        if (progress && p.sectors > 0) progress({p.sector, p.sectors});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      if (wasCancelled || data.bytesRead > 0) break;
      endedEarly = takeMessages({}, &refused);
      if (!refused || tries == kEndingTries) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(kEndingPauseMs));
    }
    ok = !refused && burn_drive_wrote_well(drive) && !data.failed && !wasCancelled;
    if (!ok && !wasCancelled)
      why = data.failed && !producer.errorString().isEmpty() ? producer.errorString()
            : !endedEarly.isEmpty()                          ? endedEarly
                                                             : takeMessages(QStringLiteral("The burn failed."));
    if (ok && progress) progress({blocks, blocks});
  }
  if (wasCancelled) ok = false;
  burn_write_opts_free(opts);
  burn_track_free(track);
  burn_session_free(session);
  burn_disc_free(disc);
  producer.cleanupTrackAfterBurn();
  releaseDrive();
  takeMessages({});
  if (!ok) return fail(wasCancelled ? QString() : why);
  return true;
}

}  // namespace

bool Burner::isWritableDVDProfile(int profile) {
  switch (profile) {
    case 0x11:  // DVD-R sequential recording
    case 0x13:  // DVD-RW restricted overwrite
    case 0x14:  // DVD-RW sequential recording
    case 0x1a:  // DVD+RW
    case 0x1b:  // DVD+R
      return true;
    default:
      return false;
  }
}

int Burner::callsWaiting() { return int(libraryQueue().waiting()); }

QList<BurnDrive> Burner::scanDrives(QString* error) {
  return onLibraryQueue([&] { return scanDrivesNow(error); });
}

bool Burner::inspectDrive(const QString& address, BurnDrive* drive, QString* error) {
  return onLibraryQueue([&] { return inspectDriveNow(address, drive, error); });
}

bool Burner::burnTrack(const BurnSetup& setup, BurnTrackProducer& producer, qint64 blocks,
                       const std::function<void(const Progress&)>& progress, const std::function<bool()>& cancelled,
                       QString* error) {
  return onLibraryQueue([&] { return burnTrackNow(setup, producer, blocks, progress, cancelled, error); });
}

}  // namespace tessaly

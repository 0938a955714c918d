#include "platform/burn/Burner.h"

#include <libburn/libburn.h>

#include <QByteArray>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace tessaly {

// The header declares the library inside namespace burn when read as C++.
using namespace burn;

namespace {

constexpr int kBlock = 2048;

std::mutex g_libraryMutex;
bool g_started = false;

bool startLibrary(QString* error) {
  std::lock_guard lock(g_libraryMutex);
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

// The most severe pending message of at least SORRY, or `fallback`; the
// queue is emptied.
QString takeMessages(const QString& fallback) {
  QString text;
  char msg[BURN_MSGS_MESSAGE_LEN];
  char severity[80];
  int code = 0, osErrno = 0;
  while (burn_msgs_obtain(const_cast<char*>("SORRY"), &code, msg, &osErrno, severity) > 0) text = QString::fromLocal8Bit(msg);
  burn_msgs_obtain(const_cast<char*>("NEVER"), &code, msg, &osErrno, severity);
  return text.isEmpty() ? fallback : text;
}

void describe(burn_drive_info* info, BurnDrive* out) {
  char adr[BURN_DRIVE_ADR_LEN] = {};
  burn_drive_get_adr(info, adr);
  out->address = QString::fromLocal8Bit(adr);
  out->vendor = QString::fromLatin1(info->vendor).trimmed();
  out->product = QString::fromLatin1(info->product).trimmed();
  burn_drive* drive = info->drive;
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
};

int readSource(burn_source* source, unsigned char* buffer, int size) {
  auto* data = static_cast<ProducerSource*>(source->data);
  const int n = data->producer->produceData(buffer, size);
  if (n < 0) data->failed = true;
  return n;
}

off_t sourceSize(burn_source* source) { return static_cast<ProducerSource*>(source->data)->size; }

int setSourceSize(burn_source* source, off_t size) {
  static_cast<ProducerSource*>(source->data)->size = size;
  return 1;
}

void freeSource(burn_source*) {}  // the data lives on burnTrack()'s stack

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

QList<BurnDrive> Burner::scanDrives(QString* error) {
  QList<BurnDrive> drives;
  if (!startLibrary(error)) return drives;
  burn_drive_info* infos = nullptr;
  unsigned int count = 0;
  // Only one scan at a time: libburn keeps the scanned drives until freed.
  std::lock_guard lock(g_libraryMutex);
  if (burn_drive_scan(&infos, &count) <= 0) {
    if (error) *error = takeMessages(QStringLiteral("The drives could not be listed."));
    return drives;
  }
  for (unsigned int i = 0; i < count; ++i) {
    BurnDrive drive;
    describe(&infos[i], &drive);
    drives << drive;
  }
  for (unsigned int i = 0; i < count; ++i) burn_drive_info_forget(&infos[i], 0);
  burn_drive_info_free(infos);
  return drives;
}

bool Burner::inspectDrive(const QString& address, BurnDrive* drive, QString* error) {
  if (!startLibrary(error)) return false;
  burn_drive_info* infos = nullptr;
  QByteArray adr = address.toLocal8Bit();
  if (burn_drive_scan_and_grab(&infos, adr.data(), 1) != 1) {
    if (error) *error = takeMessages(QStringLiteral("The drive \"%1\" could not be opened.").arg(address));
    return false;
  }
  describe(&infos[0], drive);
  drive->address = address;
  burn_drive_release(infos[0].drive, 0);
  burn_drive_info_free(infos);
  return true;
}

bool Burner::burnTrack(const BurnSetup& setup, BurnTrackProducer& producer, qint64 blocks,
                       const std::function<void(const Progress&)>& progress, const std::function<bool()>& cancelled,
                       QString* error) {
  auto fail = [error](const QString& text) {
    if (error) *error = text;
    return false;
  };
  if (error) error->clear();
  if (!startLibrary(error)) return false;
  if (blocks <= 0) return fail(QStringLiteral("There is nothing to burn."));

  burn_drive_info* infos = nullptr;
  QByteArray adr = setup.driveAddress.toLocal8Bit();
  if (burn_drive_scan_and_grab(&infos, adr.data(), 1) != 1)
    return fail(takeMessages(QStringLiteral("The drive \"%1\" could not be opened.").arg(setup.driveAddress)));
  burn_drive* drive = infos[0].drive;
  auto releaseDrive = [&] {
    burn_drive_release(drive, 0);
    burn_drive_info_free(infos);
  };
  for (int i = 0; i < 50 && burn_disc_get_status(drive) == BURN_DISC_UNREADY; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const burn_disc_status status = burn_disc_get_status(drive);
  if (status != BURN_DISC_BLANK && status != BURN_DISC_FULL && status != BURN_DISC_APPENDABLE) {
    releaseDrive();
    return fail(QStringLiteral("The drive holds no disc that can be written."));
  }

  QString why;
  if (!producer.prepareTrack(&why)) {
    producer.cleanupTrackAfterBurn();
    releaseDrive();
    return fail(why);
  }

  ProducerSource data{&producer, off_t(blocks) * kBlock, false};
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
  bool wasCancelled = false;
  if (ok) {
    burn_drive_set_speed(drive, 0, 0);
    burn_disc_write(opts, disc);
    burn_progress p{};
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
    ok = burn_drive_wrote_well(drive) && !data.failed && !wasCancelled;
    if (!ok && !wasCancelled)
      why = data.failed && !producer.errorString().isEmpty() ? producer.errorString()
                                                               : takeMessages(QStringLiteral("The burn failed."));
    if (ok && progress) progress({blocks, blocks});
  }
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

}  // namespace tessaly

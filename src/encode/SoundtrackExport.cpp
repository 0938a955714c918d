/*
 * Writes a project's soundtrack to an audio file. exportProjectSoundtrack installs a fresh mixer
 * on the project, mixes for export and passes the composition and fades to exportSoundtrack.
 * exportSoundtrack runs an AudioExportSession and blocks its caller until the session ends. While
 * it runs, the project's reading interrupt cancels it.
 */
#include "encode/SoundtrackExport.h"

#include "encode/NSAudioMixerObject.h"
#include "model/SlideshowProject.h"
#include "platform/media/AudioExportSession.h"

#include <QFile>

#include <condition_variable>
#include <mutex>

namespace tessaly {

std::shared_ptr<AudioExportSession> exportProjectSoundtrack(SlideshowProject& project, const QString& path,
                                                            const SoundtrackExportHooks& hooks) {
  auto mixer = std::make_shared<NSAudioMixerObject>();
  project.setAudioMixer(mixer);
  mixer->mixProjectAudio();
  // The export's cancel (and its early end) ends the songs' readings too,
  // so the soundtrack never waits on a helper that stopped answering.
  const std::shared_ptr<ReadingInterrupt> interrupt = project.exportReadingInterrupt();
  struct Session {
    std::mutex mutex;
    std::weak_ptr<AudioExportSession> exporter;
    bool interrupted = false;
  };
  const auto session = std::make_shared<Session>();
  // The interrupt may fire before the session exists; the flag records it so the started hook can
  // cancel the session once it is handed over.
  const int step = interrupt->add([session] {
    std::lock_guard lock(session->mutex);
    session->interrupted = true;
    if (const auto exporter = session->exporter.lock()) exporter->cancelExport();
  });
  SoundtrackExportHooks withInterrupt = hooks;
  withInterrupt.started = [session, started = hooks.started](const std::shared_ptr<AudioExportSession>& exporter) {
    {
      // Shares the interrupt step's mutex, so an interrupt either comes first and is caught here,
      // or comes later and finds the stored exporter.
      std::lock_guard lock(session->mutex);
      session->exporter = exporter;
      if (session->interrupted) exporter->cancelExport();
    }
    if (started) started(exporter);
  };
  auto exporter = exportSoundtrack(mixer->composition(), mixer->audioMix(), path, withInterrupt);
  // Removed only after the blocking export has returned, so the step covers the whole run.
  interrupt->remove(step);
  return exporter;
}

std::shared_ptr<AudioExportSession> exportSoundtrack(const AudioComposition& composition, const AudioMix& mix,
                                                     const QString& path, const SoundtrackExportHooks& hooks) {
  QFile::remove(path);
  auto exporter = std::make_shared<AudioExportSession>(composition, mix);
  exporter->setOutputPath(path);
  if (hooks.started) hooks.started(exporter);

  if (hooks.cancelled) exporter->setCancelQuery(hooks.cancelled);
  if (hooks.progress) {
    exporter->setProgressObserver([progress = hooks.progress, reported = -1.0f](float fraction) mutable {
      // Reports only steps of at least 0.01, plus every 1.0; reported starts at -1 so the first
      // call passes. After 0.50 has been reported, 0.505 is dropped and 0.51 is reported.
      if (fraction < reported + 0.01f && fraction < 1.0f) return;
      reported = fraction;
      progress(fraction);
    });
  }
  // The calling thread sleeps until the export's thread says it has ended.
  struct End {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
  };
  const auto end = std::make_shared<End>();
  exporter->exportAsynchronously([end, path, weak = std::weak_ptr<AudioExportSession>(exporter)] {
    // An export that did not complete leaves no partial file at the path.
    if (auto e = weak.lock(); e && e->status() != AudioExportSession::Status::Completed) QFile::remove(path);
    {
      std::lock_guard lock(end->mutex);
      end->done = true;
    }
    end->changed.notify_all();
  });
  std::unique_lock lock(end->mutex);
  // The predicate also covers an end that was signalled before this wait began.
  end->changed.wait(lock, [&] { return end->done; });
  return exporter;
}

}  // namespace tessaly

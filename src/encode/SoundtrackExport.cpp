#include "encode/SoundtrackExport.h"

#include "encode/NSAudioMixerObject.h"
#include "model/SlideshowProject.h"
#include "platform/media/AudioExportSession.h"

#include <QFile>

#include <atomic>
#include <thread>

namespace tessaly {

std::shared_ptr<AudioExportSession> exportProjectSoundtrack(SlideshowProject& project, const QString& path,
                                                            const SoundtrackExportHooks& hooks) {
  auto mixer = std::make_shared<NSAudioMixerObject>();
  project.setAudioMixer(mixer);
  mixer->mixProjectAudio();
  return exportSoundtrack(mixer->composition(), mixer->audioMix(), path, hooks);
}

std::shared_ptr<AudioExportSession> exportSoundtrack(const AudioComposition& composition, const AudioMix& mix,
                                                     const QString& path, const SoundtrackExportHooks& hooks) {
  QFile::remove(path);
  auto exporter = std::make_shared<AudioExportSession>(composition, mix);
  exporter->setOutputPath(path);
  if (hooks.started) hooks.started(exporter);

  auto done = std::make_shared<std::atomic<bool>>(false);
  exporter->exportAsynchronously([done, path, weak = std::weak_ptr<AudioExportSession>(exporter)] {
    if (auto e = weak.lock(); e && e->status() != AudioExportSession::Status::Completed) QFile::remove(path);
    *done = true;
  });

  auto lastReport = std::chrono::steady_clock::now();
  while (!*done) {
    const auto status = exporter->status();
    if (hooks.cancelled && hooks.cancelled() &&
        (status == AudioExportSession::Status::Waiting || status == AudioExportSession::Status::Exporting))
      exporter->cancelExport();
    std::this_thread::sleep_for(hooks.pollStep);
    if (hooks.progress && std::chrono::steady_clock::now() - lastReport >= hooks.progressInterval) {
      lastReport = std::chrono::steady_clock::now();
      hooks.progress(exporter->progress());
    }
  }
  return exporter;
}

}  // namespace tessaly

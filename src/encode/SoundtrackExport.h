#pragma once
// The first step of every movie export: the open project's mix written to
// the temporary M4A soundtrack, with progress reports and cancel.

#include <QString>

#include <functional>
#include <memory>

namespace tessaly {

class AudioComposition;
class AudioExportSession;
class SlideshowProject;
struct AudioMix;

struct SoundtrackExportHooks {
  // Asked before each block of the export (on its thread); true cancels it.
  std::function<bool()> cancelled;
  // The export's fraction done, called on the export's thread each time it
  // has grown by a hundredth.
  std::function<void(float progress)> progress;
  // Receives the session as soon as it exists, so another thread can cancel it.
  std::function<void(const std::shared_ptr<AudioExportSession>&)> started;
};

// Installs a fresh mixer as the project's audio mixer, mixes the project's
// audio and exports it to `path` (removed first, and removed again when the
// export does not complete), waiting on the calling thread until it ends.
// Returns the ended session: its status() says whether it completed.
std::shared_ptr<AudioExportSession> exportProjectSoundtrack(SlideshowProject& project, const QString& path,
                                                            const SoundtrackExportHooks& hooks);

// The same for a mix made elsewhere (the DVD menu's soundtrack).
std::shared_ptr<AudioExportSession> exportSoundtrack(const AudioComposition& composition, const AudioMix& mix,
                                                     const QString& path, const SoundtrackExportHooks& hooks);

}  // namespace tessaly

#pragma once
// The one road by which the application opens a sound file to read its
// samples (the renderer of the player and the soundtrack export, the movie
// export's soundtrack reader, the waveforms): every such caller goes through
// openSound() instead of AudioFileReader::open.
//
// Until a route is installed the sound is decoded in this process (tests,
// tools and benchmarks that install none); the application installs, at
// start, a route that gives each stream a bounded helper process of its own
// (platform/decode), and removes it before it ends.
//
// Thread safety: any thread; a call holds its own reference to the route.

#include "platform/media/SoundStream.h"

#include <QString>

#include <functional>
#include <memory>

namespace tessaly {

class SoundStreamRoute {
 public:
  struct Streams {
    std::function<std::unique_ptr<SoundStream>(const QString& path, AudioReadFormat format, QString* error)> sound;
  };

  // Opens the file for reading from its start as AudioFileReader::open does.
  // nullptr with *error set when it cannot be opened.
  static std::unique_ptr<SoundStream> openSound(const QString& path, AudioReadFormat format = {},
                                                QString* error = nullptr);

  // Installs a route, or goes back to decoding in process with nullptr.
  static void install(std::shared_ptr<const Streams> streams);
};

}  // namespace tessaly

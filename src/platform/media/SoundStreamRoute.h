#pragma once
// The one road by which the application opens a sound file to read its
// samples (the renderer of the player and the soundtrack export, the movie
// export's soundtrack reader, the waveforms): every such caller goes through
// openSound() instead of AudioFileReader::open.
//
// The application installs, at start, a route that gives each stream a
// bounded helper process of its own (platform/decode), and removes it before
// it ends; tests, tools and benchmarks install one that decodes in their own
// process (installInProcessDecoding). With no route installed no sound file
// opens: the call is refused in words.
//
// Thread safety: any thread; a call holds its own reference to the route.

#include "platform/media/ReadingInterrupt.h"
#include "platform/media/SoundStream.h"

#include <QString>

#include <functional>
#include <memory>

namespace tessaly {

class SoundStreamRoute {
 public:
  struct Streams {
    // `interrupt` (may be null): ends the stream's reading from another
    // thread, its open included; a stream in this process may ignore it.
    std::function<std::unique_ptr<SoundStream>(const QString& path, AudioReadFormat format, QString* error,
                                               const std::shared_ptr<ReadingInterrupt>& interrupt)>
        sound;
    // May be empty: gets ready for streams to be opened soon (the helper
    // route starts their helpers ahead, so an open does not wait for one).
    std::function<void()> prepare;
  };

  // Opens the file for reading from its start as AudioFileReader::open does.
  // nullptr with *error set when it cannot be opened. `interrupt`, when
  // given, ends the stream's reading at once when it is interrupted (the
  // open, a read or a seek waiting on a helper returns; nothing is read
  // after).
  static std::unique_ptr<SoundStream> openSound(const QString& path, AudioReadFormat format = {},
                                                QString* error = nullptr,
                                                const std::shared_ptr<ReadingInterrupt>& interrupt = {});

  // Sound is about to be played (a show set up, a player made): the route
  // gets ready, so the streams opened next start reading at once. Returns
  // at once; nothing is opened.
  static void prepare();

  // Installs a route, or none with nullptr; gives back the one it replaces.
  static std::shared_ptr<const Streams> install(std::shared_ptr<const Streams> streams);
};

}  // namespace tessaly

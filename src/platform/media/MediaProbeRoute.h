#pragma once
// The one road by which the application probes clip and sound files a person
// brings (their size, length, rate, streams and tags): every caller outside
// the readers goes through these functions instead of ClipReader::probe and
// AudioFileReader::probe.
//
// The application installs, at start, a route that probes in bounded helper
// processes (platform/decode), and removes it before it ends; tests, tools
// and benchmarks install one that probes in their own process
// (installInProcessDecoding). With no route installed nothing is probed:
// every call is refused in words.
//
// Thread safety: any thread; a call holds its own reference to the route.

#include "platform/media/AudioFileReader.h"
#include "platform/media/ClipReader.h"

#include <functional>
#include <memory>

namespace tessaly {

class MediaProbeRoute {
 public:
  struct Probes {
    std::function<ClipInfo(const QString& path, QString* error)> clip;
    std::function<AudioFileInfo(const QString& path, QString* error)> sound;
  };

  // Same contracts as ClipReader::probe and AudioFileReader::probe.
  static ClipInfo probeClip(const QString& path, QString* error = nullptr);
  static AudioFileInfo probeSound(const QString& path, QString* error = nullptr);

  // Installs probes (both set), or none with nullptr; gives back the ones it
  // replaces.
  static std::shared_ptr<const Probes> install(std::shared_ptr<const Probes> probes);
};

}  // namespace tessaly

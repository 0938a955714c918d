#pragma once
// Writes a composition with its volume settings to an M4A file: Apple
// Lossless (ALAC), 16-bit, 44,100 Hz, stereo. The file is a soundtrack that
// every reader encodes again (the movie's AAC, a DVD's MPEG audio), so it
// is kept lossless: no second lossy generation in the result, and it takes
// a fraction of the time an AAC encoding would.
//
// The export runs on a thread of its own. Poll status() and progress() from
// any thread; cancelExport() from any thread stops it at once (a file's
// reading waiting on its helper is ended, not waited for). The
// file appears under its name only when the export completes: it is written
// beside it under a temporary name, which is removed on failure or cancel.
// The destructor cancels a running export and waits for its thread.

#include "platform/media/AudioComposition.h"
#include "platform/media/AudioMix.h"

#include <QString>

#include <functional>
#include <memory>

namespace tessaly {

class AudioExportSession {
 public:
  // The numbers are the ones callers compare with.
  enum class Status { Unknown = 0, Waiting = 1, Exporting = 2, Completed = 3, Failed = 4, Cancelled = 5 };

  AudioExportSession(AudioComposition composition, AudioMix mix = {});
  ~AudioExportSession();
  AudioExportSession(const AudioExportSession&) = delete;
  AudioExportSession& operator=(const AudioExportSession&) = delete;

  // The file to write (".m4a"). An existing file there is replaced only when
  // the export completes.
  void setOutputPath(const QString& path);
  QString outputPath() const;
  // Both set before the start, both called on the export's thread before
  // (the query) and after (the observer, with the fraction done) each
  // block: a query answering true cancels the export as cancelExport() does.
  void setCancelQuery(std::function<bool()> query);
  void setProgressObserver(std::function<void(float progress)> observer);

  // Starts the export; `completion` runs on the export's thread once it has
  // ended, whatever the status. Call once.
  void exportAsynchronously(std::function<void()> completion = {});
  // Runs the export on the calling thread and returns its final status.
  Status exportSynchronously();

  Status status() const;
  // The fraction done, 0..1.
  float progress() const;
  void cancelExport();
  // Why the export failed; empty otherwise.
  QString errorString() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> d;
};

}  // namespace tessaly

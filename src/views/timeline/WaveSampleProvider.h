#pragma once
// Decodes one song in the background and reduces it to one peak per bin of
// 50 sample frames (44,100 Hz stereo float), for the waveform strip.
//
// Made and used on the main thread. createSampleData() decodes on a thread
// of its own; everything the decode reports (status changes, then the
// finish) reaches the delegate on the main thread, in that order, and only
// while this provider lives: destroying it stops the decode and drops what
// it had not delivered yet (its reading is ended at once, whatever the
// helper reading the song does).

#include "platform/media/AudioFileReader.h"
#include "platform/media/ReadingInterrupt.h"
#include "views/timeline/WaveformStripMath.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace tessaly {

class WaveSampleProvider;

// Both calls are optional (the defaults do nothing); main thread.
class WaveSampleProviderDelegate {
 public:
  virtual ~WaveSampleProviderDelegate() = default;
  virtual void statusUpdated(WaveSampleProvider* provider) { (void)provider; }
  virtual void sampleProcessed(WaveSampleProvider* provider) { (void)provider; }
};

class WaveSampleProvider : public QObject {
  Q_OBJECT
 public:
  enum Status { kProcessing = 0, kLoaded = 1, kFailed = 2 };

  // Status 0 "Processing"; the title is `title` (the song's own, when the
  // caller knows it: a project's copy of a song has a made-up file name), or
  // else the file's name, until the file's tags say otherwise.
  explicit WaveSampleProvider(const QString& audioPath, QObject* parent = nullptr, const QString& title = QString());
  ~WaveSampleProvider() override;

  // Starts the decode (once).
  void createSampleData();
  // Decode threads not finished yet, in the whole process; a thread has
  // queued all its reports before it leaves this count (tests wait on it).
  static int decodesRunning();
  // Stops every decode thread of the process and waits until none runs
  // (what they had not reported is dropped). Called before the project they
  // read from closes; they never wait for the calling thread. With a
  // deadline (the quit's) the wait ends then: false when a thread was still
  // running (held in a read that never returns); it is left to itself, and
  // touches nothing but what it holds and the main queue.
  static bool endAllDecodes(std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

  int status() const { return status_; }
  QString statusMessage() const { return statusMessage_; }
  QString audioPath() const { return audioPath_; }
  // "<artist> - <title>" from the file's tags, or "<title>", else the title
  // given, else the file name.
  QString title() const { return title_; }
  int binSize() const { return WaveformStripMath::kBinSize; }
  int extAFNumChannels() const { return 2; }
  // 44100 over the file's own sample rate (0 until known).
  double extAFRateRatio() const { return extAFRateRatio_; }
  // Decoded length in whole seconds, and as minutes and the remaining seconds.
  int lengthInSec() const { return lengthInSec_; }
  int minute() const { return minute_; }
  int sec() const { return sec_; }
  // The file's facts as its reading found them (once the status is 1), so a
  // player of the song needs no probe of its own.
  const AudioFileInfo& soundInfo() const { return soundInfo_; }
  // One peak per bin, clamped to 0..1 (filled once the status is 1).
  const std::vector<float>& normalizedData() const { return normalizedData_; }
  // The display values at a resolution (see WaveformStripMath).
  std::vector<float> dataForResolution(int resolution) const;

  // Not owned; may be null.
  WaveSampleProviderDelegate* delegate() const { return delegate_; }
  void setDelegate(WaveSampleProviderDelegate* delegate) { delegate_ = delegate; }

 private:
  struct Result;
  static void processSample(const QString& path, std::shared_ptr<ReadingInterrupt> cancelled,
                            QPointer<WaveSampleProvider> receiver);
  void status(int code, const QString& message);
  void finish(const Result& result);

  QString audioPath_;
  QString title_;
  int status_ = kProcessing;
  QString statusMessage_;
  double extAFRateRatio_ = 0;
  int lengthInSec_ = 0;
  int minute_ = 0;
  int sec_ = 0;
  AudioFileInfo soundInfo_;
  std::vector<float> normalizedData_;
  WaveSampleProviderDelegate* delegate_ = nullptr;
  // Stops the decode: ends its reading at once (a helper that stopped
  // answering is ended, not waited for) and drops what it had not reported.
  std::shared_ptr<ReadingInterrupt> cancelled_;
  bool started_ = false;
};

}  // namespace tessaly

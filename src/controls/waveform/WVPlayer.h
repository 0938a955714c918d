#pragma once
// What the audio preview view needs of a player: the sound file it holds,
// whether it plays, where it is, and seeking. WVFilePlayer plays one file
// through the media layer (silently where there is no sound device).
//
// Main thread only.

#include "platform/media/AudioAsset.h"

#include <QObject>

#include <memory>

namespace tessaly {

class AudioPlayer;

class WVPlayer : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // The file being played, with what its header says; no path when none.
  virtual AudioAsset currentItem() const = 0;
  // 0 paused, 1 playing.
  virtual double rate() const = 0;
  virtual void setRate(double rate) = 0;
  virtual double currentTime() const = 0;  // seconds
  virtual void seekToTime(double seconds) = 0;

 signals:
  void currentItemChanged();
  void rateChanged();
};

class WVFilePlayer : public WVPlayer {
  Q_OBJECT

 public:
  explicit WVFilePlayer(QObject* parent = nullptr);
  ~WVFilePlayer() override;

  // Opens a sound file (or, with an empty path, nothing); false when the
  // file has no sound it can play.
  bool setCurrentItem(const QString& path);

  AudioAsset currentItem() const override { return item_; }
  double rate() const override;
  void setRate(double rate) override;
  double currentTime() const override;
  void seekToTime(double seconds) override;

 private:
  AudioAsset item_;
  std::unique_ptr<AudioPlayer> player_;
};

}  // namespace tessaly

/*
 * A plain store for an audio player's settings: setters only record values, and nothing here
 * decodes, plays or reports progress.
 */
#pragma once
// A holder of an audio player's properties. It plays nothing: callers that
// want sound use the media layer's AudioPlayer.

#include <QByteArray>
#include <QString>
#include <QVariantMap>

namespace tessaly {

class WVAudioPlayer {
 public:
  bool playing() const { return playing_; }
  quint32 numberOfChannels() const { return numberOfChannels_; }
  double duration() const { return duration_; }
  QString url() const { return url_; }
  void setUrl(const QString& url) { url_ = url; }
  QByteArray data() const { return data_; }
  void setData(const QByteArray& data) { data_ = data; }
  QVariantMap settings() const { return settings_; }
  float volume() const { return volume_; }
  // No range is enforced; any float is kept and returned as given.
  void setVolume(float volume) { volume_ = volume; }
  float rate() const { return rate_; }
  void setRate(float rate) { rate_ = rate; }
  double currentTime() const { return currentTime_; }
  // Stored as given, with no check against duration() or against negative values.
  void setCurrentTime(double seconds) { currentTime_ = seconds; }
  qint64 numberOfLoops() const { return numberOfLoops_; }
  void setNumberOfLoops(qint64 loops) { numberOfLoops_ = loops; }
  bool meteringEnabled() const { return meteringEnabled_; }
  void setMeteringEnabled(bool enabled) { meteringEnabled_ = enabled; }

 private:
  // No member of this class writes playing_, numberOfChannels_, duration_ or settings_, so their
  // getters return these initial values.
  bool playing_ = false;
  quint32 numberOfChannels_ = 0;
  double duration_ = 0;
  QString url_;
  QByteArray data_;
  QVariantMap settings_;
  float volume_ = 1.0f;
  float rate_ = 1.0f;
  double currentTime_ = 0;
  qint64 numberOfLoops_ = 0;
  bool meteringEnabled_ = false;
};

}  // namespace tessaly

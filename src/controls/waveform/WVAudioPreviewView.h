#pragma once
// An overview of the sound a player holds: its waveform, read in the
// background, a playhead that follows the player, seeking by click, Space
// to play or pause and Ctrl-Left/Right to jump 3 s, and prompts while the
// overview is read or when there is no sound. Main thread only.

#include "controls/waveform/WVMonoWaveformView.h"
#include "controls/waveform/WVPlayer.h"

#include <QPointer>

class QTimer;

namespace tessaly {

class JHAVAssetSampleDataProvider;

class WVAudioPreviewView : public WVMonoWaveformView {
  Q_OBJECT
  Q_PROPERTY(bool isReadingOverview READ isReadingOverview NOTIFY isReadingOverviewChanged)

 public:
  explicit WVAudioPreviewView(QWidget* parent = nullptr);
  ~WVAudioPreviewView() override;

  // Not owned. Setting a player follows its time and reads its sound.
  WVPlayer* player() const { return player_; }
  void setPlayer(WVPlayer* player);

  QColor playheadColor() const { return playheadColor_; }
  void setPlayheadColor(const QColor& color);
  bool isReadingOverview() const { return readingOverview_; }
  bool isAssetUnplayable() const { return assetUnplayable_; }
  quint64 playheadPosition() const { return playheadPosition_; }
  double assetDuration() const { return assetDuration_; }

  // Reads the sound of the player's current item into the overview, on a
  // pool thread; a read still running for an older item is abandoned.
  void readFirstAudioTrackOfPlayer();
  // Seeks the player to the time under x.
  void seekPlayerToXPoint(double x);
  // Space, Ctrl-Left and Ctrl-Right; true when the key was used.
  bool performKeyEquivalent(QKeyEvent* event);

 signals:
  void isReadingOverviewChanged(bool reading);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void setPlayheadPosition(double seconds);
  void setReadingOverview(bool reading);
  void cancelReading();
  void drawPrompt(QPainter& painter, const QString& text);
  QRectF playheadBand(quint64 position) const;

  QPointer<WVPlayer> player_;
  QMetaObject::Connection itemConnection_;
  QTimer* timeObserver_;
  QColor playheadColor_;
  bool readingOverview_ = false;
  bool assetUnplayable_ = false;
  quint64 playheadPosition_ = 0;
  double assetDuration_ = 0;
  quint64 readGeneration_ = 0;
  std::shared_ptr<JHAVAssetSampleDataProvider> reading_;
};

}  // namespace tessaly

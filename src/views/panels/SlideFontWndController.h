#pragma once
// The font panel window ("FontPanelWindow"): the caption of the current
// slide as text, font family, size, colour and angle, and its position as
// the preview drags it. Every change posts "NOTIFY_FONT_INFO_CHANGED" with
// the whole caption dictionary (fontDict) as object and no user information:
//
//   "Text"                 the text field
//   "FontSize"             the size slider (int)
//   "FontAngle"            minus the knob's angle in degrees, truncated (int)
//   "FontName"             the family chosen in the pop-up
//   "FontColor"            the colour well (QColor)
//   "FontPositionOffsetX"  the running horizontal offset of preview drags
//   "FontPositionOffsetY"  minus the running vertical offset
//
// Other keys of a loaded dictionary ("Usage", ...) are kept. Changes made
// in the panel put the project into caption editing mode (status 2); Done
// leaves it (status 0) and posts the dictionary once more.
//
// Made once at start-up and kept. Main thread only.

#include "platform/NotificationCenter.h"

#include <QVariantMap>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSlider;

namespace tessaly {
class RSCircularSlider;
}

namespace tessaly {

class ColorWell;

class SlideFontWndController : public QWidget {
  Q_OBJECT

 public:
  explicit SlideFontWndController(QWidget* parent = nullptr);
  ~SlideFontWndController() override;

  const QVariantMap& fontDict() const { return fontDict_; }
  // Replaces the dictionary and shows it: the text (empty when missing), the
  // colour (kept when missing), the size (0 when missing), the knob at minus
  // "FontAngle" degrees, the family when the caption names one, and the
  // caption's own offsets as the start of the next preview drag.
  void setFontDict(const QVariantMap& dict);

  QLineEdit* textField() const { return textField_; }
  QComboBox* mFontPopup() const { return mFontPopup_; }
  ColorWell* fontColorWell() const { return fontColorWell_; }
  QSlider* fontSizeSlider() const { return fontSizeSlider_; }
  RSCircularSlider* m_angleCircleSlider() const { return m_angleCircleSlider_; }
  QPushButton* doneButton() const { return doneButton_; }
  int offsetX() const { return offsetX_; }
  int offsetY() const { return offsetY_; }

  // Reads the controls into fontDict and posts it (SetFontInfo enters
  // caption editing first).
  void SetFontInfo();
  void SetFontInfoWithoutStatus();

 public slots:
  void sliderChanged(tessaly::RSCircularSlider* sender);
  void EditFontDone();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void windowDidLoad();
  void TextPositionChanged(const Notification& note);
  void selectFamily(const QString& family);

  QVariantMap fontDict_;
  QLineEdit* textField_;
  QComboBox* mFontPopup_;
  ColorWell* fontColorWell_;
  QSlider* fontSizeSlider_;
  RSCircularSlider* m_angleCircleSlider_;
  QPushButton* doneButton_;
  int offsetX_ = 0;
  int offsetY_ = 0;
  ObserverGuard positionObservation_;
};

}  // namespace tessaly

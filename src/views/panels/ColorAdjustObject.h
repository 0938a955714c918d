#pragma once
// The colour-adjust window: saturation, brightness and contrast of the
// current slide's picture. Every slider movement and Reset post
// "NSNOTIFY_COLORADJUST_CHANGED" with the whole dictionary {"Saturation",
// "Brightness", "Contrast"} (floats) as object and no user information; the
// main window controller previews it. OK posts it with the user information
// {"Action": "OK"}, which makes the controller write the adjusted picture,
// and closes the window. Closing the window another way applies nothing.
//
// ColorAdjustObject (made once with the main window) opens the window for
// the toolbox's "ColorAdjust" tool and says when it closes (OK, its close
// box, or a hide by anyone). Main thread only.

#include "platform/NotificationCenter.h"
#include "views/panels/PanelPlacement.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

class QPushButton;
class QSlider;

namespace tessaly {

class ColorAdjustWindowController : public QWidget {
  Q_OBJECT

 public:
  // The sliders read in hundredths: saturation 0..2, brightness -1..1,
  // contrast 0.25..4.
  static constexpr double kSliderScale = 100.0;

  explicit ColorAdjustWindowController(QWidget* parent = nullptr);

  // {"Saturation": 1.0, "Brightness": 0.0, "Contrast": 1.0}
  static QVariantMap defaultColorDict();
  const QVariantMap& colorDict() const { return colorDict_; }

  QSlider* slider1() const { return slider1_; }  // saturation
  QSlider* slider2() const { return slider2_; }  // brightness
  QSlider* slider3() const { return slider3_; }  // contrast
  QPushButton* resetButton() const { return resetButton_; }
  QPushButton* okButton() const { return okButton_; }

 public slots:
  void Slide1Changed();
  void Slide2Changed();
  void Slide3Changed();
  void ResetButtonClicked();
  void OKButtonClicked();

 private:
  void store(const char* key, const QSlider* slider);
  void post(const QVariantMap& userInfo = {});
  void showDefaults();

  QVariantMap colorDict_;
  QSlider* slider1_;
  QSlider* slider2_;
  QSlider* slider3_;
  QPushButton* resetButton_;
  QPushButton* okButton_;
};

class ColorAdjustObject : public QObject {
  Q_OBJECT

 public:
  explicit ColorAdjustObject(QObject* parent = nullptr);
  ~ColorAdjustObject() override;

  // Makes the window and observes "NOTIFY_TOOLBOX_BUTTON_CLICKED".
  void awakeFromNib();
  ColorAdjustWindowController* colorWndController() const { return colorWndController_; }

 signals:
  void panelClosed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<ColorAdjustWindowController> colorWndController_;
  ObserverGuard toolboxObservation_;
  PanelPlace place_;  // where it was last put beside the main window
};

}  // namespace tessaly

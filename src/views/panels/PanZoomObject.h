#pragma once
// The pan-and-zoom panel: a zoom slider, a rotation knob (and an optional
// linear rotation slider) and two buttons that store the edited motion as
// the current slide's start or end. Every change is posted as
// "NOTIFY_PANZOOM_CHANGED" with the object {"NAME", "VALUE"} and no user
// information:
//
//   "SCALE"  the zoom slider's value (the controller uses VALUE / 50)
//   "ROTATE" minus the knob's angle in radians, or the rotation slider's value
//   "START"  0.0, from the set-start button
//   "END"    0.0, from the set-end button
//
// A zoom or rotation value equal to the last one sent (remembered separately,
// from 0, never reset) is not sent again; START and END are sent on every
// press. Using the zoom or rotation puts the project into pan-and-zoom
// editing mode (status 3), where drags in the preview pan the picture.
// The panel's closing (its close box, or hidden) is told by panelClosed().
//
// Made once with the main window; awakeFromNib() hooks it up. Main thread only.

#include "platform/NotificationCenter.h"
#include "views/panels/PanelPlacement.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class QPushButton;
class QSlider;
class QWidget;

namespace tessaly {
class RSCircularSlider;
}

namespace tessaly {

class PanZoomObject : public QObject {
  Q_OBJECT

 public:
  explicit PanZoomObject(QObject* parent = nullptr);
  ~PanZoomObject() override;

  // Observes the toolbox and sets the knob up (radians, centre and inner
  // positions allowed, angle 0 at distance 40, its action sliderChanged).
  void awakeFromNib();

  QWidget* panzoomPanel() const { return panzoomPanel_; }
  QSlider* scaleSlider() const { return scaleSlider_; }
  RSCircularSlider* m_scaleSlider() const { return m_scaleSlider_; }
  QPushButton* setStartFrameButton() const { return startButton_; }
  QPushButton* setEndFrameButton() const { return endButton_; }
  // Shows a slide's motion in the controls (the zoom slider at zoom x 50
  // within its range, the knob at minus the turn about z, in radians)
  // without posting it; the next change counts from there.
  void showMotion(double zoom, double rotation);

 public slots:
  // "NOTIFY_TOOLBOX_BUTTON_CLICKED" with "PanZoom" opens the panel.
  void PanzoomButtonClicked();
  void sliderScaleChanged();
  void sliderChanged(tessaly::RSCircularSlider* sender);
  void sliderRotateChanged(double value);
  void SetStartFrameButtonClicked();
  void SetEndFrameButtonClicked();

 signals:
  // The panel was closed (its close box) or hidden.
  void panelClosed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void post(const char* name, double value);
  static void enterPanZoomEditing();

  QPointer<QWidget> panzoomPanel_;
  QSlider* scaleSlider_ = nullptr;
  RSCircularSlider* m_scaleSlider_ = nullptr;
  QPushButton* startButton_ = nullptr;
  QPushButton* endButton_ = nullptr;
  double lastFloatValue_ = 0;
  double lastFloatValue_Ratation_ = 0;
  ObserverGuard toolboxObservation_;
  PanelPlace place_;  // where it was last put beside the main window
};

}  // namespace tessaly

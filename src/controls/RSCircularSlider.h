#pragma once
// A round two-dimensional control: a knob inside (or on the rim of) a circle
// whose value is a polar pair, an angle and a distance from the centre. It
// sends its action to its target whenever the knob moves, like a button.
//
// The angle is stored in radians (0 along +x, counter-clockwise positive);
// setAngle()/getAngle() speak the chosen angle units. Main thread only.

#include "controls/RSCircularSliderMath.h"

#include <QByteArray>
#include <QPointer>
#include <QWidget>

class QDataStream;

namespace tessaly {

class RSCircularSlider : public QWidget {
  Q_OBJECT

 public:
  enum AngleUnits : int { RSAngleRadians = 0, RSAngleCompassDegrees = 1 };

  explicit RSCircularSlider(QWidget* parent = nullptr);
  ~RSCircularSlider() override;

  // The action is the name of a slot or Q_INVOKABLE method of the target
  // taking the slider: "sliderMoved(tessaly::RSCircularSlider*)" is sent as
  // "sliderMoved". The target is not owned.
  QObject* target() const { return target_; }
  void setTarget(QObject* target) { target_ = target; }
  QByteArray action() const { return action_; }
  void setAction(const QByteArray& action) { action_ = action; }
  // Sends the action to the target; false when there is no action or the
  // target has no such method.
  bool sendAction();
  bool sendAction(const QByteArray& action, QObject* target);

  bool isContinuous() const { return continuous_; }
  void setContinuous(bool continuous) { continuous_ = continuous; }
  // Enabled state is the widget's own: a disabled slider ignores the mouse
  // and draws faded.

  void setAngle(float angle, float distance);      // angle in angleUnits()
  void getAngle(float* angle, float* distance) const;  // either may be null
  void setXOffset(float x, float y);
  void getXOffset(float* x, float* y) const;
  float angle() const { return angle_; }        // radians
  float distanceValue() const { return distance_; }

  bool constrainAngle(float& angle, float& distance) const;
  bool snapAngle(float& angle, float& distance) const;
  void constrainState();

  bool allowsCenterPoint() const { return rules_.allowsCenter; }
  void setAllowsCenterPoint(bool allows);
  bool allowsNonEdgePositions() const { return rules_.allowsNonEdge; }
  void setAllowsNonEdgePositions(bool allows);
  float maximumDistance() const { return rules_.maxDistance; }
  void setMaximumDistance(float distance);
  int angleUnits() const { return angleUnits_; }
  void setAngleUnits(int units) { angleUnits_ = units; }
  int snapBehavior() const { return rules_.snapBehavior; }
  void setSnapBehavior(int behavior);
  int numberOfSnapMarks() const { return rules_.snapMarks; }
  void setNumberOfSnapMarks(int marks);
  int drawTicksBehavior() const { return drawSnapBehavior_; }
  void setDrawTicksBehavior(int behavior);
  // 0 follows the system, 1 blue, 2 graphite, 3 drawn with paths; -1 means 0.
  int appearance() const { return appearance_; }
  void setAppearance(int appearance);
  int ballRadius() const { return ballRadius_; }
  bool isBallHighlighted() const { return ballHighlighted_; }

  // Places the knob nearest to a point given in this widget's coordinates.
  void setBallToClosestFitForLocation(QPointF widgetPoint);

  // Sequential archive of the slider's settings, class version 3. Reading
  // follows the stored version; what an older version lacks keeps its default.
  static constexpr int kClassVersion = 3;
  void encodeWithCoder(QDataStream& stream) const;
  bool initWithCoder(QDataStream& stream, int classVersion);

  // Pictures by name, made once per process: the bundle's "controls" folder
  // when it has them, else drawn here.
  static QPixmap baseImageWithCenter(bool center, bool nonEdge, bool big);
  static QPixmap knobImageWithTint(int tint, bool highlighted, bool big);

  QSize sizeHint() const override { return QSize(80, 80); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool shiftHeld() const;
  int tint() const;
  QPointF toUp(QPointF widgetPoint) const;    // widget -> y upwards
  QPointF toWidget(QPointF upPoint) const;    // y upwards -> widget
  void storeIfChanged(float angle, float distance);
  void trackTo(QPointF widgetPointer, Qt::KeyboardModifiers modifiers);

  QPointer<QObject> target_;
  QByteArray action_;
  bool continuous_ = true;
  RSConstraints rules_;
  int ballRadius_ = 0;
  int appearance_ = 0;
  float angle_ = 0;
  float distance_ = 1.0f;
  int angleUnits_ = RSAngleRadians;
  int drawSnapBehavior_ = RSSnapNever;
  bool ballHighlighted_ = false;

  // Drag state.
  bool tracking_ = false;
  RSDragTracker tracker_;
  QPointF lastPointer_;
  Qt::KeyboardModifiers trackingModifiers_;
};

}  // namespace tessaly

/*
 * Draws and drives a circular two-dimensional control: a knob placed by an angle and a distance
 * from the dial's centre. The angle is kept in radians and converted at the public setters and
 * getters when the units are compass degrees. Every stored value passes through constrainAngle(),
 * which applies rules_ and the Shift state, and changing a placement rule constrains the current
 * state again. Mouse tracking computes positions in y-up coordinates and sends the action on
 * release, and also during the drag when continuous_ is set. Painting uses cached pictures or path
 * drawing, and the archive methods read and write the state as a versioned single-precision
 * stream.
 */
#include "controls/RSCircularSlider.h"

#include "controls/ControlsConstants.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"

#include <QDataStream>
#include <QGuiApplication>
#include <QHash>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <numbers>

namespace tessaly {

namespace {

// The dial's look drawn with paths, shared by appearance 3, sizes without
// pictures and the stand-in base pictures. `rect` is the widget's bounds,
// y upwards inside `toWidget`.
void drawPathBase(QPainter& painter, QSizeF bounds, bool center, bool nonEdge, double alpha,
                  const QTransform& toWidget) {
  // The dial is inset 10.5 points on each side; the half point puts the 1-point outline on pixel
  // centres.
  const QRectF dial(10.5, 10.5, bounds.width() - 21, bounds.height() - 21);
  // The centre dot is always 7 points across for a square widget: the dial's width w - 21, less
  // twice (w/2 - 14), leaves 7. For w = 80, the inset is 26 and the dial is 59 wide.
  const double dotInset = bounds.width() / 2 - 14;
  const QRectF dot = dial.adjusted(dotInset, dotInset, -dotInset, -dotInset);
  QPainterPath path;
  // Odd-even fill gives the three looks. An edge ring is the dial minus the 5-point inset ellipse,
  // and a dot added inside that lies in three ellipses, so it fills again. A dial with only the
  // dot punched out shows a hole. The plain dial alone is a full disc.
  path.setFillRule(Qt::OddEvenFill);
  path.addEllipse(dial);
  if (!nonEdge) {
    path.addEllipse(dial.adjusted(5, 5, -5, -5));
    if (center) path.addEllipse(dot);
  } else if (!center) {
    path.addEllipse(dot);
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor::fromRgbF(0.8f, 0.8f, 0.8f, static_cast<float>(alpha)));
  painter.setPen(QPen(QColor::fromRgbF(0.4f, 0.4f, 0.4f, static_cast<float>(alpha)), 1));
  painter.drawPath(toWidget.map(path));
  painter.restore();
}

QPixmap standInBase(bool center, bool nonEdge, bool big) {
  const int side = big ? 80 : 60;
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  // The flip y' = side - y maps the y-up path into pixmap rows.
  drawPathBase(painter, QSizeF(side, side), center, nonEdge, 1.0, QTransform(1, 0, 0, -1, 0, side));
  return pixmap;
}

QPixmap standInKnob(int tint, bool highlighted, bool big) {
  const int radius = (big ? 8 : 6) + 4;
  QColor colour = tint == 1 ? QColor(52, 120, 230) : tint == 2 ? QColor(120, 130, 142) : QColor(190, 190, 190);
  if (highlighted && tint != -1) colour = colour.darker(130);
  QPixmap pixmap(2 * radius, 2 * radius);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QRadialGradient shine(QPointF(radius * 0.8, radius * 0.6), radius);
  shine.setColorAt(0, colour.lighter(160));
  shine.setColorAt(1, colour);
  painter.setBrush(shine);
  painter.setPen(QPen(colour.darker(160), 1));
  painter.drawEllipse(QRectF(0.5, 0.5, 2 * radius - 1, 2 * radius - 1));
  return pixmap;
}

QPixmap cachedPicture(const QString& name, const std::function<QPixmap()>& standIn) {
  static QHash<QString, QPixmap> cache;
  // An empty name gives a null pixmap, which paintEvent treats as "no knob picture" and draws the
  // grey ellipse instead.
  if (name.isEmpty()) return {};
  auto it = cache.find(name);
  if (it != cache.end()) return *it;
  QPixmap pixmap;
  // TIFF is tried before PNG; the first file that loads wins.
  for (const char* type : {"tiff", "png"}) {
    const QString path = Bundle::main().pathForResource(name, type, "controls");
    if (!path.isEmpty() && pixmap.load(path)) break;
  }
  if (pixmap.isNull()) pixmap = standIn();
  cache.insert(name, pixmap);
  return pixmap;
}

}  // namespace

RSCircularSlider::RSCircularSlider(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setFocusPolicy(Qt::ClickFocus);
  // The dial is as wide as the bounds: a layout that stretched the control
  // would draw it past its height. It keeps its 80 x 80 (the big pictures).
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

RSCircularSlider::~RSCircularSlider() = default;

QPixmap RSCircularSlider::baseImageWithCenter(bool center, bool nonEdge, bool big) {
  return cachedPicture(rsBaseImageName(center, nonEdge, big), [=] { return standInBase(center, nonEdge, big); });
}

QPixmap RSCircularSlider::knobImageWithTint(int tint, bool highlighted, bool big) {
  // The inactive knob has no highlighted form.
  if (tint == -1) highlighted = false;
  return cachedPicture(rsKnobImageName(tint, highlighted, big), [=] { return standInKnob(tint, highlighted, big); });
}

// ---------------------------------------------------------------------------
// Actions

bool RSCircularSlider::sendAction() { return sendAction(action_, target_); }

bool RSCircularSlider::sendAction(const QByteArray& action, QObject* target) {
  // With no action name or no target, nothing is sent and false is returned.
  if (action.isEmpty() || !target) return false;
  // The target must have an invokable method with this exact name that takes the slider; the call
  // runs synchronously, and false means the invocation failed.
  return QMetaObject::invokeMethod(target, action.constData(), Qt::DirectConnection,
                                   Q_ARG(tessaly::RSCircularSlider*, this));
}

// ---------------------------------------------------------------------------
// Value

bool RSCircularSlider::shiftHeld() const {
  // During tracking, the modifiers captured from the last mouse or key event are used. Outside
  // tracking, the live application state is read, so a tick display that depends on Shift follows
  // the keyboard.
  const Qt::KeyboardModifiers modifiers = tracking_ ? trackingModifiers_ : QGuiApplication::keyboardModifiers();
  return modifiers & Qt::ShiftModifier;
}

bool RSCircularSlider::constrainAngle(float& angle, float& distance) const {
  return rsConstrain(angle, distance, rules_, shiftHeld());
}

bool RSCircularSlider::snapAngle(float& angle, float&) const {
  return rsSnapAngle(angle, rules_.snapBehavior, rules_.snapMarks, shiftHeld());
}

void RSCircularSlider::storeIfChanged(float angle, float distance) {
  // The candidate is constrained before it is compared, so a request that constrains to the
  // current state does not repaint.
  constrainAngle(angle, distance);
  if (angle == angle_ && distance == distance_) return;
  angle_ = angle;
  distance_ = distance;
  update();
}

void RSCircularSlider::constrainState() {
  float angle = angle_, distance = distance_;
  // This writes back only when constrainAngle() reports that the stored state broke the new rules.
  if (constrainAngle(angle, distance)) {
    angle_ = angle;
    distance_ = distance;
    update();
  }
}

void RSCircularSlider::setAngle(float angle, float distance) {
  // In compass-degree units the value is converted to radians before constraining, and getAngle()
  // converts it back.
  storeIfChanged(angleUnits_ == RSAngleCompassDegrees ? rsDegreesToRadians(angle) : angle, distance);
}

void RSCircularSlider::getAngle(float* angle, float* distance) const {
  if (angle) *angle = angleUnits_ == RSAngleCompassDegrees ? rsRadiansToDegrees(angle_) : angle_;
  if (distance) *distance = distance_;
}

void RSCircularSlider::setXOffset(float x, float y) {
  float angle = 0, distance = 0;
  // Cartesian offsets become polar values first, so they go through the same constraining as
  // setAngle().
  rsPolarFromOffsets(x, y, angle, distance);
  storeIfChanged(angle, distance);
}

void RSCircularSlider::getXOffset(float* x, float* y) const {
  const QPointF offsets = rsOffsetsFromPolar(angle_, distance_);
  if (x) *x = static_cast<float>(offsets.x());
  if (y) *y = static_cast<float>(offsets.y());
}

void RSCircularSlider::setAllowsCenterPoint(bool allows) {
  if (allows == rules_.allowsCenter) return;
  rules_.allowsCenter = allows;
  constrainState();
  update();
}

void RSCircularSlider::setAllowsNonEdgePositions(bool allows) {
  if (allows == rules_.allowsNonEdge) return;
  rules_.allowsNonEdge = allows;
  constrainState();
  update();
}

void RSCircularSlider::setMaximumDistance(float distance) {
  if (distance == rules_.maxDistance) return;
  rules_.maxDistance = distance;
  constrainState();
  update();
}

void RSCircularSlider::setSnapBehavior(int behavior) {
  if (behavior == rules_.snapBehavior) return;
  rules_.snapBehavior = behavior;
  update();
}

void RSCircularSlider::setNumberOfSnapMarks(int marks) {
  if (marks == rules_.snapMarks) return;
  rules_.snapMarks = marks;
  update();
}

void RSCircularSlider::setDrawTicksBehavior(int behavior) {
  if (behavior == drawSnapBehavior_) return;
  drawSnapBehavior_ = behavior;
  update();
}

void RSCircularSlider::setAppearance(int appearance) {
  // -1 is accepted as a synonym for appearance 0.
  if (appearance == -1) appearance = 0;
  if (appearance == appearance_) return;
  appearance_ = appearance;
  update();
}

// ---------------------------------------------------------------------------
// Geometry and mouse

QPointF RSCircularSlider::toUp(QPointF p) const { return QPointF(p.x(), height() - p.y()); }
// The flip is its own inverse: y' = height - y serves both directions, and toUp() has the same
// formula.
QPointF RSCircularSlider::toWidget(QPointF p) const { return QPointF(p.x(), height() - p.y()); }

void RSCircularSlider::setBallToClosestFitForLocation(QPointF widgetPoint) {
  const QPointF offsets = rsOffsetsForPoint(rsDial(size()), toUp(widgetPoint), rules_.maxDistance);
  setXOffset(static_cast<float>(offsets.x()), static_cast<float>(offsets.y()));
}

void RSCircularSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !isEnabled()) return QWidget::mousePressEvent(event);
  // The ball radius is recomputed here because hit testing needs it before any paint has run at
  // the current size.
  ballRadius_ = rsBallRadius(size(), appearance_);
  const RSDial dial = rsDial(size());
  const QPointF p = toUp(event->position());
  const QPointF knob = rsKnobPosition(dial, angle_, distance_, rules_.maxDistance);
  // Stored before the hit test so that shiftHeld(), once tracking_ is set, reads this press's
  // modifiers.
  trackingModifiers_ = event->modifiers();
  switch (rsHitTest(dial, p, knob, ballRadius_, rules_.allowsCenter, rules_.allowsNonEdge)) {
    case RSHit::Knob:
      // Keep the knob where it sits under the pointer.
      tracker_ = RSDragTracker(QPointF(p.x() - knob.x(), knob.y() - p.y()));
      break;
    case RSHit::Dial:
      tracker_ = RSDragTracker();
      // tracking_ is set before the jump so that constraining uses the press's modifiers instead
      // of the live keyboard state.
      tracking_ = true;
      setBallToClosestFitForLocation(event->position());
      if (continuous_) sendAction();
      break;
    case RSHit::None:
      // A press that misses both knob and dial neither tracks nor highlights.
      return;
  }
  tracking_ = true;
  ballHighlighted_ = true;
  lastPointer_ = event->position();
  update();
}

void RSCircularSlider::trackTo(QPointF widgetPointer, Qt::KeyboardModifiers modifiers) {
  trackingModifiers_ = modifiers;
  lastPointer_ = widgetPointer;
  // The tracker turns the pointer into the target point, with Alt passed as its flag, and the
  // result is then placed like any dial click.
  setBallToClosestFitForLocation(tracker_.target(widgetPointer, modifiers & Qt::AltModifier));
}

void RSCircularSlider::mouseMoveEvent(QMouseEvent* event) {
  if (!tracking_) return QWidget::mouseMoveEvent(event);
  trackTo(event->position(), event->modifiers());
  if (continuous_) sendAction();
}

void RSCircularSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (!tracking_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  trackTo(event->position(), event->modifiers());
  // Release always sends the action, even when continuous_ already sent it for the last move.
  sendAction();
  tracking_ = false;
  ballHighlighted_ = false;
  update();
}

void RSCircularSlider::keyPressEvent(QKeyEvent* event) {
  if (!tracking_) return QWidget::keyPressEvent(event);
  // A modifier change shows or hides the ticks and may change the slow mode.
  trackTo(lastPointer_, event->modifiers());
  if (continuous_) sendAction();
  update();
}

void RSCircularSlider::keyReleaseEvent(QKeyEvent* event) {
  if (!tracking_) return QWidget::keyReleaseEvent(event);
  // Releasing Shift or Alt re-tracks at the last pointer position so that snapping, ticks and the
  // tracker's Alt flag update without a mouse move.
  trackTo(lastPointer_, event->modifiers());
  if (continuous_) sendAction();
  update();
}

void RSCircularSlider::changeEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::EnabledChange:
    // Enabled and active-window state both feed tint() and the disabled alpha, so either change
    // needs a repaint.
    case QEvent::ActivationChange:
      update();
      break;
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
      // Only appearance 0 takes its tint from a setting read at paint time, so a palette change
      // cannot alter the other appearances.
      if (appearance_ == 0) update();
      break;
    default:
      break;
  }
  QWidget::changeEvent(event);
}

// ---------------------------------------------------------------------------
// Drawing

int RSCircularSlider::tint() const {
  int tint = appearance_;
  // Appearance 0 follows the stored colour variant: tint 2 when it is 6, otherwise tint 1.
  if (tint == 0) tint = UserDefaults::standard().integerForKey(kAppleAquaColorVariant) == 6 ? 2 : 1;
  // Tints 1 and 2 fall back to the inactive tint -1 when the control is disabled or its window is
  // inactive. Other appearance values pass through unchanged.
  if ((tint == 1 || tint == 2) && (!isEnabled() || !isActiveWindow())) tint = -1;
  return tint;
}

void RSCircularSlider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A disabled slider draws its base and knob at 60% opacity.
  const double alpha = isEnabled() ? 1.0 : 0.6;
  const QSizeF bounds = size();
  const QTransform toWidgetTransform(1, 0, 0, -1, 0, bounds.height());
  const bool pictures = rsUsesPictures(bounds, appearance_);
  // Only an exact width of 80 selects the big pictures.
  const bool big = bounds.width() == 80;
  const int knobTint = tint();
  ballRadius_ = rsBallRadius(bounds, appearance_);

  if (pictures) {
    painter.setOpacity(alpha);
    painter.drawPixmap(rect(), baseImageWithCenter(rules_.allowsCenter, rules_.allowsNonEdge, big));
    painter.setOpacity(1.0);
  } else {
    drawPathBase(painter, bounds, rules_.allowsCenter, rules_.allowsNonEdge, alpha, toWidgetTransform);
  }

  const RSDial dial = rsDial(bounds);
  const bool shift = shiftHeld();
  const bool ticks =
      drawSnapBehavior_ == RSSnapAlways || (drawSnapBehavior_ == RSSnapWithShift && shift && ballHighlighted_);
  if (ticks && rules_.snapMarks != 0) {
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, isEnabled() ? 0.52f : 0.25f), 1));
    // A negative mark count draws the same evenly spaced ticks, because the angle divides by the
    // signed count and only the direction of the walk reverses.
    for (int k = 0; k < std::abs(rules_.snapMarks); ++k) {
      const double a = k * 2 * std::numbers::pi / rules_.snapMarks;
      const QPointF direction(std::cos(a), std::sin(a));
      // Each tick runs from 5 to 10 points outside the dial's radius, drawn in y-up terms and
      // flipped into the widget.
      painter.drawLine(toWidget(dial.centre + direction * (dial.radius + 5)),
                       toWidget(dial.centre + direction * (dial.radius + 10)));
    }
  }

  const QPointF knob = rsKnobPosition(dial, angle_, distance_, rules_.maxDistance);
  const QPixmap knobPicture = pictures ? knobImageWithTint(knobTint, ballHighlighted_, big) : QPixmap();
  // Knob pictures carry a 4-point margin around the ball, so their square is larger than the drawn
  // ellipse's.
  const double knobRadius = knobPicture.isNull() ? ballRadius_ : ballRadius_ + 4;
  const QPointF centre = toWidget(knob);
  // The corner is rounded to whole points so the pixmap is not resampled at a fractional offset.
  const QRectF square(std::round(centre.x() - knobRadius), std::round(centre.y() - knobRadius), 2 * knobRadius,
                      2 * knobRadius);
  if (!knobPicture.isNull()) {
    painter.setOpacity(alpha);
    painter.drawPixmap(square, knobPicture, knobPicture.rect());
    painter.setOpacity(1.0);
  } else {
    const float grey = ballHighlighted_ ? 0.4f : 0.6f;
    painter.setBrush(QColor::fromRgbF(grey, grey, grey, static_cast<float>(alpha)));
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, static_cast<float>(alpha)), 1));
    painter.drawEllipse(square);
  }
}

// ---------------------------------------------------------------------------
// Archive

void RSCircularSlider::encodeWithCoder(QDataStream& stream) const {
  // Floats go out as 4-byte values; initWithCoder() must set the same precision to read them back.
  stream.setFloatingPointPrecision(QDataStream::SinglePrecision);
  stream << action_ << static_cast<qint8>(continuous_) << static_cast<qint8>(isEnabled())
         << static_cast<qint8>(rules_.allowsCenter) << static_cast<qint8>(rules_.allowsNonEdge) << rules_.maxDistance
         << static_cast<qint32>(ballRadius_) << static_cast<qint32>(appearance_) << angle_ << distance_
         << static_cast<qint32>(rules_.snapMarks) << static_cast<qint32>(rules_.snapBehavior)
         << static_cast<qint32>(drawSnapBehavior_) << static_cast<qint32>(angleUnits_);
}

bool RSCircularSlider::initWithCoder(QDataStream& stream, int classVersion) {
  stream.setFloatingPointPrecision(QDataStream::SinglePrecision);
  QByteArray action;
  qint8 continuous = 1, enabled = 1, center = 1, nonEdge = 1;
  float maxDistance = 1, angle = 0, distance = 1;
  qint32 ballRadius = 0, appearance = 0;
  qint32 marks = 8, snap = RSSnapNever, ticks = RSSnapNever, units = RSAngleRadians;
  stream >> action >> continuous >> enabled >> center >> nonEdge >> maxDistance >> ballRadius >> appearance >>
      angle >> distance;
  // Older class versions lack these fields, so they keep the defaults above: 8 marks, no snapping,
  // no ticks, and radians.
  if (classVersion >= 1) stream >> marks >> snap;
  if (classVersion >= 2) stream >> ticks;
  if (classVersion >= 3) stream >> units;
  // A short or corrupt stream leaves the slider unchanged, because nothing is assigned until every
  // read has succeeded.
  if (stream.status() != QDataStream::Ok) return false;
  action_ = action;
  continuous_ = continuous != 0;
  // setEnabled() is used instead of a field so that Qt's enabled state and its change events
  // follow the archive.
  setEnabled(enabled != 0);
  rules_.allowsCenter = center != 0;
  rules_.allowsNonEdge = nonEdge != 0;
  rules_.maxDistance = maxDistance;
  ballRadius_ = ballRadius;
  appearance_ = appearance;
  angle_ = angle;
  distance_ = distance;
  rules_.snapMarks = marks;
  rules_.snapBehavior = snap;
  drawSnapBehavior_ = ticks;
  angleUnits_ = units;
  update();
  return true;
}

}  // namespace tessaly

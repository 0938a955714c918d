/*
 * Builds and drives the floating pan-and-zoom panel. The constructor makes a parentless tool
 * window holding a zoom slider, a circular rotation knob and start/end buttons, and wires up the
 * slider and buttons. awakeFromNib() must run afterwards to hear the toolbox and to set the knob
 * up with this object as its target. Zoom and rotation changes switch the project to pan-and-zoom
 * editing and post only values that differ from the last one sent. showMotion() moves the controls
 * without posting and resets those remembered values. The destructor deletes the panel, since no
 * parent owns it.
 */
#include "views/panels/PanZoomObject.h"

#include "controls/RSCircularSlider.h"
#include "model/SlideshowProject.h"
#include "platform/Bundle.h"
#include "render/RenderConstants.h"
#include "views/ViewsConstants.h"
#include "views/panels/PanelPlacement.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tessaly {

using namespace views;

namespace {
constexpr int kPanZoomEditing = 3;
// The zoom slider reads in fiftieths of the zoom: 25 is half size, 100 double.
constexpr int kZoomMinimum = 25;
constexpr int kZoomMaximum = 100;
// The starting position, zoom 1 once divided by 50.
constexpr int kZoomNeutral = 50;
}  // namespace

PanZoomObject::PanZoomObject(QObject* parent) : QObject(parent) {
  // The panel floats over the main window; it is kept once made.
  panzoomPanel_ = new QWidget(nullptr, Qt::Tool);
  panzoomPanel_->setObjectName(QStringLiteral("panzoomPanel"));
  panzoomPanel_->setWindowTitle(localized(QStringLiteral("Pan and Zoom")));
  scaleSlider_ = new QSlider(Qt::Horizontal, panzoomPanel_);
  scaleSlider_->setRange(kZoomMinimum, kZoomMaximum);
  scaleSlider_->setValue(kZoomNeutral);
  m_scaleSlider_ = new RSCircularSlider(panzoomPanel_);
  startButton_ = new QPushButton(localized(QStringLiteral("Set Start Frame")), panzoomPanel_);
  endButton_ = new QPushButton(localized(QStringLiteral("Set End Frame")), panzoomPanel_);

  auto* form = new QFormLayout;
  form->addRow(localized(QStringLiteral("Zoom")), scaleSlider_);
  form->addRow(localized(QStringLiteral("Rotation")), m_scaleSlider_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(startButton_);
  buttons->addWidget(endButton_);
  auto* layout = new QVBoxLayout(panzoomPanel_);
  layout->addLayout(form);
  layout->addLayout(buttons);

  // The filter is how hides of the panel reach panelClosed().
  panzoomPanel_->installEventFilter(this);
  connect(scaleSlider_, &QSlider::valueChanged, this, &PanZoomObject::sliderScaleChanged);
  connect(startButton_, &QPushButton::clicked, this, &PanZoomObject::SetStartFrameButtonClicked);
  connect(endButton_, &QPushButton::clicked, this, &PanZoomObject::SetEndFrameButtonClicked);
}

PanZoomObject::~PanZoomObject() {
  // The panel going with its owner is no closing anyone hears of.
  if (panzoomPanel_) panzoomPanel_->removeEventFilter(this);
  delete panzoomPanel_;
}

void PanZoomObject::awakeFromNib() {
  auto& center = NotificationCenter::defaultCenter();
  toolboxObservation_ = ObserverGuard(
      center, center.addObserver(QString::fromLatin1(kNotifyToolboxButtonClicked), [this](const Notification& note) {
        if (note.object.toString() == QLatin1String(kToolPanZoom)) PanzoomButtonClicked();
      }));
  m_scaleSlider_->setAngleUnits(RSCircularSlider::RSAngleRadians);
  m_scaleSlider_->setAllowsCenterPoint(true);
  m_scaleSlider_->setAllowsNonEdgePositions(true);
  m_scaleSlider_->setAppearance(1);
  m_scaleSlider_->setTarget(this);
  m_scaleSlider_->setAction("sliderChanged");
  // The knob starts at angle 0, and the remembered rotation also starts at 0, so turning the knob
  // back to 0 before any other turn posts nothing.
  m_scaleSlider_->setAngle(0, 40);
}

void PanZoomObject::enterPanZoomEditing() { SlideshowProject::mainProject()->setNCurrentStatus(kPanZoomEditing); }

void PanZoomObject::PanzoomButtonClicked() {
  enterPanZoomEditing();
  // Placed before showing, because placeBesideMainWindow() leaves a visible panel where it is. A
  // parent that is not a widget gives a null anchor, and then no placement happens.
  placeBesideMainWindow(panzoomPanel_, qobject_cast<QWidget*>(parent()), place_);
  panzoomPanel_->show();
  panzoomPanel_->raise();
}

void PanZoomObject::sliderScaleChanged() {
  enterPanZoomEditing();
  const double value = scaleSlider_->value();
  // Compares against the last value posted, not the last value seen: 50 to 60 to 50 posts 60 and
  // then 50, and a repeated 50 posts nothing.
  if (value == lastFloatValue_) return;
  lastFloatValue_ = value;
  post(kPanZoomScale, value);
}

void PanZoomObject::sliderChanged(RSCircularSlider* sender) {
  float angle = 0;
  float distance = 0;  // where on the radius the knob sits does not matter here
  sender->getAngle(&angle, &distance);
  enterPanZoomEditing();
  // The knob's angle is negated, so 0.5 radians on the knob posts -0.5.
  const double value = double(-angle);
  if (value == lastFloatValue_Ratation_) return;
  lastFloatValue_Ratation_ = value;
  post(kPanZoomRotate, value);
}

// This shares the knob's remembered rotation, so a value the knob just posted is not posted again
// from here, and the reverse.
void PanZoomObject::sliderRotateChanged(double value) {
  enterPanZoomEditing();
  if (value == lastFloatValue_Ratation_) return;
  lastFloatValue_Ratation_ = value;
  post(kPanZoomRotate, value);
}

void PanZoomObject::showMotion(double zoom, double rotation) {
  // Zoom 1.2 gives round(60) = 60; zoom 3 gives 150, held at 100; zoom 0.3 gives 15, held at 25.
  const int value = std::clamp(static_cast<int>(std::lround(zoom * kZoomNeutral)), kZoomMinimum, kZoomMaximum);
  {
    // Blocked, so setting the slider neither posts nor switches the project into editing mode.
    const QSignalBlocker quiet(scaleSlider_);
    scaleSlider_->setValue(value);
  }
  // Remembers the clamped value the slider shows, so the next change is measured from it.
  lastFloatValue_ = value;
  float angle = 0;
  float distance = 0;
  m_scaleSlider_->getAngle(&angle, &distance);
  // Keeps the knob's current distance from the centre and changes only its angle.
  m_scaleSlider_->setAngle(static_cast<float>(-rotation), distance);
  m_scaleSlider_->getAngle(&angle, nullptr);
  // The angle is read back after setting, so the remembered rotation is the knob's own value
  // rather than the one asked for.
  lastFloatValue_Ratation_ = double(-angle);
}

bool PanZoomObject::eventFilter(QObject* watched, QEvent* event) {
  // A close box hides the panel (it is kept); a hide of a shown panel is
  // its closing, whoever asked for it.
  if (watched == panzoomPanel_ && event->type() == QEvent::Hide && !event->spontaneous()) emit panelClosed();
  return QObject::eventFilter(watched, event);
}

// Start and end always carry 0.0 and skip the last-value check, so they post on every press.
void PanZoomObject::SetStartFrameButtonClicked() { post(kPanZoomStart, 0.0); }

void PanZoomObject::SetEndFrameButtonClicked() { post(kPanZoomEnd, 0.0); }

// The notification's object is the name-and-value map. It has no user information, and this object
// is the sender.
void PanZoomObject::post(const char* name, double value) {
  NotificationCenter::defaultCenter().post(
      QString::fromLatin1(render::kNotifyPanZoomChanged),
      QVariantMap{{render::kDragName, QString::fromLatin1(name)}, {render::kDragValue, value}}, {}, this);
}

}  // namespace tessaly

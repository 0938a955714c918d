/*
 * Provides a tool window with saturation, brightness and contrast sliders, and the object that
 * shows it. ColorAdjustWindowController keeps the three values as floats in colorDict_ and posts
 * kNotifyColorAdjustChanged with the whole dictionary after each slider move and reset, and once
 * more with an OK action before returning to neutral. Slider positions are integers, each value
 * being its position divided by kSliderScale. ColorAdjustObject creates the window in
 * awakeFromNib, shows it beside the main window when the toolbox's color-adjust tool is clicked,
 * and turns the window's non-spontaneous hides into panelClosed.
 */
#include "views/panels/ColorAdjustObject.h"

#include "model/ModelConstants.h"
#include "platform/Bundle.h"
#include "views/ViewsConstants.h"
#include "views/panels/PanelPlacement.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace tessaly {

using namespace views;

namespace {

QSlider* adjustSlider(QWidget* parent, double minimum, double maximum, double value) {
  auto* slider = new QSlider(Qt::Horizontal, parent);
  // The float range is scaled to integers, e.g. contrast 0.25..4 becomes qRound(0.25 *
  // kSliderScale)..qRound(4 * kSliderScale).
  slider->setRange(qRound(minimum * ColorAdjustWindowController::kSliderScale),
                   qRound(maximum * ColorAdjustWindowController::kSliderScale));
  slider->setValue(qRound(value * ColorAdjustWindowController::kSliderScale));
  return slider;
}

}  // namespace

QVariantMap ColorAdjustWindowController::defaultColorDict() {
  // Neutral values, which the slider start values at 692 to 694 match.
  return {{model::kAdjustSaturation, 1.0f}, {model::kAdjustBrightness, 0.0f}, {model::kAdjustContrast, 1.0f}};
}

ColorAdjustWindowController::ColorAdjustWindowController(QWidget* parent)
    : QWidget(parent, Qt::Tool), colorDict_(defaultColorDict()) {
  setObjectName(QString::fromLatin1(kNibColorAdjustWindow));
  setWindowTitle(localized(QStringLiteral("Adjust Color")));
  slider1_ = adjustSlider(this, 0, 2, 1);
  slider2_ = adjustSlider(this, -1, 1, 0);
  slider3_ = adjustSlider(this, 0.25, 4, 1);
  resetButton_ = new QPushButton(localized(QStringLiteral("Reset")), this);
  okButton_ = new QPushButton(localized(QStringLiteral("OK")), this);
  okButton_->setDefault(true);

  auto* form = new QFormLayout;
  form->addRow(localized(QStringLiteral("Saturation")), slider1_);
  form->addRow(localized(QStringLiteral("Brightness")), slider2_);
  form->addRow(localized(QStringLiteral("Contrast")), slider3_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(resetButton_);
  buttons->addStretch(1);
  buttons->addWidget(okButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);

  connect(slider1_, &QSlider::valueChanged, this, &ColorAdjustWindowController::Slide1Changed);
  connect(slider2_, &QSlider::valueChanged, this, &ColorAdjustWindowController::Slide2Changed);
  connect(slider3_, &QSlider::valueChanged, this, &ColorAdjustWindowController::Slide3Changed);
  connect(resetButton_, &QPushButton::clicked, this, &ColorAdjustWindowController::ResetButtonClicked);
  connect(okButton_, &QPushButton::clicked, this, &ColorAdjustWindowController::OKButtonClicked);
}

void ColorAdjustWindowController::store(const char* key, const QSlider* slider) {
  // Each post carries all three values, so an observer never has to merge partial updates.
  colorDict_.insert(QString::fromLatin1(key), float(slider->value() / kSliderScale));
  post();
}

void ColorAdjustWindowController::Slide1Changed() { store(model::kAdjustSaturation, slider1_); }
void ColorAdjustWindowController::Slide2Changed() { store(model::kAdjustBrightness, slider2_); }
void ColorAdjustWindowController::Slide3Changed() { store(model::kAdjustContrast, slider3_); }

void ColorAdjustWindowController::ResetButtonClicked() {
  colorDict_ = defaultColorDict();
  // Sliders follow the reset dictionary silently, so only this one post goes out.
  showDefaults();
  post();
}

void ColorAdjustWindowController::OKButtonClicked() {
  // colorDict_ still holds the final values here, so the OK post carries them with the action
  // marker.
  post({{QString::fromLatin1(kColorAction), QString::fromLatin1(kColorActionOK)}});
  // Closing hides the window, which ColorAdjustObject turns into panelClosed after this post.
  close();
  // The adjustment is now written into the slide's picture: the next opening
  // starts from neutral, so it is never applied a second time to this slide
  // or carried over to another one.
  colorDict_ = defaultColorDict();
  showDefaults();
}

void ColorAdjustWindowController::showDefaults() {
  // The sliders follow the dictionary without posting a change of their own.
  const QSignalBlocker b1(slider1_), b2(slider2_), b3(slider3_);
  slider1_->setValue(qRound(colorDict_.value(model::kAdjustSaturation).toDouble() * kSliderScale));
  slider2_->setValue(qRound(colorDict_.value(model::kAdjustBrightness).toDouble() * kSliderScale));
  slider3_->setValue(qRound(colorDict_.value(model::kAdjustContrast).toDouble() * kSliderScale));
}

void ColorAdjustWindowController::post(const QVariantMap& userInfo) {
  NotificationCenter::defaultCenter().post(QString::fromLatin1(kNotifyColorAdjustChanged), colorDict_, userInfo,
                                           this);
}

ColorAdjustObject::ColorAdjustObject(QObject* parent) : QObject(parent) {}

ColorAdjustObject::~ColorAdjustObject() {
  // Its going is not a closing the controller hears of.
  if (colorWndController_) colorWndController_->removeEventFilter(this);
  // The window has no Qt parent, so this object's delete is what frees it.
  delete colorWndController_;
}

void ColorAdjustObject::awakeFromNib() {
  // Made once; a repeated awakeFromNib keeps the same window and its filter.
  if (!colorWndController_) {
    colorWndController_ = new ColorAdjustWindowController;
    colorWndController_->installEventFilter(this);
  }
  auto& center = NotificationCenter::defaultCenter();
  toolboxObservation_ = ObserverGuard(
      center, center.addObserver(QString::fromLatin1(kNotifyToolboxButtonClicked), [this](const Notification& note) {
        // Clicks on other tools are ignored.
        if (note.object.toString() != QLatin1String(kToolColorAdjust) || !colorWndController_) return;
        // qobject_cast gives null when the parent is not a widget.
        placeBesideMainWindow(colorWndController_, qobject_cast<QWidget*>(parent()), place_);
        colorWndController_->show();
        // Raising after show brings an already open window to the front.
        colorWndController_->raise();
      }));
}

bool ColorAdjustObject::eventFilter(QObject* watched, QEvent* event) {
  // The close box only hides the window; any hide that is not the window
  // system's own (minimising) ends the panel's work.
  if (watched == colorWndController_ && event->type() == QEvent::Hide && !event->spontaneous()) emit panelClosed();
  return QObject::eventFilter(watched, event);
}

}  // namespace tessaly

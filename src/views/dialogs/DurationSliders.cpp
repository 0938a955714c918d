#include "views/dialogs/DurationSliders.h"

#include "model/SlideshowProject.h"
#include "platform/Bundle.h"
#include "views/ViewsConstants.h"
#include "views/dialogs/DialogResources.h"

#include <QGridLayout>
#include <QLabel>
#include <QSlider>

#include <cmath>

namespace tessaly {

namespace {

// Slider positions are tenths of a second. Photos 1 to 30 s; transitions
// 0.5 to 10 s (never 0: the timeline divides by the transition's frames).
constexpr int kTenths = 10;
constexpr int kPhotoMin = 10;
constexpr int kPhotoMax = 300;
constexpr int kTransitionMin = 5;
constexpr int kTransitionMax = 100;

void setSliderSeconds(QSlider* slider, float seconds) {
  const QSignalBlocker quiet(slider);
  slider->setValue(static_cast<int>(std::lround(seconds * kTenths)));
}

QSlider* makeSlider(QWidget* parent, int min, int max) {
  auto* slider = new QSlider(Qt::Horizontal, parent);
  slider->setRange(min, max);
  slider->setSingleStep(1);
  slider->setPageStep(kTenths);
  return slider;
}

}  // namespace

QString durationLabelText(float seconds) {
  const int k = static_cast<int>(seconds * 10);
  return fillFormat(localized(views::kTextDurationSec), {QString::number(k / 10), QString::number(k % 10)});
}

float DurationSliders::secondsOfSlider(const QSlider* slider) {
  return static_cast<float>(slider->value()) / kTenths;
}

DurationSliders::DurationSliders(QWidget* parent) : QWidget(parent) {
  sliderSlideshowTime_ = makeSlider(this, kPhotoMin, kPhotoMax);
  sliderTransitionTime_ = makeSlider(this, kTransitionMin, kTransitionMax);
  slideshowTextField_ = new QLabel(this);
  transitionTime_ = new QLabel(this);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(new QLabel(tr("Photo duration:"), this), 0, 0);
  grid->addWidget(sliderSlideshowTime_, 0, 1);
  grid->addWidget(slideshowTextField_, 0, 2);
  grid->addWidget(new QLabel(tr("Transition duration:"), this), 1, 0);
  grid->addWidget(sliderTransitionTime_, 1, 1);
  grid->addWidget(transitionTime_, 1, 2);

  connect(sliderSlideshowTime_, &QSlider::valueChanged, this, [this] { SliderShowTimeChanged(); });
  connect(sliderTransitionTime_, &QSlider::valueChanged, this, [this] { SliderTransitionTimeChanged(); });
  // A drag stores every step but saves once, when the slider is let go.
  connect(sliderSlideshowTime_, &QSlider::sliderReleased, this, [] { saveOpenProject(); });
  connect(sliderTransitionTime_, &QSlider::sliderReleased, this, [] { saveOpenProject(); });
  loadFromProject();
}

void DurationSliders::loadFromProject() {
  auto project = SlideshowProject::mainProject();
  setSliderSeconds(sliderSlideshowTime_, project->fltPhotoDuration());
  setSliderSeconds(sliderTransitionTime_, project->fltTransitionDuration());
  slideshowTextField_->setText(durationLabelText(project->fltPhotoDuration()));
  transitionTime_->setText(durationLabelText(project->fltTransitionDuration()));
}

void DurationSliders::SliderShowTimeChanged() {
  auto project = SlideshowProject::mainProject();
  project->setFltPhotoDuration(secondsOfSlider(sliderSlideshowTime_));
  slideshowTextField_->setText(durationLabelText(project->fltPhotoDuration()));
  if (!sliderSlideshowTime_->isSliderDown()) saveOpenProject();
}

void DurationSliders::SliderTransitionTimeChanged() {
  auto project = SlideshowProject::mainProject();
  project->setFltTransitionDuration(secondsOfSlider(sliderTransitionTime_));
  transitionTime_->setText(durationLabelText(project->fltTransitionDuration()));
  if (!sliderTransitionTime_->isSliderDown()) saveOpenProject();
}

}  // namespace tessaly

/*
 * Edits one slide's photo and transition durations through two sliders that count hundredths of a
 * second. setCurrentSlideItem loads the slide into the sliders and labels without running the
 * slots. After that, each slider move runs its slot, which writes the slide (and, with the check
 * box on, the other slides), then refreshes the value label from what the slide now holds. Each
 * slot ends in finishChange, which marks the project dirty and posts the update notification. The
 * OK button only posts the close notification.
 */
#include "views/panels/PhotoDurationViewController.h"

#include "model/MainObjectServices.h"
#include "model/SlideshowProject.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "views/ViewsConstants.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

namespace tessaly {

using namespace views;

namespace {

// The itemType() value that marks a video clip; such slides are never given a photo duration by
// this panel.
constexpr int kVideoClip = 3;
constexpr double kFramesPerSecond = 30;

QString durationText(double seconds) { return QString::asprintf(kDurationFormat, seconds); }

// Maps seconds onto integer slider steps: with kSliderScale at 100, the 0.5–30 s photo range
// becomes steps 50–3000, and 4.07 s is step 407.
QSlider* durationSlider(QWidget* parent, double minimum, double maximum) {
  auto* slider = new QSlider(Qt::Horizontal, parent);
  slider->setRange(qRound(minimum * PhotoDurationViewController::kSliderScale),
                   qRound(maximum * PhotoDurationViewController::kSliderScale));
  // The arrow keys move a tenth of a second, Page Up and Down a whole one.
  slider->setSingleStep(qRound(0.1 * PhotoDurationViewController::kSliderScale));
  slider->setPageStep(qRound(1.0 * PhotoDurationViewController::kSliderScale));
  // Long enough that a drag can be aimed: about 7 points per second of a
  // 30-second range.
  slider->setMinimumWidth(200);
  return slider;
}

// Signals are blocked so that showing a slide's stored duration does not run the change slots,
// which would mark its durations as custom and post an update.
void setSliderSeconds(QSlider* slider, double seconds) {
  const QSignalBlocker blocker(slider);
  slider->setValue(qRound(seconds * PhotoDurationViewController::kSliderScale));
}

// Inverse of the scale: step 407 reads back as 4.07 s.
double sliderSeconds(const QSlider* slider) { return slider->value() / PhotoDurationViewController::kSliderScale; }

}  // namespace

// Truncates, never rounds: 4.07 s is 122.1 frames, kept as 122 frames, about 4.067 s.
float PhotoDurationViewController::wholeFrameSeconds(double seconds) {
  return float(std::trunc(seconds * kFramesPerSecond) / kFramesPerSecond);
}

PhotoDurationViewController::PhotoDurationViewController(QWidget* parent) : QWidget(parent) {
  setObjectName(QString::fromLatin1(kNibPhotoDuration));
  // Photo time spans 0.5–30 s and transition time 0.5–10 s; QSlider clamps any value set outside
  // its range.
  sliderPhotoDuration_ = durationSlider(this, 0.5, 30);
  sliderTransitionDuration_ = durationSlider(this, 0.5, 10);
  photoDurationLabel_ = new QLabel(localized(QStringLiteral("Photo duration:")), this);
  photoDurationText_ = new QLabel(this);
  transitionDurationText_ = new QLabel(this);
  btnApplyToAll_ = new QCheckBox(localized(QString::fromLatin1(kTextApplyToAllPhotos)), this);
  okButton_ = new QPushButton(localized(QStringLiteral("OK")), this);
  // White text for these four; the transition label made below copies the photo label's palette
  // instead.
  for (QWidget* w : std::initializer_list<QWidget*>{photoDurationLabel_, photoDurationText_, transitionDurationText_,
                                                    btnApplyToAll_}) {
    QPalette palette = w->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    w->setPalette(palette);
  }

  auto* layout = new QGridLayout(this);
  layout->addWidget(photoDurationLabel_, 0, 0);
  layout->addWidget(sliderPhotoDuration_, 0, 1);
  layout->addWidget(photoDurationText_, 0, 2);
  auto* transitionLabel = new QLabel(localized(QStringLiteral("Transition duration:")), this);
  transitionLabel->setPalette(photoDurationLabel_->palette());
  layout->addWidget(transitionLabel, 1, 0);
  layout->addWidget(sliderTransitionDuration_, 1, 1);
  layout->addWidget(transitionDurationText_, 1, 2);
  layout->addWidget(btnApplyToAll_, 2, 0, 1, 2);
  layout->addWidget(okButton_, 2, 2);

  connect(sliderPhotoDuration_, &QSlider::valueChanged, this, &PhotoDurationViewController::SliderDurationChanged);
  connect(sliderTransitionDuration_, &QSlider::valueChanged, this,
          &PhotoDurationViewController::TransitionDurationChanged);
  connect(okButton_, &QPushButton::clicked, this, &PhotoDurationViewController::OkButtonClicked);
}

// The slide is stored before the null check, so with a null item the slots return early while the
// controls keep what they showed.
void PhotoDurationViewController::setCurrentSlideItem(const SlideItemPtr& item) {
  currentSlideItem_ = item;
  if (!item) return;
  setSliderSeconds(sliderPhotoDuration_, item->fSecPhotoDuration());
  setSliderSeconds(sliderTransitionDuration_, item->fSecTransitionDuration());
  photoDurationText_->setText(durationText(item->fSecPhotoDuration()));
  transitionDurationText_->setText(durationText(item->fSecTransitionDuration()));
  // For a clip the check box is also unticked, so later transition changes stay on this slide and
  // do not spread to the others.
  const bool clip = item->itemType() == kVideoClip;
  sliderPhotoDuration_->setEnabled(!clip);
  btnApplyToAll_->setEnabled(!clip);
  if (clip) {
    btnApplyToAll_->setChecked(false);
    photoDurationLabel_->setText(localized(QString::fromLatin1(kTextVideoClipDuration)));
  }
}

void PhotoDurationViewController::SliderDurationChanged() {
  if (!currentSlideItem_) return;
  stopShowBeforeEdit();
  const double seconds = sliderSeconds(sliderPhotoDuration_);
  // Only the current slide gets the frame-truncated value and the custom flag; the loop below
  // gives the others the slider's exact seconds and leaves their flags alone.
  if (currentSlideItem_->itemType() != kVideoClip) {
    currentSlideItem_->setFSecPhotoDuration(wholeFrameSeconds(seconds));
    currentSlideItem_->setBCustomDurationFlag(true);
  }
  if (btnApplyToAll_->isChecked()) {
    for (const SlideItemPtr& slide : SlideshowProject::mainProject()->slideshowArray()) {
      // Skips null entries, the current slide (already set above) and clips.
      if (slide && slide != currentSlideItem_ && slide->itemType() != kVideoClip) {
        slide->setFSecPhotoDuration(float(seconds));
      }
    }
  }
  // Shows what the slide now holds, so the label gives the truncated value rather than the
  // slider's.
  photoDurationText_->setText(durationText(currentSlideItem_->fSecPhotoDuration()));
  finishChange();
}

void PhotoDurationViewController::TransitionDurationChanged() {
  if (!currentSlideItem_) return;
  stopShowBeforeEdit();
  const double seconds = sliderSeconds(sliderTransitionDuration_);
  // Unlike photo time, transition time is written for clips too, and the loop below reaches clips
  // as well.
  currentSlideItem_->setFSecTransitionDuration(wholeFrameSeconds(seconds));
  currentSlideItem_->setBCustomDurationFlag(true);
  if (btnApplyToAll_->isChecked()) {
    for (const SlideItemPtr& slide : SlideshowProject::mainProject()->slideshowArray()) {
      if (slide && slide != currentSlideItem_) slide->setFSecTransitionDuration(float(seconds));
    }
  }
  transitionDurationText_->setText(durationText(currentSlideItem_->fSecTransitionDuration()));
  finishChange();
}

// Runs after every slider edit; the ApplyToAll flag in the user information tells listeners
// whether other slides changed as well.
void PhotoDurationViewController::finishChange() {
  SlideshowProject::mainProject()->setBIsDirty(true);
  NotificationCenter::defaultCenter().post(QString::fromLatin1(kNotifyUpdateSlideItemDuration),
                                           QVariant::fromValue(currentSlideItem_),
                                           {{QString::fromLatin1(kKeyApplyToAll), btnApplyToAll_->isChecked()}}, this);
}

void PhotoDurationViewController::OkButtonClicked() {
  NotificationCenter::defaultCenter().post(QString::fromLatin1(kNotifyCloseSlideItemDurationPanel), {}, {}, this);
}

}  // namespace tessaly

#pragma once
// The duration pop-over of one slide: photo and transition duration sliders
// (seconds, in hundredths) with an "Apply to All Photos" check box, and OK.
//
// Moving a slider gives the slide its value cut down to whole frames at 30
// per second and marks its durations as the user's own; with the check box
// on, every other slide gets the exact value (photo time: all but clips).
// The project is saved and "NOTIFY_UPDATE_SLIDEITEM_DURATION" is posted with
// the slide (SlideItemPtr) as object and {"ApplyToAll": bool}. OK posts
// "NOTIFY_CLOSE_SLIDEITEM_DURATION_PANEL". A clip's photo time is its clip's
// length, so for a clip the photo slider and the check box are disabled.
//
// A new pop-over is made for every opening. Main thread only.

#include "model/SlideItem.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

namespace tessaly {

class PhotoDurationViewController : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kSliderScale = 100.0;  // slider steps per second

  explicit PhotoDurationViewController(QWidget* parent = nullptr);

  // The slide to edit; shows its durations (the set-up the nib's awakening
  // made). Null leaves the controls as they are.
  void setCurrentSlideItem(const SlideItemPtr& item);
  SlideItemPtr currentSlideItem() const { return currentSlideItem_; }

  // Whole frames at 30 per second, truncated: 4.07 s gives 122/30 s.
  static float wholeFrameSeconds(double seconds);

  QSlider* sliderPhotoDuration() const { return sliderPhotoDuration_; }
  QSlider* sliderTransitionDuration() const { return sliderTransitionDuration_; }
  QLabel* photoDurationLabel() const { return photoDurationLabel_; }
  QLabel* photoDurationText() const { return photoDurationText_; }
  QLabel* transitionDurationText() const { return transitionDurationText_; }
  QCheckBox* btnApplyToAll() const { return btnApplyToAll_; }
  QPushButton* okButton() const { return okButton_; }

 public slots:
  void SliderDurationChanged();
  void TransitionDurationChanged();
  void OkButtonClicked();

 private:
  void finishChange();

  SlideItemPtr currentSlideItem_;
  QSlider* sliderPhotoDuration_;
  QSlider* sliderTransitionDuration_;
  QLabel* photoDurationLabel_;
  QLabel* photoDurationText_;
  QLabel* transitionDurationText_;
  QCheckBox* btnApplyToAll_;
  QPushButton* okButton_;
};

}  // namespace tessaly

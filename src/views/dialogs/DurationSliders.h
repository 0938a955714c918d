#pragma once
// The two duration sliders of the preferences window and the options pane:
// the project's default photo and transition durations, each with its value
// label. Moving a slider stores its value in the open project at once and
// relabels from the stored value; the project is saved when the slider is
// let go (or moved with the keyboard).
//
// Main thread only.

#include "views/dialogs/OpenProjectEdits.h"

#include <QWidget>

class QLabel;
class QSlider;

namespace tessaly {

// A duration as the localised "%d.%d sec" of k / 10 and k % 10, where
// k = (int)(seconds x 10) truncated: 2.46 s reads "2.4 sec".
QString durationLabelText(float seconds);

class DurationSliders : public QWidget {
  Q_OBJECT

 public:
  explicit DurationSliders(QWidget* parent = nullptr);

  // Sliders and labels from the open project's durations.
  void loadFromProject();

  void SliderShowTimeChanged();
  void SliderTransitionTimeChanged();

  QSlider* sliderSlideshowTime() const { return sliderSlideshowTime_; }
  QSlider* sliderTransitionTime() const { return sliderTransitionTime_; }
  QLabel* slideshowTextField() const { return slideshowTextField_; }
  QLabel* transitionTime() const { return transitionTime_; }

  // Seconds of a slider position (the sliders count tenths of a second).
  static float secondsOfSlider(const QSlider* slider);

 private:
  QSlider* sliderSlideshowTime_ = nullptr;
  QSlider* sliderTransitionTime_ = nullptr;
  QLabel* slideshowTextField_ = nullptr;
  QLabel* transitionTime_ = nullptr;
};

}  // namespace tessaly

#pragma once
// What a play draws, taken when it is set up: the list of slides and the
// project settings the drawing reads (default durations, fade-in and
// fade-out, the project's own stage picture). The drawing thread works
// from this copy only, so an import, a theme change or a changed setting
// on the GUI thread meanwhile reaches the next play, not the one running.
//
// The slides are the project's own objects: their fields are edited on the
// GUI thread only while no show plays (every editing command stops the
// show first).

#include "model/SlideItem.h"

#include <QList>
#include <QString>

namespace tessaly {

class SlideshowProject;

struct ShowSnapshot {
  QList<SlideItemPtr> slides;          // what plays
  // The open project's slide list as the play began: a slide's drawing span
  // is counted there (the played list is that list, or the DVD menu's
  // slides, which keep the default span).
  QList<SlideItemPtr> projectSlides;
  int photoFrames = 0;       // the project's default photo time
  int transitionFrames = 0;  // the project's default transition time
  quint64 fadeIn = 0;
  quint64 fadeOut = 0;
  QString themeBackground;   // the project's own stage picture; "" for the theme's

  // The settings of `project` (null: the defaults above) with `slides`.
  static ShowSnapshot of(const SlideshowProject* project, QList<SlideItemPtr> slides);

  // Frames of `slide`'s drawing span: the previous slide's transition + its
  // photo + its own transition (the fade-in before the first slide, the
  // fade-out after the last); -1 when projectSlides does not hold it.
  qint64 spanOf(const SlideItemPtr& slide) const;
};

}  // namespace tessaly

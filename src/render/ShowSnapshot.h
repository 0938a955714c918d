#pragma once
// What a play draws, taken when it is set up: the list of slides, what the
// drawing reads of each of them (durations, pan, zoom, turn, kind, caption,
// transition) and the project settings the drawing reads (default
// durations, fade-in and fade-out, the project's own stage picture). The
// drawing thread and the slide loader work from this copy only, so an
// import, a theme change, a pan-and-zoom or duration edit, or a changed
// setting on the GUI thread reaches the next play, never the one running,
// nor a frame still being drawn after the play was stopped.
//
// The slide objects themselves still travel with the copy: the pictures
// are read from their files and the textures are handed over through them.

#include "model/SlideItem.h"
#include "render/SlideshowPosition.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QVariantMap>

#include <vector>

namespace tessaly {

class SlideshowProject;

// What the drawing reads of one slide.
struct SlideDrawing {
  qint32 itemType = SlideItem::kItemTypePhoto;
  bool hasCaption = false;       // the slide has a description to show
  QVariantMap transitionInfo;    // the slide's transition choice ({}: random)
  quint64 transitionFrames = 0;  // the slide's own transition time
  QPointF panStart, panEnd;
  double zoomStart = 1.0, zoomEnd = 1.0;
  double turnStart = 0.0, turnEnd = 0.0;  // the slide's turn about the view axis, radians
  // Frames of the slide's drawing span in the show it was taken from; -1:
  // the slide is not of the open project's list (the DVD menu's slides),
  // which keeps the default span.
  qint64 span = -1;

  // The slide's own values now (span -1). Read it on the thread that edits
  // the slide, or while nothing edits it.
  static SlideDrawing of(const SlideItem& slide);
};

struct ShowSnapshot {
  QList<SlideItemPtr> slides;           // what plays
  std::vector<SlideDrawing> drawings;   // one per slide of `slides`
  std::vector<SlideFrameCounts> frameCounts;  // the played list's, for positions
  int photoFrames = 0;       // the project's default photo time
  int transitionFrames = 0;  // the project's default transition time
  quint64 fadeIn = 0;
  quint64 fadeOut = 0;
  QString themeBackground;   // the project's own stage picture; "" for the theme's

  // The settings of `project` (null: the defaults above) with `slides`. A
  // slide's drawing span is counted in the project's list (the played list
  // is that list, or the DVD menu's slides, which keep the default span).
  // Taken on the thread that edits the project (or while nothing does).
  static ShowSnapshot of(const SlideshowProject* project, QList<SlideItemPtr> slides);

  // The copy of `slide` taken with the show; null when the show does not
  // hold it.
  const SlideDrawing* drawingOf(const SlideItemPtr& slide) const;
};

}  // namespace tessaly

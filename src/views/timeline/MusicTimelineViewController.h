#pragma once
// Keeps the music strip in step with the open project's songs. The main
// window controller makes one with the default constructor and calls
// respondMusicArrayChanged() whenever songs are added, removed, reordered or
// the show's timing changes, and stopRefreshPlayintIndicator() when playback
// stops; the music options pop-over calls respondMusicArrayChanged() after its
// edits. The strip view is made on first use of view() and placed in the
// container, when one was given with createMusicTimelineViewIfNecessary().
// Main thread.

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>

#include "model/MusicItem.h"
#include "model/SlideItem.h"
#include "views/timeline/MusicTimelineView.h"
#include "views/timeline/TimelinePlayingIndicatorView.h"

namespace tessaly {

class MusicTimelineViewController : public QObject {
  Q_OBJECT
 public:
  MusicTimelineViewController();
  ~MusicTimelineViewController() override;

  // The open project's slides and songs (empty when none is open).
  QList<SlideItemPtr> slideshowArray() const;
  QList<MusicItemPtr> musicArray() const;

  // The strip view, made (500 x 30) on first use. Owned by its container
  // once placed in one, else by this controller.
  MusicTimelineView* view();
  QWidget* timelineContentView() const { return timelineContentView_; }
  TimelinePlayingIndicatorView* tlPlayingIndicatorView() const { return tlPlayingIndicatorView_; }

  // Rebuilds the strip's drawing list from the project and redraws it.
  void respondMusicArrayChanged();
  // Clears the played fraction and removes the playing marker.
  void stopRefreshPlayintIndicator();
  // Places the strip in `container` with `frame` (container coordinates);
  // always true.
  bool createMusicTimelineViewIfNecessary(QWidget* container, const QRect& frame);
  // Shows the playing marker at current/total of the strip's width (made on
  // first use just above the container, in the container's parent) and keeps
  // it in view when the container scrolls.
  void refreshPlayintIndicator(quint64 currentFrame, quint64 totalFrames);
  // Do nothing.
  void musicTimelineClicked() {}
  void updateLandscapeView() {}

 private:
  void loadView();

  QPointer<MusicTimelineView> view_;
  bool ownsView_ = false;
  QPointer<QWidget> timelineContentView_;
  QPointer<TimelinePlayingIndicatorView> tlPlayingIndicatorView_;
  QPointF ptLastTouchForPop_;
  float fltLastPlayingRefreshWidth_ = 0.0f;
};

}  // namespace tessaly

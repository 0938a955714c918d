/*
 * Builds the music strip's drawing list from the current project, places the strip in a timeline
 * container and moves a playing marker over it. view() runs loadView lazily, which parents the
 * strip to the container if one is already known. createMusicTimelineViewIfNecessary records the
 * container and reparents the strip. refreshPlayintIndicator needs that container to have a
 * parent, where the marker is created. The controller owns the strip only while the strip has no
 * parent, and it deletes the marker in its destructor and on stop.
 */
#include "views/timeline/MusicTimelineViewController.h"

#include "model/SlideshowProject.h"
#include "views/timeline/MusicTimelineView.h"
#include "views/timeline/TimelinePlayingIndicatorView.h"

#include <QScrollArea>

namespace tessaly {

MusicTimelineViewController::MusicTimelineViewController() = default;

MusicTimelineViewController::~MusicTimelineViewController() {
  // The marker is a child of the container's parent, so it is deleted here to keep it from
  // outliving the controller. QPointer turns this into a no-op once that widget has already
  // deleted it.
  if (tlPlayingIndicatorView_) delete tlPlayingIndicatorView_.data();
  // Deleted only when this controller made the strip without a container and it still has no
  // parent; once reparented, its parent owns it.
  if (ownsView_ && view_ && !view_->parentWidget()) delete view_.data();
}

QList<SlideItemPtr> MusicTimelineViewController::slideshowArray() const {
  const SlideshowProjectPtr project = SlideshowProject::currentProject();
  return project ? project->slideshowArray() : QList<SlideItemPtr>{};
}

QList<MusicItemPtr> MusicTimelineViewController::musicArray() const {
  const SlideshowProjectPtr project = SlideshowProject::currentProject();
  return project ? project->musicArray() : QList<MusicItemPtr>{};
}

MusicTimelineView* MusicTimelineViewController::view() {
  if (!view_) loadView();
  return view_;
}

void MusicTimelineViewController::loadView() {
  // With no container yet, the strip is a parentless widget and stays hidden until it is placed.
  view_ = new MusicTimelineView(timelineContentView_);
  view_->setGeometry(0, 0, 500, 30);
  ownsView_ = !timelineContentView_;
  if (timelineContentView_) view_->show();
}

void MusicTimelineViewController::respondMusicArrayChanged() {
  MusicTimelineView* strip = view();
  const SlideshowProjectPtr project = SlideshowProject::currentProject();
  QList<SongSummary> songs;
  int slideCount = 0;
  double total = 0;
  if (project) {
    slideCount = static_cast<int>(project->slideshowArray().size());
    // With no slides the total stays 0, which makes songDrawInfo return an empty list.
    total = slideCount > 0 ? project->slideshowTotalDuration() : 0;
    for (const MusicItemPtr& song : project->musicArray()) songs.append({song->strTitle(), song->duration()});
  }
  // Each call rebuilds the whole list, so adding, removing or reordering songs needs no
  // bookkeeping of its own.
  strip->setSongDrawInfoArray(songDrawInfo(slideCount, total, songs));
  strip->update();
}

void MusicTimelineViewController::stopRefreshPlayintIndicator() {
  if (view_) {
    view_->setNumberAlphaFactor(std::nullopt);
    view_->update();
  }
  if (tlPlayingIndicatorView_) {
    delete tlPlayingIndicatorView_.data();
    tlPlayingIndicatorView_ = nullptr;
  }
}

bool MusicTimelineViewController::createMusicTimelineViewIfNecessary(QWidget* container, const QRect& frame) {
  timelineContentView_ = container;
  if (!view_) {
    loadView();
  }
  // Reparenting hands ownership to the container. setParent also hides the widget, which is why it
  // is shown again below.
  if (container && view_->parentWidget() != container) {
    view_->setParent(container);
    ownsView_ = false;
  }
  view_->setGeometry(frame);
  if (container) view_->show();
  return true;
}

void MusicTimelineViewController::refreshPlayintIndicator(quint64 currentFrame, quint64 totalFrames) {
  QWidget* container = timelineContentView_;
  // With no container inside a parent there is nowhere to put the marker, so nothing happens, not
  // even an update of the played fraction.
  if (!container || !container->parentWidget()) return;
  MusicTimelineView* strip = view();
  QWidget* host = container->parentWidget();
  if (!tlPlayingIndicatorView_) {
    tlPlayingIndicatorView_ = new TimelinePlayingIndicatorView(host);
    tlPlayingIndicatorView_->show();
  }
  // A show of no frames has no position to mark: the marker stays at 0.
  const double fraction = totalFrames > 0 ? static_cast<double>(currentFrame) / static_cast<double>(totalFrames) : 0;
  fltLastPlayingRefreshWidth_ = static_cast<float>(strip->width());
  // Example: frame 150 of 600 on a 500-point strip gives fraction 0.25 and x = 125 from the
  // strip's left edge.
  const int x = static_cast<int>(fraction * strip->width());
  // The marker is a child of the host, not of the container, so the point is mapped from the
  // container into host coordinates.
  const QPoint inHost = container->mapTo(host, QPoint(strip->x() + x, 0));
  // The marker stands 2 points above the strip's top edge, its bottom there.
  tlPlayingIndicatorView_->move(inHost.x() - tlPlayingIndicatorView_->width() / 2,
                                container->y() - 2 - tlPlayingIndicatorView_->height());
  // Raised so that sibling widgets in the host do not cover it.
  tlPlayingIndicatorView_->raise();
  strip->setNumberAlphaFactor(fraction);
  // Keep the marker in view when the strip scrolls.
  for (QWidget* w = container->parentWidget(); w; w = w->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(w);
    // The first scroll area up the chain whose content is the container, or contains it, is
    // scrolled so the marker's x shows, with ensureVisible's default margins; y is 0.
    if (area && area->widget() && (area->widget() == container || area->widget()->isAncestorOf(container))) {
      area->ensureVisible(container->mapTo(area->widget(), QPoint(strip->x() + x, 0)).x(), 0);
      break;
    }
  }
}

}  // namespace tessaly

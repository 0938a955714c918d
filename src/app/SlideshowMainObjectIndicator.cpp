// The play indicator that follows the director's frame across the timeline,
// the two clock texts, the frame-to-x arithmetic of the slide-cell timeline
// (song bars and layer rows are placed with it), the song bars' lay-out, the
// timeline mode and scale, and playback from the position slider.

#include "app/AppConstants.h"
#include "app/SlideshowMainObject.h"
#include "app/TimelineGeometry.h"
#include "encode/MusicDirector.h"
#include "model/SlideshowProject.h"
#include "render/SlideshowDirector.h"
#include "views/timeline/TimelineGeometry.h"
#include "views/timeline/MusicTimelineViewController.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>

namespace tessaly {

namespace {

// The slide the indicator last marked, for the whole process: a restart on
// the same slide does not mark it again.
std::atomic<qint64> g_lastIndicatorSlide{-1};

// Integer division gives 33 ms, so the indicator ticks about 30 times a second.
constexpr int kIndicatorIntervalMs = 1000 / 30;

// Wall-clock milliseconds are turned into fractional seconds; only the real-time clock text uses
// this value.
double nowSeconds() { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

}  // namespace

// ---- Indicator -----------------------------------------------------------------------------

void SlideshowMainObject::showTimelineIndicator() {
  // The timer is made once, as a child of this object, and reused afterwards, so the timeout is
  // connected only once and a second show does not run the callback twice per tick.
  if (timelineIndicatorTimer_) timelineIndicatorTimer_->stop();
  if (!timelineIndicatorTimer_) {
    timelineIndicatorTimer_ = new QTimer(this);
    timelineIndicatorTimer_->setInterval(kIndicatorIntervalMs);
    connect(timelineIndicatorTimer_, &QTimer::timeout, this, [this] { timelineIndicatorCallback(); });
  }
  timelineIndicatorTimer_->start();
  if (outlets_.scrollContentView) {
    // The red bar is a child of the scroll content, so it scrolls with the slide cells; it is made
    // lazily and kept after a hide.
    if (!timelineIndicatorImageView_) {
      timelineIndicatorImageView_ = new QWidget(outlets_.scrollContentView);
      timelineIndicatorImageView_->setObjectName("timelineIndicatorImageView");
      timelineIndicatorImageView_->setStyleSheet("background-color: rgb(230, 40, 40);");
    }
    // A zero rect keeps the bar from appearing at its old place until the first tick positions it.
    timelineIndicatorImageView_->setGeometry(0, 0, 0, 0);
    timelineIndicatorImageView_->show();
    // raise() puts the bar above the cells and song bars already in the content view.
    timelineIndicatorImageView_->raise();
  }
  // The real-time clock counts from here, so every show restarts it at zero.
  startTime_ = nowSeconds();
}

// The timer and the bar are kept for the next show; only ticking and visibility stop.
void SlideshowMainObject::hideTimelineIndicator() {
  if (timelineIndicatorTimer_) timelineIndicatorTimer_->stop();
  if (timelineIndicatorImageView_) timelineIndicatorImageView_->hide();
}

// Only the timer decides this; the bar widget's own visibility is not consulted.
bool SlideshowMainObject::isTimelineIndicatorShown() const {
  return timelineIndicatorTimer_ && timelineIndicatorTimer_->isActive();
}

void SlideshowMainObject::timelineIndicatorCallback() {
  auto project = SlideshowProject::currentProject();
  auto director = directorObject();
  if (!project || !director) return;
  // Style 1 is the ruler timeline, where x comes from time rather than from slide cells.
  if (project->nTimelineStyle() == 1) {
    timelineIndicatorCallback_ruler();
    return;
  }
  const quint64 frame = director->nCurrentFrame();
  const SlideshowPosition pos = SlideshowDirector::CS_GetSlideIndexFromCurrentFrame(frame, project->slideshowArray());
  // During a fade nothing moves, so the bar and the clocks keep the values from the last tick
  // outside the fade.
  if (pos.bInFadeIn || pos.bInFadeOut) return;
  const auto index = static_cast<qint64>(pos.nSlideIndex);
  // exchange stores the new index and returns the old one in one step, so the slide is marked only
  // when the index changes.
  if (g_lastIndicatorSlide.exchange(index) != index) setCurrentSlideshowOnTimeline(pos.nSlideIndex);
  // False is passed even for the last slide, unlike getTimelineXPositionFromFrame.
  const float x = timelineCellX(pos, false);
  if (timelineIndicatorImageView_)
    timelineIndicatorImageView_->setGeometry(timelineWidgetRect(
        QRectF(static_cast<int>(x), app::kIndicatorY, app::kIndicatorWidth, app::kIndicatorHeight)));
  // If the cell under the bar runs past the right edge or starts left of the view, the slide's
  // cell is scrolled to the left edge. With 100 px cells, a 600 px viewport at 0 and slide 6 at x
  // 600, 700 > 600 and the view scrolls to 600.
  if (QScrollArea* area = outlets_.scrollView1) {
    const int left = area->horizontalScrollBar()->value();
    const int right = left + area->viewport()->width();
    if (x + app::kTimelineCellWidth > right || x < left)
      area->horizontalScrollBar()->setValue(static_cast<int>(index * app::kTimelineCellWidth));
  }
  showTimelineTimeText(frame);
}

// x is seconds times the ruler scale: frame 90 at 30 fps and 50 px per second gives 3 s and x 150.
void SlideshowMainObject::timelineIndicatorCallback_ruler() {
  auto project = SlideshowProject::currentProject();
  auto director = directorObject();
  if (!project || !director) return;
  const quint64 frame = director->nCurrentFrame();
  const double fps = static_cast<double>(SlideshowProject::ulFrameRate());
  const float x = static_cast<float>(static_cast<double>(frame) / fps * project->nTimelinePixelPerSecond());
  if (timelineIndicatorImageView_)
    timelineIndicatorImageView_->setGeometry(timelineWidgetRect(
        QRectF(static_cast<int>(x), app::kIndicatorY, app::kIndicatorWidth, app::kIndicatorHeight)));
  if (QScrollArea* area = outlets_.scrollView1) {
    const int left = area->horizontalScrollBar()->value();
    const int right = left + area->viewport()->width();
    // Here the view scrolls to the bar's own x, still using the cell width as the margin.
    if (x + app::kTimelineCellWidth > right || x < left) area->horizontalScrollBar()->setValue(static_cast<int>(x));
  }
  showTimelineTimeText(frame);
}

void SlideshowMainObject::showTimelineTimeText(quint64 frame) {
  const quint64 fps = SlideshowProject::ulFrameRate();
  // Integer division shows whole seconds (frame 95 at 30 fps shows 3); a zero frame rate shows 0
  // instead of dividing by zero.
  if (outlets_.timelineTimeText) outlets_.timelineTimeText->setText(showTimeText(fps ? frame / fps : 0));
  if (outlets_.realTimeText) {
    // Elapsed seconds are truncated and clamped at 0 in case the wall clock has gone back since
    // the show.
    const auto elapsed = static_cast<qint64>(nowSeconds() - startTime_);
    outlets_.realTimeText->setText(elapsedTimeText(std::max<qint64>(elapsed, 0)));
  }
}

// ---- Frame to x ----------------------------------------------------------------------------

float SlideshowMainObject::getTimelineXPositionFromFrame(quint64 frame) {
  auto project = SlideshowProject::currentProject();
  // -1 means no position: no project, no slides, a frame at or past the end, or a frame inside a
  // fade.
  if (!project) return -1.0f;
  const QList<SlideItemPtr>& slides = project->slideshowArray();
  if (slides.isEmpty() || frame >= project->totalFrameCountFromArray(slides)) return -1.0f;
  const SlideshowPosition pos = SlideshowDirector::CS_GetSlideIndexFromCurrentFrame(frame, slides);
  if (pos.bInFadeIn || pos.bInFadeOut) return -1.0f;
  // The flag is true only for the last slide's cell.
  return timelineCellX(pos, pos.nSlideIndex + 1 == static_cast<quint64>(slides.size()));
}

float SlideshowMainObject::getTimelineXPositionFromFrame_Music(quint64 frame) {
  auto project = SlideshowProject::currentProject();
  if (!project) return -1.0f;
  const double fps = static_cast<double>(SlideshowProject::ulFrameRate());
  // The show's length in frames is its duration in seconds times the frame rate, truncated.
  const auto showFrames = static_cast<quint64>(project->slideshowTotalDuration() * fps);
  // Frames after the slides end are placed by songEndX, from the show's frames, the slide count
  // and the frames of one photo plus one transition.
  if (frame >= showFrames)
    return songEndX(frame, showFrames, project->slideshowArray().size(),
                    project->nPhotoDurationFrameCount() + project->nTransitionDurationFrameCount());
  return getTimelineXPositionFromFrame(frame);
}

// ---- Song bars and refresh ----------------------------------------------------------------

void SlideshowMainObject::layoutMusicSubViews() {
  auto project = SlideshowProject::currentProject();
  // Song bars are laid end to end: t sums song seconds, and each bar starts at the previous bar's
  // end x.
  if (!project || project->slideshowArray().isEmpty()) return;
  QWidget* content = outlets_.scrollContentView;
  const double fps = static_cast<double>(SlideshowProject::ulFrameRate());
  const QList<MusicItemPtr>& songs = project->musicArray();
  // On the ruler a song bar is placed by time, at the ruler's scale, as the
  // slide cells and the play indicator are; in the cell style it follows
  // the cells.
  const bool ruler = project->nTimelineStyle() == 1;
  const double pps = project->nTimelinePixelPerSecond();
  float x0 = 0.0f;
  double t = 0.0;
  float x1 = 0.0f;
  // The loop stops at the shorter of the song and bar lists, so a song without a bar, or a bar
  // without a song, is skipped.
  for (qsizetype i = 0; i < songs.size() && i < musicSubviewArray_.size(); ++i) {
    QWidget* bar = musicSubviewArray_.at(i);
    // A null song counts as zero seconds and gets a zero-width bar.
    const double duration = songs.at(i) ? songs.at(i)->duration() : 0.0;
    const double end = t + duration;
    x1 = ruler ? static_cast<float>(end * pps) : getTimelineXPositionFromFrame_Music(static_cast<quint64>(end * fps));
    // When no x can be found, the bar gets one cell width per six seconds: a 12 s song with 120 px
    // cells is 240 px wide.
    if (x1 == -1.0f) x1 = x0 + static_cast<float>(duration * app::kTimelineCellWidth / 6.0);
    if (bar) {
      // A bar outside the content view is moved into it, so it scrolls with the cells.
      if (content && bar->parentWidget() != content) bar->setParent(content);
      bar->setGeometry(timelineWidgetRect(QRectF(static_cast<int>(x0), 0, static_cast<int>(x1 - x0), app::kSongBarHeight)));
      bar->show();
    }
    t = end;
    x0 = x1;
  }
  // The content only grows, so the last bar can be scrolled to; the minimum size keeps a layout
  // from shrinking it back.
  if (content && x1 > content->width()) {
    content->resize(static_cast<int>(std::ceil(x1)), content->height());
    content->setMinimumSize(content->size());
  }
}

void SlideshowMainObject::notifyRefreshTimelineUI(const Notification&) {
  // The scroll is saved before the rebuild and restored afterwards, because re-laying the bars can
  // move the scroll bar.
  const int scroll = outlets_.scrollView1 ? outlets_.scrollView1->horizontalScrollBar()->value() : 0;
  if (musicTimelineViewController_) musicTimelineViewController_->respondMusicArrayChanged();
  layoutMusicSubViews();
  if (outlets_.scrollContentView) outlets_.scrollContentView->update();
  if (outlets_.scrollView1) outlets_.scrollView1->horizontalScrollBar()->setValue(scroll);
}

void SlideshowMainObject::ChangeTimelineMode() {
  auto project = SlideshowProject::mainProject();
  // Style 1 becomes 0; any other value becomes 1.
  project->setNTimelineStyle(project->nTimelineStyle() == 1 ? 0 : 1);
  // Items are repositioned first, then cells and bars are laid out from them, and the controls are
  // synced last.
  project->updateTimelineItemsPosition();
  layoutScrollImages();
  layoutMusicSubViews();
  updateTimelineModeControls();
}

void SlideshowMainObject::TimelineUnitChanged(int pixelsPerSecond) {
  auto project = SlideshowProject::mainProject();
  // The new scale is stored first, so the items are laid out at it.
  project->setNTimelinePixelPerSecond(pixelsPerSecond);
  project->updateTimelineItemsPosition();
  layoutScrollImages();
  layoutMusicSubViews();
  updateTimelineModeControls();
}

// The mode button and scale slider are set to match the project; the slider is enabled only on the
// ruler.
void SlideshowMainObject::updateTimelineModeControls() {
  auto project = SlideshowProject::currentProject();
  const bool ruler = project && project->nTimelineStyle() == 1;
  if (QAbstractButton* button = outlets_.timelineModeButton) {
    // Blocking signals keeps setChecked and setValue from calling the mode and scale handlers
    // again.
    const QSignalBlocker quiet(button);
    button->setChecked(ruler);
  }
  if (QSlider* slider = outlets_.timelineScaleSlider) {
    const QSignalBlocker quiet(slider);
    if (project) slider->setValue(project->nTimelinePixelPerSecond());
    slider->setEnabled(ruler);
  }
}

// ---- Play from a position ----------------------------------------------------------------

void SlideshowMainObject::PositionSlideChanged() {
  // A missing slider or a negative value starts from frame 0.
  const quint64 frame = outlets_.positionSlider ? static_cast<quint64>(std::max(outlets_.positionSlider->value(), 0)) : 0;
  // Playback stops before the checks, so it stops even when there is nothing to play.
  stop();
  auto project = SlideshowProject::mainProject();
  if (!directorObject() || project->slideshowArray().isEmpty()) return;
  // Through the one start of playback, which tells the preview's owner: the
  // stop then selects and shows the slide it stopped on.
  const QList<SlideItemPtr> slides = project->slideshowArray();
  // The director is set to the slides from the chosen frame before playback starts.
  startPlaying(slides, [&](SlideshowDirector& director) { director.setSlideshowArrayFromFrame(slides, frame); });
}

void SlideshowMainObject::MoveCursorToFirstSlide() {
  // The cursor goes to index 0 even with no slides; the photo is shown only when there is one.
  setNCurrentSlideshowItemIndex(0);
  ensureCurrentSlideThumbnailVisible();
  auto project = SlideshowProject::currentProject();
  if (project && !project->slideshowArray().isEmpty()) showCurrentItemPhoto(project->slideshowArray().first());
}

void SlideshowMainObject::MoveCursorToLastSlide() {
  auto project = SlideshowProject::currentProject();
  const qsizetype count = project ? project->slideshowArray().size() : 0;
  // With no slides the index is 0 and no photo is shown.
  setNCurrentSlideshowItemIndex(count > 0 ? static_cast<int>(count - 1) : 0);
  ensureCurrentSlideThumbnailVisible();
  if (count > 0) showCurrentItemPhoto(project->slideshowArray().last());
}

QRect SlideshowMainObject::timelineWidgetRect(const QRectF& contentRect) const {
  // Without a content view the flip uses kTimelineContentHeight, so rects can still be computed
  // before the view exists.
  const int height = outlets_.scrollContentView ? outlets_.scrollContentView->height() : app::kTimelineContentHeight;
  return TimelineGeometry::flipRect(contentRect, height).toRect();
}

void SlideshowMainObject::ensureCurrentSlideThumbnailVisible() {
  QScrollArea* area = outlets_.scrollView1;
  if (!area) return;
  // A negative current index is treated as slide 0.
  const int index = std::max(nCurrentSlideshowItemIndex(), 0);
  const int width = nTimelineCellWidth_;
  // The cell's middle is brought into view with half a cell of margin: index 3 with 100 px cells
  // centres x 350 and keeps 300 to 400 visible.
  area->ensureVisible(index * width + width / 2, 50, width / 2, 50);
}

}  // namespace tessaly

#include "render/ShowSnapshot.h"

#include "model/SlideshowProject.h"

#include <QHash>

namespace tessaly {

namespace {

// Frames of the drawing span of slide i of a list with these frame counts:
// the previous slide's transition (the fade-in before the first slide) +
// its photo + its own transition (the fade-out after the last slide, where
// a last clip has its transition counted as photo time already).
qint64 spanAt(const std::vector<SlideFrameCounts>& counts, size_t i, quint64 fadeIn, quint64 fadeOut) {
  const SlideFrameCounts& current = counts[i];
  if (i == 0) return static_cast<qint64>(fadeIn + current.photo + current.transition);
  const bool last = i + 1 == counts.size();
  const quint64 tail = last ? fadeOut : current.transition;
  return static_cast<qint64>(counts[i - 1].transition + current.photo + tail);
}

}  // namespace

SlideDrawing SlideDrawing::of(const SlideItem& slide) {
  SlideDrawing drawing;
  drawing.itemType = slide.itemType();
  drawing.hasCaption = !slide.strPhotoDescription().isEmpty();
  drawing.transitionInfo = slide.transitionInfo();
  drawing.transitionFrames = slide.nTransitionDuration();
  drawing.panStart = slide.panStartPoint();
  drawing.panEnd = slide.panEndPoint();
  drawing.zoomStart = slide.zoomStart();
  drawing.zoomEnd = slide.zoomEnd();
  drawing.turnStart = slide.rotate_z_start();
  drawing.turnEnd = slide.rotate_z_end();
  return drawing;
}

ShowSnapshot ShowSnapshot::of(const SlideshowProject* project, QList<SlideItemPtr> slides) {
  ShowSnapshot show;
  show.slides = std::move(slides);
  show.frameCounts = slideFrameCounts(show.slides);
  show.drawings.reserve(static_cast<size_t>(show.slides.size()));
  for (const SlideItemPtr& slide : show.slides) show.drawings.push_back(slide ? SlideDrawing::of(*slide) : SlideDrawing{});
  if (!project) return show;
  show.photoFrames = project->nPhotoDurationFrameCount();
  show.transitionFrames = project->nTransitionDurationFrameCount();
  show.fadeIn = project->nFrameSlideshowFadeIn();
  show.fadeOut = project->nFrameSlideshowFadeOut();
  show.themeBackground = project->strThemeBackground();

  const QList<SlideItemPtr> projectSlides = project->slideshowArray();
  if (projectSlides == show.slides) {
    for (size_t i = 0; i < show.drawings.size(); ++i)
      show.drawings[i].span = spanAt(show.frameCounts, i, show.fadeIn, show.fadeOut);
    return show;
  }
  // Another list (the DVD menu's): its slides found in the project's list.
  const std::vector<SlideFrameCounts> projectCounts = slideFrameCounts(projectSlides);
  QHash<const SlideItem*, size_t> places;
  for (qsizetype i = projectSlides.size() - 1; i >= 0; --i) places.insert(projectSlides[i].get(), static_cast<size_t>(i));
  for (qsizetype i = 0; i < show.slides.size(); ++i) {
    const auto at = places.constFind(show.slides[i].get());
    if (show.slides[i] && at != places.constEnd())
      show.drawings[static_cast<size_t>(i)].span = spanAt(projectCounts, *at, show.fadeIn, show.fadeOut);
  }
  return show;
}

const SlideDrawing* ShowSnapshot::drawingOf(const SlideItemPtr& slide) const {
  const qsizetype i = slide ? slides.indexOf(slide) : -1;
  return i >= 0 && static_cast<size_t>(i) < drawings.size() ? &drawings[static_cast<size_t>(i)] : nullptr;
}

}  // namespace tessaly

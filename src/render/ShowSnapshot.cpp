#include "render/ShowSnapshot.h"

#include "model/SlideshowProject.h"

namespace tessaly {

ShowSnapshot ShowSnapshot::of(const SlideshowProject* project, QList<SlideItemPtr> slides) {
  ShowSnapshot show;
  show.slides = std::move(slides);
  if (!project) return show;
  show.projectSlides = project->slideshowArray();
  show.photoFrames = project->nPhotoDurationFrameCount();
  show.transitionFrames = project->nTransitionDurationFrameCount();
  show.fadeIn = project->nFrameSlideshowFadeIn();
  show.fadeOut = project->nFrameSlideshowFadeOut();
  show.themeBackground = project->strThemeBackground();
  return show;
}

qint64 ShowSnapshot::spanOf(const SlideItemPtr& slide) const {
  const QList<SlideItemPtr>& slides = projectSlides;
  const qsizetype i = slide ? slides.indexOf(slide) : -1;
  if (i < 0) return -1;
  if (i == 0) return static_cast<qint64>(fadeIn + slides[0]->nPhotoDuration() + slides[0]->nTransitionDuration());
  const SlideItemPtr& current = slides[i];
  const bool last = i == slides.size() - 1;
  // A last clip also plays through its transition part.
  const quint64 tail = !last ? current->nTransitionDuration()
                             : fadeOut + (current->playsTransitionAsLastSlide() ? current->nTransitionDuration() : 0);
  return static_cast<qint64>(slides[i - 1]->nTransitionDuration() + current->nPhotoDuration() + tail);
}

}  // namespace tessaly

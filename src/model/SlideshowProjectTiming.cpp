// Show timing of SlideshowProject: durations in seconds and frames, slide
// start times, show length, the music synchronisation and the timeline
// layout. The arithmetic keeps the single-precision steps the stored
// durations were computed with, so results match to the frame.

#include "model/MainObjectServices.h"
#include "model/ModelConstants.h"
#include "model/ShowDurations.h"
#include "model/SlideshowProject.h"
#include "platform/Bundle.h"

#include <cmath>

namespace tessaly {

using namespace model;

namespace {

float rateAsFloat() { return static_cast<float>(SlideshowProject::ulFrameRate()); }

quint64 roundedFrames(float seconds) { return roundedFrameCount(seconds, rateAsFloat()); }

quint64 truncatedFrames(double frames) { return truncatedFrameCount(frames); }

// Whether slide `i` of `count` plays its transition part: every slide but
// the last does; the last only when it is a clip (its tail lies there).
bool transitionPlays(const SlideItem& slide, qsizetype i, qsizetype count) {
  return i + 1 < count || slide.playsTransitionAsLastSlide();
}

QVariantMap syncAnswer(const char* failType, const char* text) {
  return {{kSyncDesc, localized(text)}, {kSyncFailType, QString(failType)}, {kSyncResult, false}};
}

}  // namespace

int SlideshowProject::nPhotoDurationFrameCount() const {
  return truncatedFrameCountInt(fltPhotoDuration_ * rateAsFloat());
}

int SlideshowProject::nTransitionDurationFrameCount() const {
  return truncatedFrameCountInt(fltTransitionDuration_ * rateAsFloat());
}

quint64 SlideshowProject::nFrameSlideshowFadeIn() const { return roundedFrames(fltSlideshowFadeIn_); }
quint64 SlideshowProject::nFrameSlideshowFadeOut() const { return roundedFrames(fltSlideshowFadeOut_); }

quint64 SlideshowProject::totalFrameCountFromArray(const QList<SlideItemPtr>& slides) const {
  quint64 total = nFrameSlideshowFadeIn();
  for (qsizetype i = 0; i < slides.size(); ++i) {
    total += slides[i]->nPhotoDuration();
    if (transitionPlays(*slides[i], i, slides.size())) total += slides[i]->nTransitionDuration();
  }
  return total + nFrameSlideshowFadeOut();
}

quint64 SlideshowProject::totalFrameCount() const { return totalFrameCountFromArray(slideshowArray_); }

double SlideshowProject::slideshowTotalDuration() const {
  double total = fltSlideshowFadeIn_;
  for (qsizetype i = 0; i < slideshowArray_.size(); ++i) {
    total += slideshowArray_[i]->fSecPhotoDuration();
    if (transitionPlays(*slideshowArray_[i], i, slideshowArray_.size()))
      total += slideshowArray_[i]->fSecTransitionDuration();
  }
  return total + fltSlideshowFadeOut_;
}

double SlideshowProject::musicTotalDuration() const {
  double total = 0.0;
  for (const MusicItemPtr& song : musicArray_) total += MusicItem::musicItemDuration(song.get());
  return total;
}

bool SlideshowProject::doesSyncMusicAndSlideshowDuration() const {
  return std::fabs(musicTotalDuration() - slideshowTotalDuration()) < 2.1;
}

float SlideshowProject::getSlideStartTime(quint64 index) const {
  if (index >= static_cast<quint64>(slideshowArray_.size())) return 0.0f;
  float start = fltSlideshowFadeIn_;
  for (quint64 k = 0; k < index; ++k) {
    start += slideshowArray_[k]->fSecPhotoDuration() + slideshowArray_[k]->fSecTransitionDuration();
  }
  return start;
}

float SlideshowProject::getSlideAudioStartTime(quint64 index) const {
  if (index >= static_cast<quint64>(slideshowArray_.size())) return 0.0f;
  float start = fltSlideshowFadeIn_;
  for (quint64 k = 0; k < index; ++k) {
    start += slideshowArray_[k]->fSecPhotoDuration();
    // The transition into slide i is left out: its own sound starts where
    // its predecessor's transition starts.
    if (k + 1 < index) start += slideshowArray_[k]->fSecTransitionDuration();
  }
  return start;
}

QVariantMap SlideshowProject::syncMusicAndSlideshowDuration() {
  const qsizetype n = slideshowArray_.size();
  if (n < 1) return syncAnswer(kSyncNoPhotos, kTextNoPhotos);
  if (musicArray_.isEmpty()) return syncAnswer(kSyncNoMusic, kTextNoMusic);

  const double music = musicTotalDuration();
  float locked = 0.0f;
  qint64 unlocked = 0;
  qsizetype last = -1;
  for (qsizetype i = 0; i < n; ++i) {
    const SlideItem& slide = *slideshowArray_[i];
    if (slide.bCustomDurationFlag()) {
      locked += slide.fSecPhotoDuration();
      if (transitionPlays(slide, i, n)) locked += slide.fSecTransitionDuration();
    } else {
      ++unlocked;
      last = i;
    }
  }
  if (unlocked == 0) return syncAnswer(kSyncLockedDuration, kTextLockedDuration);

  const float available = static_cast<float>(music) - locked;
  // At least one second per unlocked slide.
  if (static_cast<float>(unlocked) > available) return syncAnswer(kSyncMusicTooShort, kTextMusicTooShort);

  // Work in thirtieths of a second: a third of each share goes to the
  // transition, the rest to the photo.
  const float share = available / static_cast<float>(unlocked);
  const qint64 F = static_cast<qint64>(truncatedFrameCount(share * 30));
  const qint64 T = F / 3;
  const float t = static_cast<float>(T) / 30.0f;
  const float p = static_cast<float>(F - T) / 30.0f;

  // The last slide's transition is not played; its thirtieths are handed
  // out as photo time when that slide takes part.
  qint64 extra = 0;
  qint64 q = 0;
  if (last == n - 1) {
    extra = T;
    q = T / unlocked;
  }

  float target = 0.0f;
  float actual = 0.0f;
  for (qsizetype i = 0; i < n; ++i) {
    SlideItem& slide = *slideshowArray_[i];
    if (slide.bCustomDurationFlag()) {
      target += slide.fSecPhotoDuration() + slide.fSecTransitionDuration();
      actual += slide.fSecPhotoDuration() + slide.fSecTransitionDuration();
      continue;
    }
    target += share;
    const float expected = t + actual + p;
    // Negative differences give no extra thirtieths either way.
    const qint64 k = static_cast<qint64>(truncatedFrameCount((target - expected) * 30));
    // Rounding losses that add up to whole thirtieths go to this photo.
    const float photo = target > expected && k > 0 ? static_cast<float>(k + F - T) / 30.0f : p;
    slide.setFSecPhotoDuration(photo);
    slide.setFSecTransitionDuration(t);
    actual += photo + t;
  }

  if (extra > 0) {
    if (q < 1) {
      for (qsizetype i = 0; i < n && extra > 0; ++i) {
        SlideItem& slide = *slideshowArray_[i];
        if (slide.bCustomDurationFlag()) continue;
        slide.setFSecPhotoDuration(slide.fSecPhotoDuration() + 1.0f / 30.0f);
        --extra;
      }
    } else {
      for (qsizetype i = 0; i < n; ++i) {
        SlideItem& slide = *slideshowArray_[i];
        if (slide.bCustomDurationFlag()) continue;
        float photo = slide.fSecPhotoDuration() + static_cast<float>(q) / 30.0f;
        if (i == last) photo += static_cast<float>(extra % unlocked) / 30.0f;
        slide.setFSecPhotoDuration(photo);
      }
    }
  }

  setBIsDirty(true);
  return syncAnswer(kSyncSuccess, kTextSyncSuccess);
}

QString SlideshowProject::timeToString(float seconds, bool wide, bool trim) {
  // The same texts as the songs': a float widens to the same whole seconds.
  return MusicItem::timeToString(seconds, wide, trim);
}

void SlideshowProject::updateTimelineItemsPosition() {
  if (nTimelineStyle_ == 1) {
    updateTimelineItemsPositionRulerStyle();
  } else if (nTimelineStyle_ == 0) {
    updateTimelineItemsPositionAllStyle();
  }
}

void SlideshowProject::updateTimelineItemsPositionAllStyle() {
  float start = 0.0f;
  for (qsizetype i = 0; i < slideshowArray_.size(); ++i) {
    SlideItem& slide = *slideshowArray_[i];
    const double x = 170.0 * static_cast<double>(i);
    slide.setTimelineRect(QRectF(x, 70, 170, 100));
    slide.setFSecStartTimePosition(start);
    slide.setRectPhotoDuration(QRectF(x, 64, 100, 15));
    slide.setRectTransitionDuration(QRectF(x + 104, 85, 60, 15));
    slide.setRectTransitionIcon(QRectF(x + 104, 100, 60, 60));
    start += slide.fSecPhotoDuration() + slide.fSecTransitionDuration();
  }

  // Layer items are placed by the main window's frame-to-x mapping; without
  // a main window they keep their rectangles.
  MainObjectServices* main = MainObjectServices::mainObject();
  if (!main) return;
  const float rate = rateAsFloat();
  for (const SlideItemPtr& item : textLayerArray_) {
    const float begin = item->fSecStartTimePosition();
    const float end = begin + item->fSecPhotoDuration() + item->fSecTransitionDuration();
    const float x0 = main->getTimelineXPositionFromFrame(truncatedFrames(begin * rate));
    const float x1 = main->getTimelineXPositionFromFrame(truncatedFrames(end * rate));
    item->setTimelineRect(QRectF(x0, 175, x1 - x0, 20));
  }
  for (const MusicItemPtr& item : audioLayerArray_) {
    const float begin = item->fStartPosition();
    const double end = item->duration() + begin;
    const float x0 = main->getTimelineXPositionFromFrame(truncatedFrames(begin * rate));
    const float x1 = main->getTimelineXPositionFromFrame(truncatedFrames(end * rate));
    item->setTimelineRect(QRectF(x0, 45, x1 - x0, 20));
  }
}

void SlideshowProject::updateTimelineItemsPositionRulerStyle() {
  const double pps = nTimelinePixelPerSecond_;
  float start = 0.0f;
  for (const SlideItemPtr& slide : slideshowArray_) {
    const float length = slide->fSecPhotoDuration() + slide->fSecTransitionDuration();
    slide->setTimelineRect(QRectF(pps * start, 70, pps * length, 100));
    slide->setFSecStartTimePosition(start);
    start += length;
  }
  for (const SlideItemPtr& item : textLayerArray_) {
    const double x = pps * item->fSecStartTimePosition();
    const double end =
        pps * (item->fSecStartTimePosition() + item->fSecPhotoDuration() + item->fSecTransitionDuration());
    item->setTimelineRect(QRectF(x, 175, end - x, 20));
  }
  for (const MusicItemPtr& item : audioLayerArray_) {
    const double x = pps * item->fStartPosition();
    const double end = pps * (item->duration() + item->fStartPosition());
    item->setTimelineRect(QRectF(x, 45, end - x, 20));
  }
}

}  // namespace tessaly

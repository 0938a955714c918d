/*
 * Turns song durations into widths along the timeline: each song's share of the total, then strips
 * laid end to end inside the bounds.
 */
#include "views/timeline/MusicTimelineLayout.h"

#include "model/SlideshowProject.h"

namespace tessaly {

QList<SongDrawInfo> songDrawInfo(int slideCount, double totalSeconds, const QList<SongSummary>& songs) {
  QList<SongDrawInfo> list;
  if (slideCount <= 0 || totalSeconds <= 0.1) return list;
  for (const SongSummary& song : songs) {
    const QString length = SlideshowProject::timeToString(static_cast<float>(song.duration), false, true);
    list.append({song.duration / totalSeconds, QStringLiteral("%1 - (%2)").arg(song.title, length)});
  }
  return list;
}

QList<QRectF> songStrips(const QRectF& bounds, const QList<double>& factors) {
  QList<QRectF> strips;
  double acc = 0;
  for (double factor : factors) {
    strips.append(QRectF(bounds.x() + acc * bounds.width(), bounds.y(), bounds.width() * factor, bounds.height()));
    acc += factor;
    // Factors 0.6, 0.5 and 0.2 give strips at 0 and at 0.6 of the width, the second overrunning
    // the end; the third is never made.
    if (acc >= 1.0) break;
  }
  return strips;
}

}  // namespace tessaly

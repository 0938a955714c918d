#pragma once
// The music timeline's arithmetic: which songs it shows, with what share of
// the strip and what text, and where each song's strip lies. Plain functions.

#include <QList>
#include <QRectF>
#include <QString>

namespace tessaly {

// One song on the strip: its length over the show's ("factor") and its text
// "<title> - (<mm:ss>)" ("desc").
struct SongDrawInfo {
  double factor = 0;
  QString desc;
};

// A song as the strip needs it: title and length in seconds.
struct SongSummary {
  QString title;
  double duration = 0;
};

// The drawing list for a show of `slideCount` slides lasting `totalSeconds`:
// empty without slides or when the show lasts 0.1 s or less (there is then
// nothing to measure songs against), else one entry per song in order.
QList<SongDrawInfo> songDrawInfo(int slideCount, double totalSeconds, const QList<SongSummary>& songs);

// The strips of consecutive songs across `bounds`, one per factor, in order;
// the entry that reaches the strip's end is the last one drawn (songs longer
// than the show are cut there, later ones are not drawn).
QList<QRectF> songStrips(const QRectF& bounds, const QList<double>& factors);

}  // namespace tessaly

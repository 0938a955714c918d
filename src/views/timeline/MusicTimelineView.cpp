/*
 * Draws the music strip and reports clicks on it. The constructor sets the default colours and the
 * two waveform patterns. paintEvent turns the drawing list the controller sets into strips with
 * songStrips, then paints a pattern, a title box and text into each strip, alternating by song
 * index. mousePressEvent posts the click notification and consumes the event.
 */
#include "views/timeline/MusicTimelineView.h"

#include "platform/NotificationCenter.h"
#include "views/ViewsConstants.h"
#include "views/timeline/TimelineImages.h"

#include <QMouseEvent>
#include <QPainter>

namespace tessaly {

MusicTimelineView::MusicTimelineView(QWidget* parent)
    : QWidget(parent),
      backgroundColor_(QColor::fromRgbF(0, 0, 0, 1.0f)),
      layer1Color_(QColor::fromRgbF(0.3f, 0.6f, 0.3f, 0.8f)),
      layer2Color_(QColor::fromRgbF(0.3f, 0.3f, 0.6f, 0.8f)),
      imageWaveform1_(timelineImage(views::kImageWaveform22)),
      imageWaveform2_(timelineImage(views::kImageWaveform1)) {}

void MusicTimelineView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF bounds = rect();
  QList<double> factors;
  // Only the factors go to the layout. Strip i is labelled from songDrawInfoArray_[i], and the
  // loop runs over the strips, so songs past the strip's end are skipped.
  for (const SongDrawInfo& song : songDrawInfoArray_) factors << song.factor;
  const QList<QRectF> strips = songStrips(bounds, factors);

  QFont font(QStringLiteral("Times"));
  font.setPointSizeF(15);
  p.setFont(font);
  const QFontMetricsF metrics(font);
  for (qsizetype i = 0; i < strips.size(); ++i) {
    const QRectF& strip = strips[i];
    const bool even = i % 2 == 0;
    // Songs 0, 2, 4… take the first pattern and colour, and songs 1, 3, 5… take the second, so
    // neighbours always differ.
    const QImage& pattern = even ? imageWaveform1_ : imageWaveform2_;
    // A pattern that failed to load is skipped and that strip is left unpainted.
    if (!pattern.isNull()) {
      p.fillRect(strip, QBrush(pattern));
    }
    const QString desc = songDrawInfoArray_[i].desc;
    if (desc.isEmpty()) continue;
    // The title box hugs the text: one point in from the strip's top and
    // bottom edges, 18 points wider than the text.
    const double textWidth = metrics.horizontalAdvance(desc);
    p.fillRect(QRectF(strip.x(), strip.y() + 1, textWidth + 18, strip.height() - 2), even ? layer1Color_ : layer2Color_);
    p.setPen(Qt::white);
    // The text is centred vertically: a 30-point strip with a 17-point line height puts the text's
    // top 6.5 points below the strip's top.
    const QRectF textRect(strip.x() + 1, strip.y() + (strip.height() - metrics.height()) / 2, textWidth + 1,
                          metrics.height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, desc);
  }
}

void MusicTimelineView::mousePressEvent(QMouseEvent* event) {
  // position() is local to this widget; mapTo(window()) turns it into coordinates of the top-level
  // window.
  const QVariantMap userInfo{{views::kKeyMouseLocationLower, event->globalPosition()},
                             {views::kKeyLocationInWindow, mapTo(window(), event->position())}};
  NotificationCenter::defaultCenter().post(views::kNotifyMusicTimelineClicked, QVariant(), userInfo, this);
  // Accepting keeps the press from going on to the parent widget.
  event->accept();
}

}  // namespace tessaly

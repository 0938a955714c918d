/*
 * Paints the drawn timeline: slide cells or ruler tiles, text layer and audio layer items, an
 * insert marker and a drag cursor, all placed by the current project's item rectangles. Rectangles
 * are in document coordinates and are turned into widget ones by flipRect, against the height of
 * whatever is being drawn. paintEvent asks the project to lay items out, then draws only the items
 * whose widget rectangle meets the update region. nTimelineViewState_ selects the insert-gap
 * layout (1), an audio cursor (2) or a text cursor (3). Thumbnails come from a ThumbnailStore that
 * repaints the view when one arrives, and the same drawing methods render drag images into
 * pixmaps.
 */
#include "views/timeline/TimelineContentView.h"

#include "model/SlideshowProject.h"
#include "views/ThumbnailStore.h"
#include "views/ViewsConstants.h"
#include "views/timeline/TimelineGeometry.h"
#include "views/timeline/TimelineImages.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tessaly {

namespace {

using namespace TimelineGeometry;

// Also fills each cell box and outlines the thumbnail, so cell edges blend into the background.
const QColor kBackgroundGrey = QColor::fromRgbF(0.21176f, 0.21176f, 0.21176f, 1.0f);
const QColor kClipLabelColour = QColor::fromRgbF(0.2f, 0.9f, 0.2f, 1.0f);
const QColor kLabelColour = QColor::fromRgbF(0.9f, 0.9f, 1.0f, 1.0f);
const QColor kBrown = QColor::fromRgbF(0.6f, 0.4f, 0.2f, 1.0f);
const QColor kPurple = QColor::fromRgbF(0.5f, 0.0f, 0.5f, 1.0f);

// The longest side a thumbnail is decoded at: the files are made 80 x 70 and
// drawn in 60 x 60 points, so twice that serves a screen of two pixels a
// point; a larger file (one made elsewhere) is not held larger.
constexpr int kThumbnailDrawSide = 160;

void drawImageIn(QPainter& p, const QImage& image, const QRectF& docRect, double height) {
  // A null image draws nothing, so a cell shows no thumbnail until the store has one.
  if (!image.isNull()) p.drawImage(flipRect(docRect, height), image);
}

// A path through document points, in widget coordinates.
QPainterPath flippedPath(const QPolygonF& polygon, double height) {
  QPolygonF flipped;
  for (const QPointF& point : polygon) flipped << flipPoint(point, height);
  QPainterPath path;
  path.addPolygon(flipped);
  path.closeSubpath();
  return path;
}

// A soft shadow under a shape: the shape offset (document points) in half
// transparent black.
void fillShadow(QPainter& p, const QPainterPath& path, QPointF docOffset) {
  p.save();
  // The y offset is negated because document y runs opposite to the painter's. Example: an offset
  // of (1, -1) translates by (1, 1), one point right and one down on screen.
  p.translate(docOffset.x(), -docOffset.y());
  p.fillPath(path, QColor(0, 0, 0, 128));
  p.restore();
}

// Cocoa repeats an odd dash pattern to make it even; Qt wants an even one in
// units of the pen width.
QList<qreal> dashPattern(std::initializer_list<qreal> points, qreal penWidth) {
  QList<qreal> pattern;
  // Example: points {9, 6, 3} at pen width 2 give {4.5, 3, 1.5, 4.5, 3, 1.5}; an even-length list
  // is used once.
  for (int repeat = 0; repeat < (points.size() % 2 ? 2 : 1); ++repeat)
    for (qreal value : points) pattern << value / penWidth;
  return pattern;
}

}  // namespace

TimelineContentView::TimelineContentView(QWidget* parent)
    : QWidget(parent), thumbnails_(new ThumbnailStore(kThumbnailDrawSide, 16 * 1024 * 1024, this)) {
  // A thumbnail answered is drawn: the cells showing it are drawn again.
  connect(thumbnails_, &ThumbnailStore::changed, this, [this] { update(); });
  // Clicks and drags on the drawing are the scroll view's: the view ignores
  // them and they go on to it. The view is not made transparent for the
  // mouse, which would hide the widgets placed on it (the song strips) from
  // the pointer too.
  nArrowSize_ = 8;
}

QRectF TimelineContentView::documentToView(const QRectF& rect) const { return flipRect(rect, height()); }

QPointF TimelineContentView::viewToDocument(QPointF point) const { return flipPoint(point, height()); }

void TimelineContentView::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const double h = height();
  // Set again on each paint; both the layer outlines and the drag canvases read this size.
  nArrowSize_ = 8;
  // Only the exposed part is cleared; items outside it are skipped below.
  p.fillRect(event->rect(), kBackgroundGrey);

  const SlideshowProjectPtr project = SlideshowProject::currentProject();
  // With no project open, only the grey background shows.
  if (!project) return;
  // Layout runs on every paint, before any item rectangle is read.
  project->updateTimelineItemsPosition();
  const int style = project->nTimelineStyle();
  const auto needsDrawing = [&](const QRectF& docRect) {
    // toAlignedRect rounds outward, so an item that touches the region by only a fraction of a
    // point is still drawn.
    return event->region().intersects(flipRect(docRect, h).toAlignedRect());
  };

  const QList<SlideItemPtr>& slides = project->slideshowArray();
  // This is -1 for an empty list, which matches no index.
  const qsizetype last = slides.size() - 1;
  const quint64 current = project->nCurrentSlideItem();
  // State 1 is an insert in progress: slides are drawn in the shifted rectangles of
  // insertGapLayout, with the marker image in the gap. Every other state draws slides where the
  // project put them.
  if (nTimelineViewState_ != 1) {
    for (qsizetype i = 0; i < slides.size(); ++i) {
      const QRectF r = slides[i]->timelineRect();
      if (needsDrawing(r))
        drawSlideItem(p, h, *slides[i], r, static_cast<quint64>(i) == current, false, i == last, style);
    }
  } else {
    QList<QRectF> rects;
    for (const SlideItemPtr& slide : slides) rects << slide->timelineRect();
    const InsertGapLayout gap = insertGapLayout(rects, nInsertPositionIndex_);
    for (qsizetype i = 0; i < slides.size(); ++i) {
      if (needsDrawing(gap.rects[i]))
        drawSlideItem(p, h, *slides[i], gap.rects[i], static_cast<quint64>(i) == current, gap.afterInsert[i],
                      i == last, style);
    }
    drawImageIn(p, timelineImage(views::kImageInsertMarker), gap.marker, h);
  }

  // Layer items are drawn after the slides, so they sit on top where they overlap.
  for (const SlideItemPtr& item : project->textLayerArray()) {
    if (needsDrawing(item->timelineRect())) drawTextLayerItem(p, h, *item, item->timelineRect());
  }
  for (const MusicItemPtr& item : project->audioLayerArray()) {
    if (needsDrawing(item->timelineRect())) drawAudioLayerItem(p, h, *item, item->timelineRect());
  }
  // Cursors are drawn last, above everything else.
  if (nTimelineViewState_ == 3) showTextLayerCursor(p, h);
  if (nTimelineViewState_ == 2) showAudioLayerCursor(p, h);
}

void TimelineContentView::drawSlideItem(QPainter& p, double h, const SlideItem& item, const QRectF& r,
                                        bool selected, bool afterInsert, bool lastItem, int style) const {
  // Style 1 is the ruler; any other value draws cells.
  if (style == 1) {
    drawSlideItemRulerMode(p, h, item, r, selected);
    return;
  }
  p.save();
  const CellParts parts = cellParts(r);
  p.fillRect(flipRect(parts.box, h), kBackgroundGrey);

  const bool clip = item.itemType() == SlideItem::kItemTypeVideo;
  // Video items use the clip box images; selection picks the highlighted version of either.
  const char* boxName = clip ? (selected ? views::kImageVideoBk : views::kImageVideoBkNormal)
                             : (selected ? views::kImagePhotoBk : views::kImagePhotoBkNormal);
  drawImageIn(p, timelineImage(boxName), parts.box, h);

  // The thumbnail as the store holds it (none until it is answered); a turn
  // or a colour change rewrites its file and tells the store, which asks anew.
  drawImageIn(p, thumbnails_->picture(item.strThumbFileName()), parts.thumb, h);

  // The last slide has no following transition, so its transition box, icon and label are left
  // out.
  if (!lastItem) {
    drawImageIn(p, timelineImage(views::kImageTransitionBkNormal), parts.transitionBox, h);
    const QVariantMap transition = item.transitionInfo();
    // An empty transition map shows the dice image; otherwise the map's "image_name" value names
    // the icon.
    const QString icon = transition.isEmpty() ? QString::fromLatin1(views::kImageDice)
                                              : transition.value(QStringLiteral("image_name")).toString();
    drawImageIn(p, timelineImage(icon), parts.transitionIcon, h);
  }

  p.setPen(QPen(kBackgroundGrey, 1, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawRect(flipRect(parts.thumb, h));

  const auto drawLabel = [&](const QRectF& docRect, const QColor& fill, const QString& text) {
    const QRectF rect = flipRect(docRect, h);
    p.fillRect(rect, fill);
    p.setPen(Qt::black);
    p.drawText(rect, Qt::AlignHCenter | Qt::AlignTop, text);
  };
  // A last clip plays on through its transition part: its label says so.
  const float shown = item.fSecPhotoDuration() +
                      (lastItem && item.playsTransitionAsLastSlide() ? item.fSecTransitionDuration() : 0.0f);
  // Example: a last slide of 3 s that plays its 1.5 s transition is labelled 4.5 s. Video labels
  // use the green fill.
  drawLabel(labelRect(item.rectPhotoDuration(), afterInsert), clip ? kClipLabelColour : kLabelColour,
            photoDurationText(shown));
  if (!lastItem) {
    drawLabel(labelRect(item.rectTransitionDuration(), afterInsert), kLabelColour,
              transitionDurationText(item.fSecTransitionDuration()));
  }
  p.restore();
}

void TimelineContentView::drawSlideItemRulerMode(QPainter& p, double h, const SlideItem& item, const QRectF& r,
                                                 bool selected) const {
  p.save();
  const QRectF inner = flipRect(rulerInner(r), h);
  p.fillRect(inner, selected ? QColor(Qt::yellow) : QColor(Qt::blue));
  p.setPen(QPen(selected ? QColor(Qt::yellow) : QColor(Qt::gray), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(inner);

  const QImage thumb = thumbnails_->picture(item.strThumbFileName());
  // The single thumbnail is repeated on every tile that rulerTiles gives for the cell.
  for (const QRectF& tile : rulerTiles(r)) drawImageIn(p, thumb, tile, h);

  p.setPen(QPen(selected ? QColor(Qt::yellow) : QColor(Qt::gray), 1, Qt::SolidLine, Qt::RoundCap));
  // The rounded outline is drawn over the tiles, on top of the square outline drawn before them.
  p.drawRoundedRect(inner, 5, 5);
  p.restore();
}

void TimelineContentView::drawTextLayerItem(QPainter& p, double h, const SlideItem& item, const QRectF& r) const {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QPainterPath path = flippedPath(textLayerOutline(r, nArrowSize_), h);
  // The shadow goes down first; the fill then covers it everywhere except along the offset edge.
  fillShadow(p, path, QPointF(1, -1));
  const QRectF bounds = path.boundingRect();
  QLinearGradient gradient(bounds.bottomLeft(), bounds.topLeft());  // angle 90: upwards
  gradient.setColorAt(0, QColor::fromRgbF(0.9f, 0.92f, 0.85f, 1.0f));
  gradient.setColorAt(1, QColor::fromRgbF(0.81f, 0.83f, 0.76f, 1.0f));
  p.fillPath(path, gradient);

  p.setPen(Qt::black);
  // Shows the fixed placeholder, inset 12 points at the sides and 2 at the top and bottom, rather
  // than any text from the item.
  p.drawText(flipRect(r.adjusted(12, 2, -12, -2), h), Qt::AlignLeft | Qt::AlignTop,
             QString::fromLatin1(views::kTextLayerPlaceholder));

  // Selected items get a thicker green border. It is stroked last so it lies over the fill and the
  // text.
  QPen pen(item.bSelectedState() ? QColor(Qt::green) : kBrown, item.bSelectedState() ? 3 : 2);
  pen.setJoinStyle(Qt::RoundJoin);
  p.strokePath(path, pen);
  p.restore();
}

void TimelineContentView::drawAudioLayerItem(QPainter& p, double h, const MusicItem& item, const QRectF& r) const {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QPainterPath path = flippedPath(audioLayerOutline(r, nArrowSize_), h);
  fillShadow(p, path, QPointF(2, -2));
  const QRectF bounds = path.boundingRect();
  QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());  // angle -90: downwards
  // Stops share the positions 0.5 and 1.0 to make hard steps in the shade, and the first colour is
  // held below 0.12.
  QGradientStops stops = {{0.12, QColor::fromRgbF(0.8f, 0.8f, 0.8f)}, {0.5, QColor::fromRgbF(0.87f, 0.87f, 0.87f)},
                          {0.5, QColor::fromRgbF(0.8f, 0.8f, 0.8f)},   {0.98, QColor::fromRgbF(0.42f, 0.42f, 0.42f)},
                          {1.0, kPurple},                              {1.0, QColor::fromRgbF(1.0f, 1.0f, 1.0f)}};
  gradient.setStops(stops);
  p.fillPath(path, gradient);

  const QRectF inner = r.adjusted(4, 4, -4, -4);
  // Every audio item shows the same waveform image, not one made from its own sound.
  drawImageIn(p, timelineImage(views::kImageWaveform1), inner, h);
  const QString title = item.strTitle();
  // An untitled item shows only the waveform.
  if (!title.isEmpty()) {
    QFont font(QStringLiteral("Times"));
    font.setPointSizeF(12);
    p.setFont(font);
    p.setPen(Qt::white);
    const QFontMetricsF metrics(font);
    // The title is centred vertically in the inset rectangle, 5 points in from its left edge.
    const QRectF textDoc(inner.x() + 5, inner.y() + (inner.height() - metrics.height()) / 2,
                         metrics.horizontalAdvance(title) + 1, metrics.height());
    p.drawText(flipRect(textDoc, h), Qt::AlignLeft | Qt::AlignTop, title);
  }

  QPen pen(item.bSelectedState() ? QColor(Qt::green) : kPurple, item.bSelectedState() ? 3 : 2);
  pen.setJoinStyle(Qt::RoundJoin);
  p.strokePath(path, pen);
  p.restore();
}

void TimelineContentView::showTextLayerCursor(QPainter& p, double h) const {
  // Nothing is drawn unless a text item is being dragged.
  if (!itemBeingDragging_) return;
  p.save();
  QPen pen(Qt::yellow, 2, Qt::CustomDashLine, Qt::RoundCap);
  pen.setDashPattern(dashPattern({9, 6, 3}, 2));
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // The outline has the dragged item's width and is placed by the drag position, the start offset
  // and the text row's y.
  p.drawRoundedRect(flipRect(layerCursorRect(fDraggingPosition_, fDraggingStartPositionDelta_,
                                             itemBeingDragging_->timelineRect().width(), kTextCursorY),
                             h),
                    3, 3);
  p.restore();
}

void TimelineContentView::showAudioLayerCursor(QPainter& p, double h) const {
  // Nothing is drawn unless an audio item is being dragged.
  if (!musicItemBeingDragging_) return;
  p.save();
  QPen pen(Qt::green, 2, Qt::CustomDashLine, Qt::RoundCap);
  pen.setDashPattern(dashPattern({3, 2, 3}, 2));
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // Same as the text cursor, but in the audio row and with the green, shorter dash.
  p.drawRoundedRect(flipRect(layerCursorRect(fDraggingPosition_, fDraggingStartPositionDelta_,
                                             musicItemBeingDragging_->timelineRect().width(), kAudioCursorY),
                             h),
                    3, 3);
  p.restore();
}

namespace {

// A transparent picture of trunc(width) x trunc(height) (at least 1 x 1).
QPixmap dragCanvas(double width, double height) {
  // Truncates rather than rounds: a 99.7 x 40.2 rectangle gives a 99 x 40 pixmap. A zero size
  // still gives 1 x 1, so there is a device to paint on.
  QPixmap pixmap(std::max(1, static_cast<int>(width)), std::max(1, static_cast<int>(height)));
  pixmap.fill(Qt::transparent);
  return pixmap;
}

}  // namespace

QPixmap TimelineContentView::dragImageForItem(const SlideItem& item) const {
  const QRectF rect = item.timelineRect();
  QPixmap pixmap = dragCanvas(rect.width(), rect.height());
  QPainter p(&pixmap);
  const SlideshowProjectPtr project = SlideshowProject::currentProject();
  // Drawn at the pixmap's origin against its own height: unselected, not shifted, and never as the
  // last slide, so the transition part always appears.
  drawSlideItem(p, pixmap.height(), item, QRectF(0, 0, pixmap.width(), pixmap.height()), false, false, false,
                project ? project->nTimelineStyle() : 0);
  return pixmap;
}

QPixmap TimelineContentView::dragImageForTextLayerItem(const SlideItem& item) const {
  const QRectF rect = item.timelineRect();
  // The canvas is nArrowSize_ taller to leave room for the arrow. The text item starts nArrowSize_
  // in from y 0 and the audio item at 0, so the spare room lies on opposite sides for the two.
  QPixmap pixmap = dragCanvas(rect.width(), rect.height() + nArrowSize_);
  QPainter p(&pixmap);
  drawTextLayerItem(p, pixmap.height(), item, QRectF(0, nArrowSize_, rect.width(), rect.height()));
  return pixmap;
}

QPixmap TimelineContentView::dragImageForAudioLayerItem(const MusicItem& item) const {
  const QRectF rect = item.timelineRect();
  QPixmap pixmap = dragCanvas(rect.width(), rect.height() + nArrowSize_);
  QPainter p(&pixmap);
  drawAudioLayerItem(p, pixmap.height(), item, QRectF(0, 0, rect.width(), rect.height()));
  return pixmap;
}

}  // namespace tessaly

#pragma once
// The timeline's document view: draws the open project's slides (one cell
// each, with thumbnail, duration labels and transition box), the text-layer
// and audio-layer items, and the feedback of a drag in progress (a gap with
// an insert marker between slides, or a dashed cursor where a layer item
// would land). It also renders the pictures a drag shows under the pointer.
//
// Geometry comes only from the rectangles the project lays out
// (SlideshowProject::updateTimelineItemsPosition), in document coordinates
// (y up from the view's bottom edge; see TimelineGeometry.h). The view keeps
// no model state; it reads the open project on every paint and handles no
// mouse event: each goes on to the scroll view around it, except those of
// the widgets placed on it (the song strips take their own). Main thread.
//
// A slide's thumbnail file (in the project's bundle, which may come from
// anyone) is never decoded here: the view's ThumbnailStore has it decoded
// off this thread through the decode route and keeps it; a cell whose
// picture has not come yet is drawn without one, and drawn again when it
// comes. Drawing reads no file: a turn or a colour change rewrites the file
// and says so (the slides' pictures-changed notice), and the store asks for
// it again.

#include "model/MusicItem.h"
#include "model/SlideItem.h"

#include <QPixmap>
#include <QWidget>

class QPainter;

namespace tessaly {

class SlideshowProject;
class ThumbnailStore;

class TimelineContentView : public QWidget {
  Q_OBJECT
 public:
  explicit TimelineContentView(QWidget* parent = nullptr);

  // The slides' thumbnails as decoded for drawing.
  ThumbnailStore& thumbnails() const { return *thumbnails_; }

  // Drag display state: 0 normal, 1 a slide or files are dragged (insert
  // gap), 2 an audio-layer item is dragged, 3 a text-layer item is dragged.
  int nTimelineViewState() const { return nTimelineViewState_; }
  void setNTimelineViewState(int state) { nTimelineViewState_ = state; }
  // The slide index before which the insert gap opens.
  quint64 nInsertPositionIndex() const { return nInsertPositionIndex_; }
  void setNInsertPositionIndex(quint64 index) { nInsertPositionIndex_ = index; }
  // Pointer x (document points) during a layer drag, and the offset from the
  // dragged item's left edge to where it was grabbed.
  float fDraggingPosition() const { return fDraggingPosition_; }
  void setFDraggingPosition(float x) { fDraggingPosition_ = x; }
  float fDraggingStartPositionDelta() const { return fDraggingStartPositionDelta_; }
  void setFDraggingStartPositionDelta(float delta) { fDraggingStartPositionDelta_ = delta; }
  // The layer items being dragged (null when none).
  SlideItemPtr itemBeingDragging() const { return itemBeingDragging_; }
  void setItemBeingDragging(SlideItemPtr item) { itemBeingDragging_ = std::move(item); }
  MusicItemPtr musicItemBeingDragging() const { return musicItemBeingDragging_; }
  void setMusicItemBeingDragging(MusicItemPtr item) { musicItemBeingDragging_ = std::move(item); }
  // Size of the pointer on layer items (8).
  int nArrowSize() const { return nArrowSize_; }

  // Pictures of one item as drawn, for the drag under the pointer: a slide
  // cell (unselected, with its transition box) at its cell's size; a text
  // item with room for its pointer below; an audio item with room above.
  QPixmap dragImageForItem(const SlideItem& item) const;
  QPixmap dragImageForTextLayerItem(const SlideItem& item) const;
  QPixmap dragImageForAudioLayerItem(const MusicItem& item) const;

  // Conversions between document coordinates and this widget's.
  QRectF documentToView(const QRectF& rect) const;
  QPointF viewToDocument(QPointF point) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Drawing in document coordinates on a painter whose device is `height`
  // points high.
  void drawSlideItem(QPainter& p, double height, const SlideItem& item, const QRectF& r, bool selected,
                     bool afterInsert, bool lastItem, int timelineStyle) const;
  void drawSlideItemRulerMode(QPainter& p, double height, const SlideItem& item, const QRectF& r,
                              bool selected) const;
  void drawTextLayerItem(QPainter& p, double height, const SlideItem& item, const QRectF& r) const;
  void drawAudioLayerItem(QPainter& p, double height, const MusicItem& item, const QRectF& r) const;
  void showTextLayerCursor(QPainter& p, double height) const;
  void showAudioLayerCursor(QPainter& p, double height) const;

  ThumbnailStore* thumbnails_;  // a child of the view
  int nArrowSize_ = 8;
  int nTimelineViewState_ = 0;
  quint64 nInsertPositionIndex_ = 0;
  float fDraggingPosition_ = 0.0f;
  float fDraggingStartPositionDelta_ = 0.0f;
  SlideItemPtr itemBeingDragging_;
  MusicItemPtr musicItemBeingDragging_;
};

}  // namespace tessaly

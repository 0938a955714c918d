/*
 * Shows the playing-indicator picture at its own size and lets mouse events pass through; without
 * the picture the label keeps its size.
 */
#include "views/timeline/TimelinePlayingIndicatorView.h"

#include "views/ViewsConstants.h"
#include "views/timeline/TimelineImages.h"

#include <QPixmap>

namespace tessaly {

TimelinePlayingIndicatorView::TimelinePlayingIndicatorView(QWidget* parent)
    : QLabel(parent), imageShow_(timelineImage(views::kImagePlayingIndicator)) {
  setPixmap(QPixmap::fromImage(imageShow_));
  if (!imageShow_.isNull()) resize(imageShow_.size());
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

}  // namespace tessaly

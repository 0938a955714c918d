/*
 * Pure placement arithmetic for the side bar, kept apart from widgets so each rule can be checked
 * with plain numbers.
 */
#include "controls/SDSideBarLayout.h"

namespace tessaly {

double sdMatrixBottom(quint64 layoutMode, double sideBarHeight, double total) {
  switch (layoutMode) {
    case SDLayoutTop:
      return sideBarHeight - total;
    case SDLayoutBottom:
      return 0;
    default:
      // Any mode other than 0 or 2 centres the column: side bar 400, total 180 gives a bottom of
      // 110.
      return (sideBarHeight - total) / 2;
  }
}

QPointF sdSelectionPictureOrigin(const QRectF& buttonFrame, QSizeF imageSize) {
  return QPointF(buttonFrame.x() + buttonFrame.width() - imageSize.width(),
                 buttonFrame.y() + buttonFrame.height() / 2 - imageSize.height() / 2);
}

quint64 sdRowToSelect(quint64 row, quint64 rowCount) { return row < rowCount ? row : 0; }

}  // namespace tessaly

#pragma once
// Placement rules of SDSideBar as plain functions.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QtGlobal>

namespace tessaly {

enum SDLayoutMode : quint64 { SDLayoutTop = 0, SDLayoutCentre = 1, SDLayoutBottom = 2 };

// The y of the button column's bottom edge in the side bar, y growing
// upwards from the side bar's bottom: the column of `total` points sits at
// the top (0), in the middle (1) or at the bottom (2).
double sdMatrixBottom(quint64 layoutMode, double sideBarHeight, double total);

// The selection picture's origin beside a button, in the button column's
// own coordinates (y downwards from its top): flush with the button's right
// edge, centred on it vertically.
QPointF sdSelectionPictureOrigin(const QRectF& buttonFrame, QSizeF imageSize);

// The row selectButtonAtRow() turns on: the row itself, or row 0 for a row
// past the last one.
quint64 sdRowToSelect(quint64 row, quint64 rowCount);

}  // namespace tessaly

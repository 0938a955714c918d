#pragma once
// Geometry of AWAttachedWindow as plain functions. Everything here uses
// coordinates whose y grows upwards (screen: from the bottom of the desktop;
// window: from the window's bottom edge); rectangles are (x, y) = their
// bottom-left corner and a positive size. The widget converts to Qt's
// top-down coordinates at its edge.

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace tessaly {

// Where the bubble lies relative to the point it points at, and where on
// the bubble the arrow sits.
enum AWWindowPosition : int {
  AWPositionLeft = 0,          // arrow on the right edge, centred
  AWPositionBottom = 1,        // arrow on the top edge, centred
  AWPositionRight = 2,         // arrow on the left edge, centred
  AWPositionTop = 3,           // arrow on the bottom edge, centred
  AWPositionLeftTop = 4,       // left; arrow near the bottom, bubble extends upwards
  AWPositionLeftBottom = 5,    // left; arrow near the top, bubble extends downwards
  AWPositionRightTop = 6,      // right; arrow near the bottom
  AWPositionRightBottom = 7,   // right; arrow near the top
  AWPositionTopLeft = 8,       // above; arrow near the right, bubble extends leftwards
  AWPositionTopRight = 9,      // above; arrow near the left, bubble extends rightwards
  AWPositionBottomLeft = 10,   // below; arrow near the right
  AWPositionBottomRight = 11,  // below; arrow near the left
  AWPositionAutomatic = 12,    // chosen once when the window is made
};

// The bubble's measurements in points (before the screen scale s).
struct AWBubbleStyle {
  double viewMargin = 2;
  double borderWidth = 2;
  double arrowBaseWidth = 20;
  double arrowHeight = 16;
  double cornerRadius = 8;
  bool hasArrow = true;
  bool drawsRoundCornerBesideArrow = true;
  double scale = 1;  // s: the screen's user-space scale factor
};

// Half the arrow's base plus, when that corner is rounded, the corner radius:
// how far an off-centre arrow's tip sits from the bubble's end.
double awArrowInset(const AWBubbleStyle& style);

struct AWWindowGeometry {
  QSizeF windowSize;
  QRectF viewFrame;      // the view inside the window (window coordinates)
  QPointF windowOrigin;  // the window's bottom-left corner on the screen
};

// The window's size and place for a view of `viewSize` whose arrow tip points
// at `point` (screen coordinates) from `distance` points away. Room for the
// arrow is kept even when it is not drawn.
AWWindowGeometry awWindowGeometry(QSizeF viewSize, QPointF point, int side, double distance,
                                  const AWBubbleStyle& style);

// The side used for AWPositionAutomatic: below, else right, else left, else
// above, else below; then moved off-centre so the bubble stays beside its
// parent window (`parentFrame`, absent for a point on the screen) and on the
// screen's visible area.
int awBestSide(QSizeF viewSize, QPointF point, double distance, QRectF screenVisible,
               std::optional<QRectF> parentFrame, const AWBubbleStyle& style);

// A side that keeps the bubble inside `bounds`, still pointing at `point`:
// `side` itself when its bubble fits, else the other placements on the same
// side of the point (the arrow moved along the bubble), else those on the
// opposite side; none when nothing fits. AWPositionAutomatic is answered as is.
std::optional<int> awSideInside(QSizeF viewSize, QPointF point, int side, double distance, QRectF bounds,
                                const AWBubbleStyle& style);

// The bubble's outline in window coordinates (scaled by style.scale), edges on
// whole pixels, running clockwise from the top-left corner with the arrow on
// its edge when style.hasArrow.
QPainterPath awBackgroundPath(QRectF viewFrame, int side, const AWBubbleStyle& style);

// Limits the setters keep. `viewSize` is the shown view's size.
double awLimitBorderWidth(double value, double viewMargin);
double awLimitViewMargin(double value);
double awLimitArrowBaseWidth(double value, QSizeF viewSize, const AWBubbleStyle& style);
double awLimitCornerRadius(double value, QSizeF viewSize, const AWBubbleStyle& style);

}  // namespace tessaly

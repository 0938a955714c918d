/*
 * Computes the attached bubble window's geometry in coordinates where y grows upward: the window
 * size and view frame for a side, the automatic side, a side that fits inside bounds, the outline
 * path and the limits the setters keep. awWindowGeometry is the core of this. awBestSide reasons
 * with the same width, height and inset values, and awSideInside tries candidate sides through
 * awWindowGeometry and tests each resulting rectangle. awBackgroundPath traces the outline
 * clockwise and puts the arrow on the edge that arrowEdge picks. It squares the corner beside an
 * off-centre arrow unless the style rounds that corner. The shared awArrowInset keeps window
 * placement, side choice and outline in agreement about where an off-centre tip lies.
 */
#include "controls/AWAttachedWindowGeometry.h"

#include <algorithm>
#include <cmath>

namespace tessaly {

namespace {

enum class Edge { Top, Right, Bottom, Left };

// Maps a placement to the edge that carries the arrow, which is the edge facing the point: a
// bubble left of the point has its arrow on its right edge. Top placements, AWPositionAutomatic
// and any unknown value fall to the bottom edge.
Edge arrowEdge(int side) {
  switch (side) {
    case AWPositionLeft:
    case AWPositionLeftTop:
    case AWPositionLeftBottom:
      return Edge::Right;
    case AWPositionRight:
    case AWPositionRightTop:
    case AWPositionRightBottom:
      return Edge::Left;
    case AWPositionBottom:
    case AWPositionBottomLeft:
    case AWPositionBottomRight:
      return Edge::Top;
    default:
      return Edge::Bottom;
  }
}

// Control-point factor of a cubic Bézier quarter circle.
constexpr double kArcFactor = 0.5522847498;

// A rounded corner: from the current point (next to `corner`) to `to`.
void appendCorner(QPainterPath& path, QPointF corner, QPointF to) {
  const QPointF from = path.currentPosition();
  // Each control point lies kArcFactor of the way from an end toward the corner. From (10,0)
  // through corner (0,0) to (0,10), the controls are (4.48,0) and (0,4.48).
  path.cubicTo(from + (corner - from) * kArcFactor, to + (corner - to) * kArcFactor, to);
}

// The arrow from the current point, its base along the direction of travel.
void appendArrow(QPainterPath& path, Edge edge, double base, double height) {
  // Outward is +y on the top edge, +x on the right, -y on the bottom and -x on the left, as y
  // grows upward. Each case advances in the clockwise direction of travel, so the tip sits base/2
  // along the edge and `height` out, and the base ends one full base further on.
  const QPointF p = path.currentPosition();
  switch (edge) {
    case Edge::Top:
      path.lineTo(p.x() + base / 2, p.y() + height);
      path.lineTo(p.x() + base, p.y());
      break;
    case Edge::Right:
      path.lineTo(p.x() + height, p.y() - base / 2);
      path.lineTo(p.x(), p.y() - base);
      break;
    case Edge::Bottom:
      path.lineTo(p.x() - base / 2, p.y() - height);
      path.lineTo(p.x() - base, p.y());
      break;
    case Edge::Left:
      path.lineTo(p.x() - height, p.y() + base / 2);
      path.lineTo(p.x(), p.y() + base);
      break;
  }
}

}  // namespace

double awArrowInset(const AWBubbleStyle& style) {
  // With the defaults (base 20, radius 8, scale 1) the inset is 10 + 8 = 18. It is 10 when the
  // corner beside the arrow stays square.
  return (style.arrowBaseWidth / 2 + (style.drawsRoundCornerBesideArrow ? style.cornerRadius : 0)) * style.scale;
}

AWWindowGeometry awWindowGeometry(QSizeF viewSize, QPointF point, int side, double distance,
                                  const AWBubbleStyle& style) {
  // The margin surrounds the view on every side, and the arrow's height is added only along the
  // axis it points. The view shifts by that height when the arrow lies on the left or bottom edge.
  // Example: a 100x50 view with defaults on AWPositionTop gives a 104x70 window with the view at
  // (2,18).
  const double m = style.viewMargin * style.scale;
  const double a = style.arrowHeight * style.scale;
  QRectF view(m, m, viewSize.width(), viewSize.height());
  QSizeF size(viewSize.width() + 2 * m, viewSize.height() + 2 * m);
  switch (side) {
    case AWPositionLeft:
    case AWPositionLeftTop:
    case AWPositionLeftBottom:
      size.rwidth() += a;
      break;
    case AWPositionRight:
    case AWPositionRightTop:
    case AWPositionRightBottom:
      size.rwidth() += a;
      view.moveLeft(view.x() + a);
      break;
    case AWPositionBottom:
    case AWPositionBottomLeft:
    case AWPositionBottomRight:
      size.rheight() += a;
      break;
    default:
      size.rheight() += a;
      view.moveTop(view.y() + a);  // y is the bottom edge here
      break;
  }

  const double d = distance;
  const double i = awArrowInset(style);
  const double w = size.width();
  const double h = size.height();
  const QPointF p = point;
  QPointF origin;
  switch (side) {
    // The window edge facing the point lies `distance` away from it. Centred placements centre the
    // window on the other axis, and off-centre ones put the tip the inset i from the window's end.
    // RightTop with h=54, i=18, point (300,200), d=0 gives origin (300,182).
    case AWPositionLeft: origin = {p.x() - w - d, p.y() - h / 2}; break;
    case AWPositionLeftTop: origin = {p.x() - w - d, p.y() - i}; break;
    case AWPositionLeftBottom: origin = {p.x() - w - d, p.y() - (h - i)}; break;
    case AWPositionRight: origin = {p.x() + d, p.y() - h / 2}; break;
    case AWPositionRightTop: origin = {p.x() + d, p.y() - i}; break;
    case AWPositionRightBottom: origin = {p.x() + d, p.y() - (h - i)}; break;
    case AWPositionBottom: origin = {p.x() - w / 2, p.y() - h - d}; break;
    case AWPositionBottomLeft: origin = {p.x() - (w - i), p.y() - h - d}; break;
    case AWPositionBottomRight: origin = {p.x() - i, p.y() - h - d}; break;
    case AWPositionTop: origin = {p.x() - w / 2, p.y() + d}; break;
    case AWPositionTopLeft: origin = {p.x() - (w - i), p.y() + d}; break;
    case AWPositionTopRight: origin = {p.x() - i, p.y() + d}; break;
    // AWPositionAutomatic and unknown values are placed as AWPositionTop.
    default: origin = {p.x() - w / 2, p.y() + d}; break;
  }
  return {size, view, origin};
}

int awBestSide(QSizeF viewSize, QPointF p, double distance, QRectF S, std::optional<QRectF> parentFrame,
               const AWBubbleStyle& style) {
  const double m = style.viewMargin * style.scale;
  const double W = viewSize.width() + 2 * m;
  const double H = viewSize.height() + 2 * m;
  // D adds the arrow height to the distance, so each test checks the whole window, arrow included,
  // against a screen edge.
  const double D = distance + style.arrowHeight * style.scale;
  const double sLeft = S.x(), sRight = S.x() + S.width(), sBottom = S.y(), sTop = S.y() + S.height();

  // The tests run in order and the first that fits wins. If none fits, the side stays
  // AWPositionBottom.
  int side = AWPositionBottom;
  if (p.y() - H - D >= sBottom) {
    side = AWPositionBottom;
  } else if (p.x() + W + D < sRight) {
    side = AWPositionRight;
  } else if (p.x() - W - D >= sLeft) {
    side = AWPositionLeft;
  } else if (p.y() + H + D < sTop) {
    side = AWPositionTop;
  }

  // With no parent frame, the screen's visible area stands in for it.
  const QRectF F = parentFrame.value_or(S);
  const double fLeft = F.x(), fRight = F.x() + F.width(), fBottom = F.y(), fTop = F.y() + F.height();
  const double i = awArrowInset(style);

  if (side == AWPositionLeft || side == AWPositionRight) {
    const bool right = side == AWPositionRight;
    // If a centred bubble's bottom would fall below the parent's bottom, the Top variant
    // (extending upward) is used when it stays under the screen top. Else, if the centred top
    // reaches the parent's top and the Bottom variant stays above the screen bottom, that variant
    // is used. Example: H=54, i=18, p.y=100, fBottom=90 gives a centred bottom of 73, so the side
    // turns Top when 136 < sTop.
    if (fBottom > p.y() - H / 2) {
      // A centred bubble would hang below the parent window.
      if (p.y() + H - i < sTop) side = right ? AWPositionRightTop : AWPositionLeftTop;
    } else if (p.y() + H / 2 >= fTop && p.y() - H + i >= sBottom) {
      side = right ? AWPositionRightBottom : AWPositionLeftBottom;
    }
  } else {
    const bool below = side == AWPositionBottom;
    // This is the same choice along x: past the parent's left, the bubble extends rightward, and
    // past its right, it extends leftward, each only when it stays on the screen.
    if (fLeft > p.x() - W / 2) {
      if (p.x() + W - i < sRight) side = below ? AWPositionBottomRight : AWPositionTopRight;
    } else if (p.x() + W / 2 >= fRight && p.x() - W + i >= sLeft) {
      side = below ? AWPositionBottomLeft : AWPositionTopLeft;
    }
  }
  return side;
}

std::optional<int> awSideInside(QSizeF viewSize, QPointF point, int side, double distance, QRectF bounds,
                                const AWBubbleStyle& style) {
  // The placements on each side of the point, centred first; the same
  // position in two opposite rows puts the arrow at the same end.
  static constexpr int kRows[4][3] = {
      {AWPositionTop, AWPositionTopRight, AWPositionTopLeft},
      {AWPositionBottom, AWPositionBottomRight, AWPositionBottomLeft},
      {AWPositionLeft, AWPositionLeftTop, AWPositionLeftBottom},
      {AWPositionRight, AWPositionRightTop, AWPositionRightBottom},
  };
  // Values found in no row (AWPositionAutomatic, unknown) are returned unchanged.
  int row = -1, column = -1;
  for (int r = 0; r < 4 && row < 0; ++r) {
    for (int c = 0; c < 3; ++c) {
      if (kRows[r][c] == side) {
        row = r;
        column = c;
        break;
      }
    }
  }
  if (row < 0) return side;
  // Rows pair Top/Bottom (0,1) and Left/Right (2,3), so XOR with 1 gives the opposite row. The
  // column rotation tries the requested side first. TopLeft (row 0, column 2) yields TopLeft, Top,
  // TopRight, BottomLeft, Bottom, BottomRight.
  const int opposite = row ^ 1;
  const int candidates[6] = {kRows[row][column],          kRows[row][(column + 1) % 3],
                             kRows[row][(column + 2) % 3], kRows[opposite][column],
                             kRows[opposite][(column + 1) % 3], kRows[opposite][(column + 2) % 3]};
  // Half a point of slack for the rounding of the window to whole pixels.
  const QRectF room = bounds.adjusted(-0.5, -0.5, 0.5, 0.5);
  for (int candidate : candidates) {
    const AWWindowGeometry g = awWindowGeometry(viewSize, point, candidate, distance, style);
    // The whole window rectangle, arrow room included, must lie inside the slackened bounds.
    if (room.contains(QRectF(g.windowOrigin, g.windowSize))) return candidate;
  }
  return std::nullopt;
}

QPainterPath awBackgroundPath(QRectF viewFrame, int side, const AWBubbleStyle& style) {
  const double s = style.scale;
  const double r = style.cornerRadius * s;
  const double B = style.arrowBaseWidth * s;
  const double a = style.arrowHeight * s;
  const double m = style.viewMargin * s;
  const QRectF R = viewFrame.adjusted(-m, -m, m, m);
  // Left and bottom round up after adding half, and right and top round down after subtracting
  // half, so the outline lands on whole pixels inside the rectangle: 0 gives 1 and 119.5... from
  // 120 gives 119.
  const double left = std::ceil(s * R.x() + 0.5);
  const double right = std::floor(s * (R.x() + R.width()) - 0.5);
  const double bottom = std::ceil(s * R.y() + 0.5);
  const double top = std::floor(s * (R.y() + R.height()) - 0.5);
  const double midX = s * (R.x() + R.width() / 2);
  const double midY = s * (R.y() + R.height() / 2);

  // Each corner is squared for the two placements whose arrow sits beside it, unless the style
  // rounds that corner. For example, top-left is squared for RightBottom and BottomRight. A radius
  // of 0 squares all four corners.
  auto rounded = [&](bool squareBesideArrow) { return r > 0 && (style.drawsRoundCornerBesideArrow || !squareBesideArrow); };
  const double rTL = rounded(side == AWPositionRightBottom || side == AWPositionBottomRight) ? r : 0;
  const double rTR = rounded(side == AWPositionLeftBottom || side == AWPositionBottomLeft) ? r : 0;
  const double rBR = rounded(side == AWPositionLeftTop || side == AWPositionTopLeft) ? r : 0;
  const double rBL = rounded(side == AWPositionRightTop || side == AWPositionTopRight) ? r : 0;
  const Edge edge = arrowEdge(side);

  QPainterPath path;
  // The path starts just right of the top-left corner and runs right, down, left, then up, so the
  // last corner closes onto the start.
  path.moveTo(left + rTL, top);

  // Top edge, travelling right.
  if (edge == Edge::Top) {
    // The base starts centred, or flush against the end corner for an off-centre placement. The
    // tip then lies B/2 plus that corner's radius from the end, matching awArrowInset.
    double start = midX - B / 2;
    if (side == AWPositionBottomRight) start = left + rTL;
    if (side == AWPositionBottomLeft) start = right - rTR - B;
    path.lineTo(start, top);
    // Without the arrow the edge runs straight, yet the window still reserves the arrow's room.
    if (style.hasArrow) appendArrow(path, Edge::Top, B, a);
  }
  path.lineTo(right - rTR, top);
  if (rTR > 0) appendCorner(path, {right, top}, {right, top - rTR});

  // Right edge, travelling down.
  if (edge == Edge::Right) {
    double start = midY + B / 2;
    // Travelling down, the base starts at its upper end: B/2 above the middle, just under the
    // top-right corner, or B above the bottom-right corner.
    if (side == AWPositionLeftBottom) start = top - rTR;
    if (side == AWPositionLeftTop) start = bottom + rBR + B;
    path.lineTo(right, start);
    if (style.hasArrow) appendArrow(path, Edge::Right, B, a);
  }
  path.lineTo(right, bottom + rBR);
  if (rBR > 0) appendCorner(path, {right, bottom}, {right - rBR, bottom});

  // Bottom edge, travelling left.
  if (edge == Edge::Bottom) {
    double start = midX + B / 2;
    if (side == AWPositionTopLeft) start = right - rBR;
    if (side == AWPositionTopRight) start = left + rBL + B;
    path.lineTo(start, bottom);
    if (style.hasArrow) appendArrow(path, Edge::Bottom, B, a);
  }
  path.lineTo(left + rBL, bottom);
  if (rBL > 0) appendCorner(path, {left, bottom}, {left, bottom + rBL});

  // Left edge, travelling up.
  if (edge == Edge::Left) {
    double start = midY - B / 2;
    if (side == AWPositionRightTop) start = bottom + rBL;
    if (side == AWPositionRightBottom) start = top - rTL - B;
    path.lineTo(left, start);
    if (style.hasArrow) appendArrow(path, Edge::Left, B, a);
  }
  path.lineTo(left, top - rTL);
  if (rTL > 0) appendCorner(path, {left, top}, {left + rTL, top});
  path.closeSubpath();
  return path;
}

double awLimitBorderWidth(double value, double viewMargin) { return std::min(value, viewMargin); }

double awLimitViewMargin(double value) { return std::max(0.0, value); }

double awLimitArrowBaseWidth(double value, QSizeF viewSize, const AWBubbleStyle& style) {
  // The arrow base fits the shorter margin-enlarged side less one radius, or less two when the
  // corner beside it is rounded too. A 100x50 view with defaults gives 54 - 8 - 8 = 38.
  double room = std::min(viewSize.width(), viewSize.height()) + 2 * style.viewMargin - style.cornerRadius;
  if (style.drawsRoundCornerBesideArrow) room -= style.cornerRadius;
  return std::min(value, room);
}

double awLimitCornerRadius(double value, QSizeF viewSize, const AWBubbleStyle& style) {
  // The radius leaves room for the arrow base on the shorter side and never goes below 0. A 100x50
  // view with defaults gives (54 - 20) / 2 = 17.
  const double room =
      (std::min(viewSize.width(), viewSize.height()) + 2 * style.viewMargin - style.arrowBaseWidth) / 2;
  return std::max(0.0, std::min(value, room));
}

}  // namespace tessaly

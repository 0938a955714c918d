#include "platform/image/CaptionRenderer.h"

#include "platform/image/FontResolver.h"
#include "platform/image/ImageFilters.h"
#include "platform/image/TextFrame.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <cmath>

namespace tessaly {
namespace {

constexpr qreal kMinFrameHeight = 200.0;
constexpr qreal kShadowBlur = 10.0;
constexpr qreal kOutlineWidth = 6.0;
constexpr qreal kDashOn = 16.0, kDashOff = 6.0;

// A shadow blur b spreads like a Gaussian of standard deviation b / 2.
double sigmaForBlur(qreal blur) { return blur / 2.0; }

// Composites a blurred, tinted copy of layer's alpha over target at offset
// (painter coordinates, y down). Only the painted part of the layer is
// blurred, which keeps small captions on large pictures cheap.
void drawShadow(QImage& target, const QImage& layer, const QColor& colour, QPointF offset,
                qreal blur) {
  const double sigma = sigmaForBlur(blur);
  const int margin = int(std::ceil(3.0 * sigma)) + 1;
  // Bounding box of the layer's painted pixels.
  int left = layer.width(), top = layer.height(), right = -1, bottom = -1;
  for (int y = 0; y < layer.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
    for (int x = 0; x < layer.width(); ++x) {
      if (qAlpha(row[x]) == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return;
  const QRect painted = QRect(QPoint(left, top), QPoint(right, bottom))
                            .adjusted(-margin, -margin, margin, margin);
  // The region, padded with transparency where it leaves the picture.
  QImage region(painted.size(), QImage::Format_ARGB32_Premultiplied);
  region.fill(Qt::transparent);
  {
    QPainter p(&region);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(0, 0), layer, painted);
  }
  const QImage blurred = ImageFilters::gaussianBlur(region, sigma);
  QImage shadow(painted.size(), QImage::Format_ARGB32_Premultiplied);
  const QRgb tint = colour.rgba();
  for (int y = 0; y < shadow.height(); ++y) {
    const QRgb* in = reinterpret_cast<const QRgb*>(blurred.constScanLine(y));
    QRgb* out = reinterpret_cast<QRgb*>(shadow.scanLine(y));
    for (int x = 0; x < shadow.width(); ++x) {
      const int a = qAlpha(in[x]) * qAlpha(tint) / 255;
      out[x] = qRgba(qRed(tint) * a / 255, qGreen(tint) * a / 255, qBlue(tint) * a / 255, a);
    }
  }
  QPainter p(&target);
  p.drawImage(QPointF(painted.topLeft()) + offset, shadow);
}

QImage transparentLayer(QSize size) {
  QImage layer(size, QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  return layer;
}

}  // namespace

QImage CaptionRenderer::render(const QImage& picture, const CaptionStyle& style, bool outline,
                               CaptionLayout* layoutOut, QSize photoSize) {
  if (picture.isNull()) return {};
  // Laid out in the photo's own pixels (W x H), drawn at the picture's.
  if (photoSize.isEmpty()) photoSize = picture.size();
  const qreal W = photoSize.width(), H = photoSize.height();
  const qreal scaleX = picture.width() / W, scaleY = picture.height() / H;
  const QTransform toPicture = QTransform::fromScale(scaleX, scaleY);
  // Blurs and the shadow's offset are lengths of the photo as well.
  const qreal lengthScale = std::sqrt(scaleX * scaleY);
  QImage canvas(picture.size(), QImage::Format_RGB32);
  canvas.fill(Qt::black);
  {
    QPainter p(&canvas);
    p.drawImage(QPoint(0, 0), picture);
  }
  if (style.text.isEmpty()) return canvas;

  const QFont font = FontResolver::fontForName(style.fontName, style.fontSize);
  const qreal X = style.offsetX, Y = style.offsetY;
  const qreal frameHeight = std::max<qreal>(H, kMinFrameHeight);
  const TextFrame frame(style.text, font, QSizeF(W, frameHeight), true);

  CaptionLayout layout;
  layout.frameSize = TextFrame(style.text, font, QSizeF(W, H), true).usedSize();
  for (const TextFrame::Line& line : frame.lines()) {
    layout.origins.push_back(line.origin);
    layout.leftMost = std::min(layout.leftMost, line.origin.x());
  }
  if (layoutOut) *layoutOut = layout;

  // Turn about the text block's centre. In y-up terms the centre is
  // (cx, cy) and the turn counter-clockwise; the painter's y points down.
  const qreal cx = X + layout.leftMost + layout.frameSize.width() * 0.5;
  const qreal cy = H - (layout.frameSize.height() * 0.5 - Y);
  const QPointF pivot(cx, H - cy);
  QTransform turn;
  turn.translate(pivot.x(), pivot.y());
  turn.rotate(-style.angle);
  turn.translate(-pivot.x(), -pivot.y());

  if (outline) {
    QImage border = transparentLayer(canvas.size());
    QPainter p(&border);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setTransform(turn * toPicture);
    QPen pen(Qt::white, kOutlineWidth, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Dash lengths are given in pen widths.
    pen.setDashPattern({kDashOn / kOutlineWidth, kDashOff / kOutlineWidth, kDashOn / kOutlineWidth,
                        kDashOff / kOutlineWidth});
    pen.setDashOffset(0);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(X + layout.leftMost, -Y, layout.frameSize.width(), layout.frameSize.height()));
    p.end();
    drawShadow(canvas, border, Qt::white, QPointF(0, 0), kShadowBlur * lengthScale);
    QPainter over(&canvas);
    over.drawImage(QPoint(0, 0), border);
  }

  QImage text = transparentLayer(canvas.size());
  {
    QPainter p(&text);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setTransform(turn * toPicture);
    p.setPen(style.color);
    // The frame's bottom-left corner is (X, Y) in y-up terms: its top-left
    // in the painter's terms is (X, H - Y - frameHeight).
    frame.draw(p, QPointF(X, H - Y - frameHeight));
  }
  const qreal s = float(style.fontSize) / 20.0f;
  drawShadow(canvas, text, Qt::black, QPointF(s * scaleX, s * scaleY), kShadowBlur * lengthScale);
  QPainter over(&canvas);
  over.drawImage(QPoint(0, 0), text);
  over.end();
  return canvas;
}

}  // namespace tessaly

#include "render/ThemeDecoration.h"

#include "model/ModelConstants.h"
#include "platform/image/ImageFilters.h"
#include "render/QuartzUtils.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace tessaly {

namespace {

using namespace model;

QColor frameColor(const QVariant& value) {
  if (value.canConvert<QColor>()) {
    const QColor color = value.value<QColor>();
    if (color.isValid()) return color;
  }
  return QColor(Qt::white);
}

// The pattern for a painter scaled by (scaleX, scaleY): its tile is
// smoothed down to about the size it is drawn at (sampling the full tile
// would pick one texel in many), and stretched back by the brush so that
// it repeats exactly where the full-size pattern does.
QBrush patternAtScale(const QBrush& pattern, qreal scaleX, qreal scaleY) {
  const QImage tile = pattern.textureImage();
  if ((scaleX == 1.0 && scaleY == 1.0) || tile.isNull()) return pattern;
  const QSize small(std::max(1, qRound(tile.width() * scaleX)), std::max(1, qRound(tile.height() * scaleY)));
  QBrush scaled(tile.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  scaled.setTransform(
      QTransform::fromScale(qreal(tile.width()) / small.width(), qreal(tile.height()) / small.height()));
  return scaled;
}

}  // namespace

QImage applyTheme(const QImage& photo, const QVariantMap& theme, QSize photoSize) {
  if (photo.isNull()) return {};
  const QVariantMap frame = theme.value(kThemePhotoFrame).toMap();
  const QVariantMap shadow = theme.value(kThemePhotoShadow).toMap();
  const bool needFrame = frame.value(kFrameNeed).toBool();
  const int left = needFrame ? frame.value(kFrameLeftPadding).toInt() : 0;
  const int right = needFrame ? frame.value(kFrameRightPadding).toInt() : 0;
  const int top = needFrame ? frame.value(kFrameTopPadding).toInt() : 0;
  const int bottom = needFrame ? frame.value(kFrameBottomPadding).toInt() : 0;
  const int o = shadow.value(kShadowNeed).toBool() ? std::max(0, shadow.value(kShadowOffset).toInt()) : 0;

  // Laid out in the photo's own pixels (w x h), drawn at the picture's.
  if (photoSize.isEmpty()) photoSize = photo.size();
  const int w = photoSize.width();
  const int h = photoSize.height();
  const qreal scaleX = qreal(photo.width()) / w, scaleY = qreal(photo.height()) / h;
  QImage canvas(photo.width() + qRound(o * scaleX), photo.height() + qRound(o * scaleY),
                QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.scale(scaleX, scaleY);

  // The decoration is laid out with the origin at the bottom left (y up);
  // the painter's origin is the top left of a canvas o pixels higher.
  const auto fromBottomLeft = [&](double x, double y, double rw, double rh) {
    return QRectF(x, (h + o) - y - rh, rw, rh);
  };
  const QRectF frameRect = fromBottomLeft(0, 0, w, h);

  if (frame.value(kFrameColorFrame).toBool()) {
    if (frame.value(kFrameRoundCorner).toBool()) {
      const int radius = frame.value(kFrameRoundCornerSize).toInt();
      QPainterPath clip;
      if (radius > 0)
        clip.addRoundedRect(frameRect, radius, radius);
      else
        clip.addRect(frameRect);
      painter.setClipPath(clip);
    }
    if (o > 0) {
      // The frame's shadow: its shape in black at a third of full opacity,
      // blurred and moved o pixels right and down. It is cut by the clip
      // like everything drawn after it.
      QImage shade(canvas.size(), QImage::Format_ARGB32_Premultiplied);
      shade.fill(Qt::transparent);
      {
        QPainter shadePainter(&shade);
        shadePainter.scale(scaleX, scaleY);
        shadePainter.fillRect(frameRect.translated(o, o), QColor(0, 0, 0, 85));
      }
      const QImage blurred = ImageFilters::gaussianBlur(shade, o / 2.0 * std::sqrt(scaleX * scaleY));
      painter.save();
      painter.resetTransform();
      painter.drawImage(0, 0, blurred);
      painter.restore();
    }
    if (frame.value(kFramePatternImage).toBool()) {
      painter.fillRect(frameRect, patternAtScale(GetCGPatternNamed(frame.value(kFramePatternName).toString()),
                                                 scaleX, scaleY));
      // A 2-pixel dark rim around the photo.
      painter.fillRect(fromBottomLeft(left - 2, top - 2, w - left - right + 4, h - top - bottom + 4),
                       QColor(85, 85, 85));
    } else {
      painter.fillRect(frameRect, frameColor(frame.value(kFrameColor)));
    }
  }

  // Margins wider than the photo would leave it no room (or draw it
  // mirrored): such a photo is drawn without them.
  QRectF photoRect = fromBottomLeft(left, top, w - left - right, h - top - bottom);
  if (photoRect.width() <= 0 || photoRect.height() <= 0) photoRect = frameRect;
  painter.drawImage(photoRect, photo);
  painter.end();
  return canvas;
}

}  // namespace tessaly

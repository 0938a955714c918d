#include "render/ThemeDecoration.h"

#include "model/ModelConstants.h"
#include "platform/image/ImageFilters.h"
#include "render/QuartzUtils.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>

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

}  // namespace

QImage applyTheme(const QImage& photo, const QVariantMap& theme) {
  if (photo.isNull()) return {};
  const QVariantMap frame = theme.value(kThemePhotoFrame).toMap();
  const QVariantMap shadow = theme.value(kThemePhotoShadow).toMap();
  const bool needFrame = frame.value(kFrameNeed).toBool();
  const int left = needFrame ? frame.value(kFrameLeftPadding).toInt() : 0;
  const int right = needFrame ? frame.value(kFrameRightPadding).toInt() : 0;
  const int top = needFrame ? frame.value(kFrameTopPadding).toInt() : 0;
  const int bottom = needFrame ? frame.value(kFrameBottomPadding).toInt() : 0;
  const int o = shadow.value(kShadowNeed).toBool() ? std::max(0, shadow.value(kShadowOffset).toInt()) : 0;

  const int w = photo.width();
  const int h = photo.height();
  QImage canvas(w + o, h + o, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);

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
        shadePainter.fillRect(frameRect.translated(o, o), QColor(0, 0, 0, 85));
      }
      painter.drawImage(0, 0, ImageFilters::gaussianBlur(shade, o / 2.0));
    }
    if (frame.value(kFramePatternImage).toBool()) {
      painter.fillRect(frameRect, GetCGPatternNamed(frame.value(kFramePatternName).toString()));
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

#include "platform/image/ImageUtilities.h"

#include "platform/image/ImageConstants.h"
#include "platform/image/ImageDecoder.h"
#include "platform/image/ImageWriter.h"
#include "platform/image/PictureDecodeRoute.h"

#include <QTransform>

#include <cmath>

namespace tessaly {
namespace {

// Nearest integer, halves away from zero, in single precision.
float n(float x) { return std::round(x); }

}  // namespace

FitPlan fitPlan(QSizeF sourceSize, QSizeF targetSize, int method) {
  const float sw = float(sourceSize.width()), sh = float(sourceSize.height());
  const float tw = float(targetSize.width()), th = float(targetSize.height());
  FitPlan plan;
  if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0) return plan;
  const float rs = sw / sh;
  const float rt = tw / th;

  if (method == kFitScale) {
    float scaledW, scaledH;
    if (rt >= rs) {
      scaledW = n(th * rs);
      scaledH = th;
    } else {
      scaledW = tw;
      scaledH = n(tw / rs);
    }
    // Centred with unrounded offsets; the margins are equal above and below,
    // so the offset reads the same with the origin at the top.
    plan.source = QRectF(0, 0, sw, sh);
    plan.target = QRectF((tw - scaledW) * 0.5f, (th - scaledH) * 0.5f, scaledW, scaledH);
    return plan;
  }

  // Crop methods: the picture covers the target and overflows on one axis.
  float scaledW, scaledH;
  if (rt >= rs) {
    scaledW = tw;
    scaledH = n(tw / rs);
  } else {
    scaledW = n(th * rs);
    scaledH = th;
  }
  // Offsets within the scaled picture, measured with the y axis pointing up
  // (from the bottom edge): "start" keeps the left and the top part, "end"
  // the right and the bottom part.
  float cx, cy;
  switch (method) {
    case kFitCropStart:
      cx = 0;
      cy = n(scaledH - th);
      break;
    case kFitCropEnd:
      cx = n(scaledW - tw);
      cy = 0;
      break;
    default:
      cx = n((scaledW - tw) * 0.5f);
      cy = n((scaledH - th) * 0.5f);
      break;
  }
  const float f = scaledH / sh;
  const float srcX = cx / f, srcW = tw / f, srcH = th / f;
  const float srcYUp = cy / f;
  plan.source = QRectF(srcX, sh - (srcYUp + srcH), srcW, srcH);
  plan.target = QRectF(0, 0, tw, th);
  return plan;
}

void drawInRect(QPainter& painter, const QImage& image, const QRectF& dest,
                QPainter::CompositionMode operation, float fraction, int method) {
  if (image.isNull() || dest.isEmpty()) return;
  FitPlan plan = fitPlan(image.size(), dest.size(), method);
  if (plan.target.isEmpty()) return;
  QImage source = image;
  // Bilinear drawing skips pixels when it shrinks by more than half; shrink
  // with area averaging first so that large pictures stay smooth.
  const double shrink = plan.target.width() / plan.source.width();
  if (shrink < 0.5) {
    const double pre = shrink * 2.0;
    const QSize preSize(std::max(1, int(std::ceil(image.width() * pre))),
                        std::max(1, int(std::ceil(image.height() * pre))));
    source = image.scaled(preSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double sx = double(preSize.width()) / image.width();
    const double sy = double(preSize.height()) / image.height();
    plan.source = QRectF(plan.source.x() * sx, plan.source.y() * sy, plan.source.width() * sx,
                         plan.source.height() * sy);
  }
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.setCompositionMode(operation);
  painter.setOpacity(std::clamp(fraction, 0.0f, 1.0f));
  painter.drawImage(plan.target.translated(dest.topLeft()), source, plan.source);
  painter.restore();
}

QImage imageToFitSize(const QImage& image, QSize size, int method) {
  if (image.isNull() || size.isEmpty()) return {};
  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter painter(&out);
  drawInRect(painter, image, QRectF(QPointF(0, 0), QSizeF(size)), QPainter::CompositionMode_SourceOver,
             1.0f, method);
  painter.end();
  return out;
}

QImage thumbnailImage(const QImage& image, QSize size) {
  if (image.isNull() || size.isEmpty()) return {};
  return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool saveToJpegFile(const QImage& image, const QString& path, QString* error) {
  return ImageWriter::writeJpeg(image, path, image::kJpegFactorBest, error);
}

bool saveToPNGFile(const QImage& image, const QString& path, QString* error) {
  return ImageWriter::writePng(image, path, error);
}

QSize sizeFittedWithin(QSize size, int maxSide) {
  if (maxSide <= 0 || std::max(size.width(), size.height()) <= maxSide) return size;
  if (size.width() >= size.height())
    return QSize(maxSide,
                 std::max(1, int(std::lround(double(size.height()) * maxSide / size.width()))));
  return QSize(std::max(1, int(std::lround(double(size.width()) * maxSide / size.height()))),
               maxSide);
}

QImage scaledToMaxSide(const QImage& image, int maxSide) {
  const QSize target = sizeFittedWithin(image.size(), maxSide);
  if (image.isNull() || target == image.size()) return image;
  return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage rotatedClockwise(const QImage& image) {
  return image.transformed(QTransform().rotate(90));
}

bool rotateImageFile(const QString& path, QString* error) {
  // Turned where pictures are decoded (a decode helper in the application):
  // only the encoded result comes back to be written.
  const EditedPicture turned = PictureDecodeRoute::editFile(path, PictureEdit::quarterTurn());
  if (!turned.ok()) {
    if (error) *error = turned.error();
    return false;
  }
  return turned.writeTo(path, error);
}

}  // namespace tessaly

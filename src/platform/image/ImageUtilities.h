#pragma once
// Small operations on pictures used by import, video-clip slides and the DVD
// menu pictures: saving as JPEG or PNG, exact-size thumbnails, fitting a
// picture into a size by cropping or scaling, scaling down and turning.
// None keeps state; all may run on any thread.

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSize>
#include <QString>

namespace tessaly {

// Fitting methods of imageToFitSize and drawInRect.
enum FitMethod : int {
  kFitCropCentre = 0,  // cover the size, keep the middle
  kFitCropStart = 1,   // cover the size, keep the left or the top part
  kFitCropEnd = 2,     // cover the size, keep the right or the bottom part
  kFitScale = 3,       // fit inside the size, centred, nothing cut
};

// Where a picture of sourceSize lands when drawn into a rectangle of
// targetSize by a fitting method: which part of the picture (in its pixels,
// origin top left) goes to which part of the rectangle (origin at the
// rectangle's top left). Sizes are taken in single precision and n(x) rounds
// halves away from zero, so the results match the picture sizes the method
// produces elsewhere.
struct FitPlan {
  QRectF source;
  QRectF target;
};
FitPlan fitPlan(QSizeF sourceSize, QSizeF targetSize, int method);

// Draws image into dest (painter coordinates) by the fitting method with the
// given composition mode and opacity (0..1), with smooth interpolation.
void drawInRect(QPainter& painter, const QImage& image, const QRectF& dest,
                QPainter::CompositionMode operation, float fraction, int method);

// A new picture of exactly size: transparent, with image drawn into it by the
// method (source-over, full opacity). Null for a null picture or empty size.
QImage imageToFitSize(const QImage& image, QSize size, int method);
inline QImage imageCroppedToFitSize(const QImage& image, QSize size) {
  return imageToFitSize(image, size, kFitCropCentre);
}
inline QImage imageScaledToFitSize(const QImage& image, QSize size) {
  return imageToFitSize(image, size, kFitScale);
}

// The picture resized to exactly size (the aspect is not kept); null for a
// null picture or an empty size.
QImage thumbnailImage(const QImage& image, QSize size);

// Writes the picture as JPEG with compression factor 1.0, or as PNG.
// Atomic; false (with the reason in *error) when nothing was written.
bool saveToJpegFile(const QImage& image, const QString& path, QString* error = nullptr);
bool saveToPNGFile(const QImage& image, const QString& path, QString* error = nullptr);

// The size with the same aspect whose longer side is maxSide (the shorter
// one rounded, at least 1); size itself when it is no larger, or maxSide <= 0.
QSize sizeFittedWithin(QSize size, int maxSide);

// The picture scaled down to sizeFittedWithin(its size, maxSide) with area
// averaging; a picture already small enough comes back unchanged.
QImage scaledToMaxSide(const QImage& image, int maxSide);

// The picture turned a quarter turn clockwise.
QImage rotatedClockwise(const QImage& image);

// Reads the picture file, turns it a quarter turn clockwise and writes it
// back over the same path as JPEG with compression factor 0.9. The old file
// stays untouched when anything fails (false, reason in *error).
bool rotateImageFile(const QString& path, QString* error = nullptr);

}  // namespace tessaly

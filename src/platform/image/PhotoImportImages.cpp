/*
 * Builds the import pictures by decoding through PictureDecodeRoute with a cap on the longer side,
 * then resizing them and writing them as JPEG. The thumbnail comes from its own small decode,
 * which may use the file's embedded preview. The slide picture and the background share one
 * decode, capped at the larger of their two sizes. Each write call runs the matching make call and
 * stops at the first failure.
 */
#include "platform/image/PhotoImportImages.h"

#include "platform/image/ImageConstants.h"
#include "platform/image/ImageFilters.h"
#include "platform/image/ImageUtilities.h"
#include "platform/image/ImageWriter.h"
#include "platform/image/PictureDecodeRoute.h"

namespace tessaly {

using namespace tessaly::image;

ImageResult PhotoImportImages::makeThumbnail(const QString& sourcePath) {
  DecodeOptions options;
  options.maxSide = kThumbnailSourceMaxSide;
  options.allowEmbeddedThumbnail = true;
  // The decode caps the longer side at kThumbnailSourceMaxSide; the centre crop then fills the
  // exact thumbnail size.
  ImageResult small = PictureDecodeRoute::decodeFile(sourcePath, options);
  if (!small.ok()) return small;
  return {imageCroppedToFitSize(small.image, QSize(kThumbnailWidth, kThumbnailHeight)), {}};
}

PhotoImportImages::LargePictures PhotoImportImages::makeSlidePictureAndBackground(
    const QString& sourcePath, int maxSide) {
  LargePictures out;
  DecodeOptions options;
  // One decode serves both pictures: large enough for the bigger of the two.
  options.maxSide = std::max(maxSide, kBackgroundMaxSide);
  const ImageResult decoded = PictureDecodeRoute::decodeFile(sourcePath, options);
  if (!decoded.ok()) {
    out.error = decoded.error;
    return out;
  }
  out.picture = scaledToMaxSide(decoded.image, maxSide);
  // The blur runs on the scaled-down copy, so its radius counts pixels of that smaller picture.
  out.background =
      ImageFilters::gaussianBlur(scaledToMaxSide(decoded.image, kBackgroundMaxSide), kBackgroundBlurRadius);
  return out;
}

bool PhotoImportImages::writeThumbnail(const QString& sourcePath, const QString& thumbnailPath,
                                       QString* error) {
  const ImageResult thumb = makeThumbnail(sourcePath);
  if (!thumb.ok()) {
    if (error) *error = thumb.error;
    return false;
  }
  return saveToJpegFile(thumb.image, thumbnailPath, error);
}

bool PhotoImportImages::writeSlidePictureAndBackground(const QString& sourcePath,
                                                       const QString& picturePath,
                                                       const QString& backgroundPath, int maxSide,
                                                       QString* error) {
  const LargePictures large = makeSlidePictureAndBackground(sourcePath, maxSide);
  if (!large.ok()) {
    if (error) *error = large.error;
    return false;
  }
  // && skips the background write when the slide picture fails. A failed background write leaves
  // the slide picture already written, with the second reason in *error.
  return ImageWriter::writeJpeg(large.picture, picturePath, kJpegFactorSlidePicture, error) &&
         ImageWriter::writeJpeg(large.background, backgroundPath, kJpegFactorEdited, error);
}

}  // namespace tessaly

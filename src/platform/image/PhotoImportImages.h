#pragma once
// The three pictures import makes from every photo, each written into the
// project's "Contents" folder under a name the caller chooses:
//   - the timeline thumbnail ("thumb_%.2f.jpg"): a thumbnail of at most 256
//     pixels a side (the file's embedded preview when it has one), cropped
//     from the centre to fill exactly 80 x 70, JPEG factor 1.0;
//   - the slide picture ("qmr_%.2f.jpg"): the whole photo scaled so that its
//     longer side is at most maxSide (1280, or 1920 for 1080p projects),
//     JPEG factor 0.98;
//   - the blurred background ("qmr_bk_%.2f.jpg"): the photo scaled to at
//     most 640 pixels a side, Gaussian blur of radius 4, JPEG factor 0.9.
// The orientation stored in the photo is applied and nothing is enlarged.
// The slide picture and the background come from one decode of the photo.
//
// Thread safety: any thread; calls do not share state.

#include "platform/image/ImageDecoder.h"

#include <QImage>
#include <QString>

namespace tessaly {

class PhotoImportImages {
 public:
  struct LargePictures {
    QImage picture;
    QImage background;
    QString error;  // empty on success
    bool ok() const { return !picture.isNull() && !background.isNull(); }
  };

  static ImageResult makeThumbnail(const QString& sourcePath);
  static LargePictures makeSlidePictureAndBackground(const QString& sourcePath, int maxSide);

  // make... followed by the writes; false with the reason in *error when the
  // photo cannot be read or a file cannot be written (files already there
  // are left as they were).
  static bool writeThumbnail(const QString& sourcePath, const QString& thumbnailPath,
                             QString* error = nullptr);
  static bool writeSlidePictureAndBackground(const QString& sourcePath, const QString& picturePath,
                                             const QString& backgroundPath, int maxSide,
                                             QString* error = nullptr);
};

}  // namespace tessaly

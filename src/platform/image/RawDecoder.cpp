#include "platform/image/RawDecoder.h"

#include "platform/image/ImageConstants.h"

#include <libraw/libraw.h>

#include <QTransform>

#include <memory>

namespace tessaly::raw_decoder {
namespace {

QString librawError(const char* step, int code) {
  return QStringLiteral("The camera raw file cannot be read (%1: %2).")
      .arg(QString::fromLatin1(step), QString::fromLatin1(LibRaw::strerror(code)));
}

// LibRaw's orientation code: bit 2 swaps the axes, bits 1 and 0 flip rows and
// columns. The codes cameras write are 0 (none), 3 (half turn), 5 (quarter
// turn counter-clockwise) and 6 (quarter turn clockwise).
QImage applyFlip(const QImage& image, int flip) {
  switch (flip) {
    case 3: return image.transformed(QTransform().rotate(180));
    case 5: return image.transformed(QTransform().rotate(-90));
    case 6: return image.transformed(QTransform().rotate(90));
    default: return image;
  }
}

struct MemImageDeleter {
  void operator()(libraw_processed_image_t* p) const { LibRaw::dcraw_clear_mem(p); }
};
using MemImage = std::unique_ptr<libraw_processed_image_t, MemImageDeleter>;

// An 8-bit RGB or grey bitmap made by LibRaw, copied into a QImage.
QImage imageFromBitmap(const libraw_processed_image_t& mem) {
  if (mem.bits != 8 || (mem.colors != 3 && mem.colors != 1) || mem.width == 0 || mem.height == 0)
    return {};
  const qsizetype rowBytes = qsizetype(mem.width) * mem.colors;
  if (qsizetype(mem.data_size) < rowBytes * mem.height) return {};
  const QImage view(mem.data, mem.width, mem.height, rowBytes,
                    mem.colors == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
  return view.convertToFormat(QImage::Format_RGB32);  // a deep copy
}

// LibRaw reports damaged or cut-off pixel data through this callback and
// carries on, filling the gap; we count the reports and refuse the picture.
// (Its default callback prints to the terminal.)
void countDataError(void* data, const char*, const int) { ++*static_cast<int*>(data); }

// LibRaw keeps pointers to the bytes and to *dataErrors; both outlive the
// processor here.
std::unique_ptr<LibRaw> openRaw(const QByteArray& bytes, QString* error, int* dataErrors) {
  auto raw = std::make_unique<LibRaw>();
  raw->set_dataerror_handler(&countDataError, dataErrors);
  const int rc = raw->open_buffer(const_cast<char*>(bytes.constData()), size_t(bytes.size()));
  if (rc != LIBRAW_SUCCESS) {
    *error = librawError("open", rc);
    return nullptr;
  }
  const auto& s = raw->imgdata.sizes;
  const long long pixels = (long long)s.raw_width * s.raw_height;
  if (s.width == 0 || s.height == 0) {
    *error = QStringLiteral("The camera raw file declares no picture.");
    return nullptr;
  }
  if (pixels > image::kMaxPixelCount) {
    *error = QStringLiteral("The camera raw file declares a picture of %1 x %2 pixels, more than "
                            "this program reads.")
                 .arg(s.raw_width)
                 .arg(s.raw_height);
    return nullptr;
  }
  return raw;
}

}  // namespace

ImageResult decode(const QByteArray& bytes, int maxSide) {
  QString error;
  int dataErrors = 0;
  auto raw = openRaw(bytes, &error, &dataErrors);
  if (!raw) return ImageResult::failure(error);
  auto& params = raw->imgdata.params;
  params.use_camera_wb = 1;
  params.output_bps = 8;
  const int longSide = std::max<int>(raw->imgdata.sizes.width, raw->imgdata.sizes.height);
  params.half_size = (maxSide > 0 && longSide / 2 >= maxSide) ? 1 : 0;
  int rc = raw->unpack();
  if (rc != LIBRAW_SUCCESS) return ImageResult::failure(librawError("unpack", rc));
  if (dataErrors > 0)
    return ImageResult::failure(
        QStringLiteral("The camera raw file is cut off or damaged in its picture data."));
  rc = raw->dcraw_process();
  if (rc != LIBRAW_SUCCESS) return ImageResult::failure(librawError("develop", rc));
  MemImage mem(raw->dcraw_make_mem_image(&rc));
  if (!mem || rc != LIBRAW_SUCCESS) return ImageResult::failure(librawError("develop", rc));
  // The developed bitmap already has the camera's orientation applied.
  QImage image = imageFromBitmap(*mem);
  if (image.isNull())
    return ImageResult::failure(QStringLiteral("The camera raw file gave an unusable picture."));
  // A half-size development halves each side of the whole picture.
  const QSize whole = params.half_size ? image.size() * 2 : image.size();
  return {image, {}, whole};
}

ImageResult embeddedPreview(const QByteArray& bytes) {
  QString error;
  int dataErrors = 0;
  auto raw = openRaw(bytes, &error, &dataErrors);
  if (!raw) return ImageResult::failure(error);
  int rc = raw->unpack_thumb();
  if (rc != LIBRAW_SUCCESS) return ImageResult::failure(librawError("preview", rc));
  if (dataErrors > 0)
    return ImageResult::failure(QStringLiteral("The camera raw file's preview is damaged."));
  MemImage mem(raw->dcraw_make_mem_thumb(&rc));
  if (!mem || rc != LIBRAW_SUCCESS) return ImageResult::failure(librawError("preview", rc));
  QImage image;
  if (mem->type == LIBRAW_IMAGE_JPEG) {
    const QByteArray jpeg(reinterpret_cast<const char*>(mem->data), qsizetype(mem->data_size));
    // The preview is an ordinary JPEG; decode it with the common reader, which
    // applies the preview's own checks and limits, but not its orientation:
    // the camera's orientation code governs the whole file.
    ImageResult inner = ImageDecoder::decodeData(jpeg);
    if (!inner.ok()) return inner;
    image = inner.image;
    // decodeData applied any EXIF orientation of the preview itself; camera
    // previews carry none, so the raw file's code still applies below.
  } else {
    image = imageFromBitmap(*mem);
  }
  if (image.isNull())
    return ImageResult::failure(QStringLiteral("The camera raw file has no usable preview."));
  return {applyFlip(image, raw->imgdata.sizes.flip), {}};
}

QSize uprightSize(const QByteArray& bytes, QString* error) {
  QString why;
  int dataErrors = 0;
  auto raw = openRaw(bytes, &why, &dataErrors);
  if (!raw) {
    if (error) *error = why;
    return {};
  }
  raw->adjust_sizes_info_only();
  const auto& s = raw->imgdata.sizes;
  // After adjust_sizes_info_only the sizes already follow the orientation.
  return QSize(s.iwidth, s.iheight);
}

}  // namespace tessaly::raw_decoder

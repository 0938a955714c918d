/*
 * Decodes a still WebP into a QImage of a chosen size through libwebp's advanced decoding API,
 * writing straight into the QImage's pixel memory. The file's features choose the pixel format;
 * when the size differs from the stored one, libwebp scales while it decodes. The ICC profile is
 * read from the file's structure and attached on success.
 */
#include "platform/image/WebPDecoder.h"

#include "platform/image/ImageStructure.h"

#include <QColorSpace>

#include <webp/decode.h>

namespace tessaly::webp_decoder {

ImageResult decodeAt(const QByteArray& bytes, QSize size) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
  const size_t length = size_t(bytes.size());
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config) || WebPGetFeatures(data, length, &config.input) != VP8_STATUS_OK)
    return ImageResult::failure(QStringLiteral("The WebP file is cut off or damaged."));
  const bool alpha = config.input.has_alpha;
  // Format_RGB32 also takes 4 bytes a pixel, so the opaque output modes fill it the same way.
  QImage out(size, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  if (out.isNull()) return ImageResult::failure(QStringLiteral("There is not enough memory to decode the picture."));
  if (size != QSize(config.input.width, config.input.height)) {
    config.options.use_scaling = 1;
    config.options.scaled_width = size.width();
    config.options.scaled_height = size.height();
  }
  // Written straight into the picture: premultiplied BGRA in memory is
  // Qt's 32-bit pixel on a little-endian machine, ARGB on a big-endian one.
  const bool littleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
  config.output.colorspace = alpha ? (littleEndian ? MODE_bgrA : MODE_Argb) : (littleEndian ? MODE_BGRA : MODE_ARGB);
  // libwebp writes into out's rows at its stride, so WebPFreeDecBuffer has no picture memory to
  // free.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = out.bits();
  config.output.u.RGBA.stride = int(out.bytesPerLine());
  config.output.u.RGBA.size = size_t(out.sizeInBytes());
  const VP8StatusCode status = WebPDecode(data, length, &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return ImageResult::failure(QStringLiteral("The WebP file is cut off or damaged."));
  // The profile is taken only after a successful decode.
  const QByteArray icc = image_structure::webpLayout(bytes).iccProfile;
  if (!icc.isEmpty()) out.setColorSpace(QColorSpace::fromIccProfile(icc));
  return {out, {}};
}

}  // namespace tessaly::webp_decoder

// The picture structure checks run on every photo before a decoder sees it:
// the kind by the first bytes, the damage check of each kind (the JPEG,
// GIF, BMP, PNG, WebP and TIFF walks), and the layouts and sizes the
// decoder's budget is worked out from.

#include "FuzzSupport.h"

#include "platform/image/ImageStructure.h"

TESSALY_FUZZ_INITIALIZE_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly::image_structure;
  const QByteArray bytes = tessaly::fuzz::bytesOf(data, size);
  formatName(photoFormatOf(bytes));
  damageIn(bytes);
  gifCanvasSize(bytes);
  pngSize(bytes);
  const WebPLayout webp = webpLayout(bytes);
  (void)webp;
  const TiffLayout tiff = tiffLayout(bytes);
  if (tiff.whole) (void)tiff.decodedPieceBytes();
  jpegCoefficientBufferBytes(bytes);
  return 0;
}

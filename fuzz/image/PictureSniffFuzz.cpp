// The size and kind sniffing: a picture's kind from its first bytes, the
// sizes read from the headers of PNG, GIF, BMP and animated WebP files, and
// the upright size the application asks of a photo before it decodes it
// (every check before decoding, then the header size from Qt's reader of
// the kinds left to it).

#include "FuzzSupport.h"

#include "platform/image/BmpBandDecoder.h"
#include "platform/image/ImageDecoder.h"
#include "platform/image/ImageStructure.h"

TESSALY_FUZZ_INITIALIZE_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  const QByteArray bytes = fuzz::bytesOf(data, size);
  image_structure::photoFormatOf(bytes);
  image_structure::pngSize(bytes);
  image_structure::gifCanvasSize(bytes);
  image_structure::webpLayout(bytes);
  bmp_band_decoder::pictureSize(bytes);
  bmp_band_decoder::isUncompressed(bytes);
  // A name that is no camera raw one: raw files go to LibRaw, not sniffed here.
  QString error;
  ImageDecoder::uprightSizeOfData(bytes, QStringLiteral("photo"), &error);
  return 0;
}

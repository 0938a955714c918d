// The BMP band reader: its header reading, and the reduced decode that
// rebuilds a small BMP of the file's headers for each band.

#include "FuzzSupport.h"

#include "platform/image/BmpBandDecoder.h"

TESSALY_FUZZ_INITIALIZE_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  const QByteArray bytes = fuzz::bytesOf(data, size);
  bmp_band_decoder::pictureSize(bytes);
  if (!bmp_band_decoder::isUncompressed(bytes)) return 0;
  // Whole size, and shrunk by a factor that splits rows and columns unevenly.
  for (int factor : {1, 3}) bmp_band_decoder::decodeReduced(bytes, factor);
  return 0;
}

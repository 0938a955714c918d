// The TIFF strip reader: strips and tiles through libtiff's RGBA reader, and
// its own reading of floating-point samples.

#include "FuzzSupport.h"
#include "RowReaderGate.h"

#include "platform/image/ImageStructure.h"
#include "platform/image/TiffStripDecoder.h"

TESSALY_FUZZ_INITIALIZE_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  const QByteArray bytes = fuzz::bytesOf(data, size);
  const image_structure::TiffLayout layout = image_structure::tiffLayout(bytes);
  if (!fuzz::worthReading(bytes, layout.width, layout.height)) return 0;
  // Whole size, and shrunk by a factor that splits rows and columns unevenly.
  for (int factor : {1, 3}) tiff_strip_decoder::decodeReduced(bytes, factor);
  return 0;
}

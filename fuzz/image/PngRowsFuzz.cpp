// The PNG row reader: its header transforms, its row and interlaced-pass
// reading and the colour space it takes from the file.

#include "FuzzSupport.h"
#include "RowReaderGate.h"

#include "platform/image/ImageStructure.h"
#include "platform/image/PngRowDecoder.h"

TESSALY_FUZZ_INITIALIZE_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  const QByteArray bytes = fuzz::bytesOf(data, size);
  const QSize stored = image_structure::pngSize(bytes);
  if (!fuzz::worthReading(bytes, stored.width(), stored.height())) return 0;
  // Whole size, and shrunk by a factor that splits rows and columns unevenly.
  for (int factor : {1, 3}) png_row_decoder::decodeReduced(bytes, factor);
  return 0;
}

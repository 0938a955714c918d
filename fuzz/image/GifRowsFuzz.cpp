// The GIF row reader: its placing of the first frame on the canvas, its
// colour lookups and both the sequential and the interlaced row orders.

#include "FuzzSupport.h"
#include "RowReaderGate.h"

#include "platform/image/GifRowDecoder.h"
#include "platform/image/ImageStructure.h"

TESSALY_FUZZ_INITIALIZE_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  const QByteArray bytes = fuzz::bytesOf(data, size);
  const QSize canvas = image_structure::gifCanvasSize(bytes);
  if (!fuzz::worthReading(bytes, canvas.width(), canvas.height())) return 0;
  // Whole size, and a side small enough that rows and columns split unevenly.
  for (int maxSide : {0, 3}) {
    QSize full;
    gif_row_decoder::decodeReduced(bytes, maxSide, &full);
  }
  return 0;
}

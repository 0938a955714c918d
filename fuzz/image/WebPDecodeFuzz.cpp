// The still WebP reader: what it asks of libwebp (the size it scales to,
// the picture it decodes into) and the colour profile it attaches.

#include "FuzzSupport.h"
#include "RowReaderGate.h"

#include "platform/image/ImageStructure.h"
#include "platform/image/WebPDecoder.h"

TESSALY_FUZZ_INITIALIZE_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  const QByteArray bytes = fuzz::bytesOf(data, size);
  const QSize checked = fuzz::sizeTheApplicationReads(bytes);
  if (!checked.isValid() || image_structure::webpLayout(bytes).animated) return 0;
  // Its own size, and scaled down unevenly as a slide picture would be.
  for (QSize at : {checked, QSize((checked.width() + 2) / 3, (checked.height() + 2) / 3)})
    webp_decoder::decodeAt(bytes, at);
  return 0;
}

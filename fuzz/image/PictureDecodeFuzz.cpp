// A whole picture file read as the decode helper reads it, in process: the
// kind sniffing, the checks before decoding, the reader the kind goes to
// (reduced and at full size, with and without an embedded thumbnail) and
// the turning and colour conversion after it.

#include "FuzzSupport.h"

#include "platform/image/ImageDecoder.h"

TESSALY_FUZZ_INITIALIZE_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  const QByteArray bytes = fuzz::bytesOf(data, size);
  QString error;
  ImageDecoder::uprightSizeOfData(bytes, QString(), &error);
  DecodeOptions reduced;
  reduced.maxSide = 7;
  reduced.allowEmbeddedThumbnail = true;
  ImageDecoder::decodeData(bytes, reduced);
  ImageDecoder::decodeData(bytes, DecodeOptions());
  return 0;
}

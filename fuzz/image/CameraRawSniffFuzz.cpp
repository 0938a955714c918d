// A photo with a camera raw name (".nef", ".cr2", ".arw", ".raf", ".srw"):
// the sniff of its first bytes that decides whether it goes to the raw
// developer (TIFF-structured or of no kind the common readers know) or is
// read as what its content is, then the size the application asks of it
// before it decodes (the raw developer's header read and its checks of the
// declared picture).

#include "FuzzSupport.h"

#include "platform/image/ImageDecoder.h"

TESSALY_FUZZ_INITIALIZE_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  const QByteArray bytes = fuzz::bytesOf(data, size);
  QString error;
  ImageDecoder::uprightSizeOfData(bytes, QStringLiteral("photo.NEF"), &error);
  return 0;
}

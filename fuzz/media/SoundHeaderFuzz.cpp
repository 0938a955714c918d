// The chunk headers of WAV and AIFF files, checked before the demuxer sees
// them (a chunk past the file's end, an AIFF's frame count and rate): the
// input is the whole file.

#include "FuzzSupport.h"

#include "platform/media/SoundFileHeader.h"

#include <QBuffer>

TESSALY_FUZZ_INITIALIZE_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QByteArray bytes = tessaly::fuzz::bytesOf(data, size);
  QBuffer file(&bytes);
  file.open(QIODevice::ReadOnly);
  tessaly::media::soundHeaderFault(&file);
  return 0;
}

// The reference pictures a stream declares, read from its sequence parameter
// set: each input is taken as an H.264 and as an HEVC stream's extradata (a
// decoder configuration record or an Annex B byte stream, told by its first
// byte), as the clip reader hands it before any decoder is opened.

#include "platform/media/SequenceParameterSet.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly::media;
  // A copy of the input's own size: a read past its end is caught.
  const std::vector<std::uint8_t> bytes(data, data + size);
  for (ParameterSetCodec codec : {ParameterSetCodec::H264, ParameterSetCodec::Hevc}) {
    const int declared = declaredReferencePictures(codec, bytes.data(), bytes.size());
    if (declared < -1 || declared > 16) std::abort();
  }
  return 0;
}

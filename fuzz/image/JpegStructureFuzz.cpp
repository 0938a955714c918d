// JPEG's own checks: the walk over its segments and scan data (whole or cut
// off, its coefficient buffer, its scans), the EXIF thumbnail taken from its
// APP1 block (walked again as a JPEG of its own, as a thumbnail decode
// would), and the upright size read from its frame header and EXIF
// orientation, whole and through a reader of pieces.

#include "FuzzSupport.h"

#include "platform/decode/AnswerChecks.h"
#include "platform/image/ImageStructure.h"

#include <algorithm>

TESSALY_FUZZ_INITIALIZE_APPLICATION()

namespace {

void walk(const QByteArray& bytes) {
  using namespace tessaly::image_structure;
  damageIn(bytes);
  jpegCoefficientBufferBytes(bytes);
  jpegScanCount(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  const QByteArray bytes = fuzz::bytesOf(data, size);
  image_structure::looksLikeJpeg(bytes);
  walk(bytes);
  const QByteArray thumb = image_structure::jpegExifThumbnail(bytes);
  if (!thumb.isEmpty()) walk(thumb);
  answer_checks::jpegUprightSize(bytes);
  // The reader of pieces hands back fewer bytes at the end, as a file does.
  answer_checks::jpegUprightSize([&](qint64 offset, qint64 length) {
    if (offset < 0 || length < 0 || offset >= bytes.size()) return QByteArray();
    return bytes.mid(qsizetype(offset), qsizetype(std::min<qint64>(length, bytes.size() - offset)));
  });
  return 0;
}

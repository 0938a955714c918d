// The XML property-list reader: libplist's parse, then our conversion of its
// tree into values (the depth bound, dates, data, UIDs), which must write and
// read back equal (PlistRoundTrip.h; the project writes only the binary form).

#include "FuzzSupport.h"
#include "PlistRoundTrip.h"

#include "platform/archive/PropertyList.h"

TESSALY_FUZZ_INITIALIZE_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  const QByteArray bytes = fuzz::bytesOf(data, size);
  // Binary lists have their own target.
  if (bytes.startsWith("bplist0")) return 0;
  QString error;
  const QVariant value = PropertyList::fromData(bytes, &error);
  if (error.isEmpty()) fuzz::checkPlistRoundTrip(value);
  return 0;
}

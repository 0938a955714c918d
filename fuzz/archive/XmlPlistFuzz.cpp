// The XML property-list reader: libplist's parse, then our conversion of its
// tree into values (the depth bound, dates, data, UIDs).

#include "FuzzSupport.h"

#include "platform/archive/PropertyList.h"

TESSALY_FUZZ_INITIALIZE_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  const QByteArray bytes = fuzz::bytesOf(data, size);
  // Binary lists have their own target.
  if (bytes.startsWith("bplist0")) return 0;
  QString error;
  PropertyList::fromData(bytes, &error);
  return 0;
}

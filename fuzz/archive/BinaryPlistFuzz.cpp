// The binary property-list reader: the header, trailer and offset-table
// checks, every object read on demand, the references of each container, and
// the whole list converted to a value tree, which must write and read back
// equal (PlistRoundTrip.h).

#include "FuzzSupport.h"
#include "PlistRoundTrip.h"

#include "platform/archive/BinaryPropertyList.h"
#include "platform/archive/PropertyList.h"

#include <algorithm>

TESSALY_FUZZ_INITIALIZE_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  const QByteArray bytes = fuzz::bytesOf(data, size);
  bplist::BinaryPlistReader reader;
  QString error;
  if (reader.open(bytes, &error)) {
    // Each object on its own, as a reader that looks one up would: its
    // payload and every reference it holds. The counts come from the file,
    // so the walk is cut short; the references are checked one by one anyway.
    const quint64 objects = std::min<quint64>(reader.objectCount(), 4096);
    for (quint64 i = 0; i < objects; ++i) {
      bplist::Object o;
      if (!reader.object(i, &o, &error)) continue;
      switch (o.kind) {
        case bplist::Kind::String: reader.string(o); break;
        case bplist::Kind::Data: reader.data(o); break;
        case bplist::Kind::Array:
        case bplist::Kind::Set:
        case bplist::Kind::Dict: {
          const qsizetype refs = std::min<qsizetype>(o.kind == bplist::Kind::Dict ? 2 * o.count : o.count, 4096);
          for (qsizetype r = 0; r < refs; ++r) {
            quint64 target;
            bplist::Object element;
            if (reader.reference(o, r, &target, &error)) reader.object(target, &element, &error);
          }
          break;
        }
        default: break;
      }
    }
  }
  const QVariant value = PropertyList::fromData(bytes, &error);
  if (error.isEmpty()) fuzz::checkPlistRoundTrip(value);
  return 0;
}

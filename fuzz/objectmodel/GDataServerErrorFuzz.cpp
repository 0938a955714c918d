// The error document the video site sends with a failure status, read as
// the service reads it for the person's message: the group of errors, the
// main error's summary, descriptions, and copies that compare equal.

#include "FuzzSupport.h"

#include "gdata/networking/GDataServerError.h"

#include <cstdlib>

TESSALY_FUZZ_INITIALIZE_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using tessaly::GDataServerErrorGroup;
  const GDataServerErrorGroup::Ptr group = GDataServerErrorGroup::groupWithData(tessaly::fuzz::bytesOf(data, size));
  if (!group) return 0;
  if (group->errors().isEmpty() || !group->mainError()) std::abort();
  group->mainError()->summary();
  group->description();
  for (const auto& error : group->errors())
    if (!error->copy()->isEqual(*error)) std::abort();
  if (!group->copy()->isEqual(*group)) std::abort();
  return 0;
}

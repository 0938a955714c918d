// The video site's RFC 3339 date reader, given the text of a date element or
// attribute. Whatever it reads writes as text that reads back as the same
// value; a date whose text cannot hold all it read (an hour without minutes,
// a time without seconds) at least writes the same text once it has been
// through the writer.

#include "FuzzSupport.h"

#include "gdata/base/GDataDateTime.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what, const QString& a, const QString& b) {
  std::fprintf(stderr, "gdata_date: %s\n%s\n%s\n", what, qPrintable(a), qPrintable(b));
  std::abort();
}

}  // namespace

TESSALY_FUZZ_INITIALIZE_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using tessaly::GDataDateTime;
  const QString text = QString::fromUtf8(tessaly::fuzz::bytesOf(data, size));
  const GDataDateTime::Ptr date = GDataDateTime::dateTimeWithRFC3339String(text);
  if (!date) return 0;
  date->date();
  date->timeZone();
  date->description();
  if (!date->copy()->isEqual(*date)) fail("a copy is not equal", text, date->RFC3339String());

  const QString written = date->RFC3339String();
  const GDataDateTime::Ptr again = GDataDateTime::dateTimeWithRFC3339String(written);
  if (!again) fail("the written text reads as no date", text, written);
  if (again->RFC3339String() != written) fail("a second writing differs", written, again->RFC3339String());
  // A whole time (seconds too) and its zone come back as they were; a time
  // cut short is written with the pieces it lacks as zeros.
  if (date->hasTime() && date->second() && !again->isEqual(*date)) fail("the written text reads as another date", text, written);
  return 0;
}

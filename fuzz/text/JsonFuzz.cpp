// The JSON reader, as answers reach it: bytes (UTF-8 checked by the reader)
// and text already decoded, at the default nesting limit and at the hard one.
// What it reads must write back and read again.

#include "FuzzSupport.h"

#include "gdata/json/JSJsonParser.h"
#include "gdata/json/JSJsonWriter.h"

#include <cstdlib>

TESSALY_FUZZ_INITIALIZE_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  const QByteArray bytes = fuzz::bytesOf(data, size);
  JSJsonParser parser;
  const QVariant value = parser.fragmentWithData(bytes);
  parser.objectWithString(QString::fromUtf8(bytes));
  parser.setMaxDepth(0);
  parser.fragmentWithData(bytes);
  if (value.isValid()) {
    JSJsonWriter writer;
    const QString text = writer.stringWithFragment(value);
    // A value the reader made is one the writer can write and the reader
    // can read back.
    if (text.isNull() || !JSJsonParser().fragmentWithString(text).isValid()) std::abort();
  }
  return 0;
}

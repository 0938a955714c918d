// A response head as the transfer reads it: the input is the bytes the
// server sent, handed to the head reader one line at a time as the
// connection delivers them. Each complete head is looked at as its owners
// look at it: its length, its codings and its fields.

#include "FuzzSupport.h"

#include "platform/http/HttpContentDecoding.h"
#include "platform/http/HttpTransfer.h"

TESSALY_FUZZ_INITIALIZE_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  const QByteArray input = fuzz::bytesOf(data, size);
  HttpHeadReader reader;
  qsizetype from = 0;
  while (from < input.size()) {
    qsizetype end = input.indexOf('\n', from);
    end = end < 0 ? input.size() : end + 1;
    if (reader.readLine(input.mid(from, end - from)) == HttpHeadReader::Line::End) {
      const HttpResponseHead& head = reader.head();
      httpHasValidContentLength(head.headers);
      QString unsupported;
      HttpContentDecoder::forCodings(head.contentCodings(), &unsupported);
      head.headers.names();
      head.headers.value(QStringLiteral("Content-Type"));
    }
    from = end;
  }
  return 0;
}

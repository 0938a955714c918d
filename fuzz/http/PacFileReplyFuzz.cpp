// A proxy script file's reader's reply as the application takes it
// (pac_file_read::parseReply): its tag, then the file's bytes, a refusal's
// kind, or the system's error number. The first input byte picks the limit
// the reply is judged against (0 to 255 bytes, or the script limit), the
// rest is the reply.
//
// What must hold, else the target aborts: exactly one of bytes and words;
// bytes only from a 'T' reply, exactly its bytes and never past the limit;
// words never empty and never longer than a line.

#include "FuzzSupport.h"

#include "platform/http/PacFileRead.h"
#include "platform/http/PacScript.h"

#include <cstdio>
#include <cstdlib>

TESSALY_FUZZ_INITIALIZE_APPLICATION()

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "proxy script file reply: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  if (size < 1) return 0;
  const qint64 limit = data[0] == 255 ? PacScript::kMaxScriptBytes : data[0];
  const QByteArrayView reply(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  const pac_file_read::Result result = pac_file_read::parseReply(reply, limit);
  if (result.late) fail("a reply was taken as a late read");
  if (result.bytes.has_value() == !result.why.isEmpty()) fail("not exactly one of bytes and words");
  if (result.bytes) {
    if (reply.front() != 'T') fail("bytes from a reply that is no file");
    if (result.bytes->size() > limit) fail("bytes past the limit");
    if (*result.bytes != reply.sliced(1)) fail("bytes that are not the reply's");
  } else if (result.why.size() > 200) {
    fail("words longer than a line");
  }
  return 0;
}

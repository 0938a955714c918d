// The sign-in listener's reading of a request head as its bytes arrive: what
// it holds so far (at most kMaxRequestHead + 1 bytes, all it ever reads) is
// read at each line's end, and the first answer it decides must stay the
// answer for every longer read, as the listener answers once. A redirect's
// query then goes to the sign-in's check of its state.

#include "FuzzSupport.h"

#include "gdata/oauth2/HFOAuth2LoopbackRedirect.h"
#include "gdata/oauth2/HFOAuth2SignIn.h"

#include <cstdlib>

TESSALY_FUZZ_INITIALIZE_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  using Kind = HFOAuth2LoopbackRedirect::Request::Kind;
  const QByteArray input = fuzz::bytesOf(data, size).left(HFOAuth2LoopbackRedirect::kMaxRequestHead + 1);
  Kind decided = Kind::Incomplete;
  // Reads at the first lines' ends, then the whole: enough pieces to see the
  // answer decided early and kept, without a quadratic cost per input.
  qsizetype from = 0;
  for (int piece = 0; from < input.size(); ++piece) {
    qsizetype end = piece < 32 ? input.indexOf('\n', from) : -1;
    end = end < 0 ? input.size() : end + 1;
    const HFOAuth2LoopbackRedirect::Request request = HFOAuth2LoopbackRedirect::readRequestHead(input.left(end));
    if (decided != Kind::Incomplete && request.kind != decided) std::abort();
    if (decided == Kind::Incomplete && request.kind == Kind::Redirect) {
      HFOAuth2SignIn::redirectAnswer(request.query, QStringLiteral("s7Kq-fuzz"));
      request.query.queryItems(QUrl::FullyDecoded);
    }
    decided = request.kind;
    from = end;
  }
  return 0;
}

// A proxy script's body as the proxy choice reads it from the script's
// server: decoded from its content coding, kept within the script limit, then
// read as text. Input: the Content-Encoding value on the first line, then
// one byte giving the piece size, then the body.
//
// What must hold, else the target aborts: a body taken is taken whatever the
// pieces it comes in, with the same text; the text is never longer than the
// limit; a body refused once stays refused; and bytes that are valid UTF-8
// read back as themselves.

#include "CodedBodyInput.h"
#include "FuzzSupport.h"

#include "platform/http/HttpContentDecoding.h"
#include "platform/http/PacScript.h"
#include "platform/http/ProxyChoice.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

TESSALY_FUZZ_INITIALIZE_APPLICATION()

namespace {

using namespace tessaly;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "proxy script body: %s\n", what);
  std::abort();
}

std::optional<QString> read(const QStringList& codings, const QByteArray& body, qsizetype piece) {
  ProxyScriptBody reader(codings);
  bool refused = false;
  for (qsizetype at = 0; at < body.size(); at += piece) {
    if (!reader.append(body.mid(at, piece))) {
      refused = true;
      if (reader.append(QByteArray("x"))) fail("a refused body took more bytes");
      break;
    }
  }
  std::optional<QString> text = reader.finish();
  if (refused && text) fail("a refused body gave a script");
  if (text && text->size() > PacScript::kMaxScriptBytes) fail("the script passed its limit");
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<fuzz::CodedBody> input = fuzz::codedBodyOf(data, size);
  if (!input) return 0;
  const QStringList& codings = input->codings;
  const qsizetype piece = input->piece;
  const QByteArray& body = input->body;

  const std::optional<QString> cut = read(codings, body, piece);
  const std::optional<QString> whole = read(codings, body, std::max<qsizetype>(1, body.size()));
  if (cut.has_value() != whole.has_value()) fail("the pieces decide whether the body is taken");
  if (cut && *cut != *whole) fail("the pieces change the script");

  // The text reading alone: valid UTF-8 (without a byte-order mark, which is
  // dropped) reads back as itself; anything else is ISO Latin 1, a character
  // a byte.
  const QString text = ProxyScriptBody::decodeText(body);
  if (!body.startsWith("\xef\xbb\xbf") && text.toUtf8() != body && text.size() != body.size())
    fail("the text is neither the bytes' UTF-8 nor one character a byte");
  return 0;
}

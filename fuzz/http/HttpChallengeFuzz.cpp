// Authentication challenges (WWW-Authenticate and Proxy-Authenticate) and
// the answers made to them. Input: the first byte says server or proxy, the
// rest is one challenge field a line. Whatever scheme is kept is answered,
// then the same challenge comes again (refused credentials, or a stale
// Digest nonce) and is answered once more.

#include "FuzzSupport.h"

#include "platform/http/HttpAuthentication.h"

TESSALY_FUZZ_INITIALIZE_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  if (size == 0) return 0;
  const bool forProxy = data[0] & 1;
  const QString name = forProxy ? QStringLiteral("Proxy-Authenticate") : QStringLiteral("WWW-Authenticate");
  HttpHeaders challenge;
  for (const QByteArray& line : fuzz::bytesOf(data + 1, size - 1).split('\n'))
    challenge.append(name, QString::fromLatin1(line));
  const auto auth = HttpAuthentication::fromResponse(challenge, forProxy);
  if (!auth) return 0;
  const QUrl url(QStringLiteral("https://www.example.com/a/b?c=d"));
  HttpHeaders request;
  auth->apply(QStringLiteral("user"), QStringLiteral("pass\"word"), QStringLiteral("DOMAIN"),
              QStringLiteral("GET"), url, request);
  auth->updateFromResponse(challenge);
  auth->apply(QStringLiteral("user"), QStringLiteral("pass"), QString(), QStringLiteral("POST"), url, request);
  HttpTransferRequest transfer;
  auth->applyToTransfer(transfer, forProxy);
  return 0;
}

// What a sign-in takes from the provider: the token endpoint's answer, read
// as a form and as JSON (its Content-Type picks one), then kept in the
// keychain's form and read back; the same bytes as an error answer's JSON,
// told in the failure text; and as the query the browser brings back,
// checked against the sign-in's state and told in the browser's page.

#include "FuzzSupport.h"

#include "gdata/httpfetcher/HFFetcherConstants.h"
#include "gdata/oauth2/HFOAuth2Authentication.h"
#include "gdata/oauth2/HFOAuth2FailureText.h"
#include "gdata/oauth2/HFOAuth2SignIn.h"

#include <QUrlQuery>

#include <cstdlib>

TESSALY_FUZZ_INITIALIZE_APPLICATION()

namespace {

using namespace tessaly;

const QString kState = QStringLiteral("s7Kq-fuzz");

HFOAuth2Authentication::Ptr newAuthentication() {
  return HFOAuth2Authentication::authenticationWithServiceProvider(
      kHFOAuth2ServiceProviderGoogle, QUrl(QStringLiteral("https://oauth2.example.test/token")),
      QStringLiteral("http://127.0.0.1:1/"), QStringLiteral("client-id"), QString());
}

// As it is written in UTF-8: a lone surrogate from a JSON escape is not kept.
QString asStored(const QString& text) { return QString::fromUtf8(text.toUtf8()); }

// Looks at the tokens an answer left as their users do, and checks that what
// the keychain keeps of them reads back as the same account.
void checkKept(const HFOAuth2Authentication& auth) {
  auth.canAuthorize();
  auth.shouldRefreshAccessToken();
  auth.expiresIn();
  auth.expirationDate();
  auth.description();
  auth.parameters();
  const auto back = newAuthentication();
  back->setKeysForPersistenceResponseString(auth.persistenceResponseString());
  bool same = asStored(back->refreshToken()) == asStored(auth.refreshToken());
  if (auth.refreshToken().isEmpty()) same = same && asStored(back->accessToken()) == asStored(auth.accessToken());
  const std::pair<QString, QString> kept[] = {{back->serviceProvider(), auth.serviceProvider()},
                                              {back->userEmail(), auth.userEmail()},
                                              {back->userEmailIsVerified(), auth.userEmailIsVerified()}};
  for (const auto& [read, written] : kept)
    if (!written.isEmpty()) same = same && asStored(read) == asStored(written);
  if (!same) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = fuzz::bytesOf(data, size);

  // A token answer, as a form and as JSON.
  const auto form = newAuthentication();
  form->setKeysForResponseString(QString::fromUtf8(bytes));
  checkKept(*form);
  const auto json = newAuthentication();
  json->setKeysForResponseJSONData(bytes);
  checkKept(*json);

  // An error answer: its JSON goes into the error the sign-in reports.
  const QVariantMap words = HFOAuth2Authentication::dictionaryWithJSONData(bytes);
  const auto refused = std::make_shared<const Error>(kHFHTTPFetcherStatusDomain, 400,
                                                     QVariantMap{{kHFOAuth2ErrorJSONKey, words}});
  signInRefusedClient(refused);
  signInFailureText(refused);

  // The browser's redirect query.
  const QUrlQuery query(QString::fromUtf8(bytes));
  const QVariantMap answer = HFOAuth2SignIn::redirectAnswer(query, kState);
  if (!answer.isEmpty()) {
    const auto auth = newAuthentication();
    auth->setKeysForResponseDictionary(answer);
    checkKept(*auth);
    const QString error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    HFOAuth2SignIn::pageForResult(error.isEmpty() ? HFOAuth2SignIn::RedirectPage::Received
                                                  : HFOAuth2SignIn::RedirectPage::Refused,
                                  error);
    if (auth->code().isEmpty()) {
      const auto denied = std::make_shared<const Error>(
          kHFOAuth2ErrorDomain, kHFOAuth2ErrorAuthorizationFailed,
          QVariantMap{{kHFOAuth2ErrorMessageKey, auth->errorString()},
                      {kLocalizedDescriptionKey, QStringLiteral("The sign-in was refused")}});
      signInFailureText(denied);
    }
  }
  return 0;
}

/*
 * Turns a failed sign-in's error into one sentence for people. providerWords collects the
 * provider's own words from the error's user information (the redirect's "error" entry and the
 * token answer's JSON) and reports, through pointers, the error code and whether the client itself
 * was refused. signInRefusedClient returns only that flag, while signInFailureText builds the
 * sentence around the words.
 */
#include "gdata/oauth2/HFOAuth2FailureText.h"

#include "gdata/httpfetcher/HFFetcherConstants.h"
#include "gdata/oauth2/HFOAuth2Constants.h"

#include <QVariantMap>

namespace tessaly {

namespace {

bool isClientRefusal(const QString& code) {
  static const char* const kCodes[] = {"invalid_client", "unauthorized_client", "deleted_client", "disabled_client"};
  for (const char* c : kCodes)
    if (code.compare(QLatin1String(c), Qt::CaseInsensitive) == 0) return true;
  return false;
}

// The provider's words: the redirect's "error" (with its description), or
// the token answer's JSON ("error" as text or as the social service's object).
QString providerWords(const ErrorPtr& error, QString* code, bool* refused) {
  const QVariantMap info = error->userInfo();
  QStringList words;
  const QString redirectError = info.value(kHFOAuth2ErrorMessageKey).toString();
  if (!redirectError.isEmpty()) {
    *code = redirectError;
    words << redirectError;
  }
  const QVariantMap json = info.value(kHFOAuth2ErrorJSONKey).toMap();
  const QVariant jsonError = json.value(QStringLiteral("error"));
  // In the object form of "error", "message" joins the words and a "code" of 101 marks a refused
  // client, but no code text is set.
  if (jsonError.typeId() == QMetaType::QVariantMap) {
    const QVariantMap object = jsonError.toMap();
    const QString message = object.value(QStringLiteral("message")).toString();
    if (!message.isEmpty()) words << message;
    if (object.value(QStringLiteral("code")).toInt() == 101) *refused = true;
  } else if (!jsonError.toString().isEmpty()) {
    *code = jsonError.toString();
    words << jsonError.toString();
  }
  const QString description = json.value(QStringLiteral("error_description")).toString();
  if (!description.isEmpty()) words << description;
  if (isClientRefusal(*code)) *refused = true;
  // The same text given twice, such as equal redirect and JSON errors, is kept once.
  words.removeDuplicates();
  QString text = words.join(QStringLiteral(": ")).simplified();
  // Past 300 characters the first 300 are kept and "..." appended, giving 303 in all.
  if (text.size() > 300) text = text.left(300) + QStringLiteral("...");
  return text;
}

}  // namespace

bool signInRefusedClient(const ErrorPtr& error) {
  if (!error) return false;
  QString code;
  bool refused = false;
  providerWords(error, &code, &refused);
  return refused;
}

QString signInFailureText(const ErrorPtr& error) {
  if (!error) return QStringLiteral("The sign-in ended without an answer.");
  QString code;
  bool refused = false;
  const QString words = providerWords(error, &code, &refused);
  // The provider's words fill the placeholder, and the bare code only when there are no words.
  if (refused)
    return QStringLiteral(
               "The service refused this application's client identifier (%1): it is not registered with the service "
               "or has been retired. Sign-in works again once the uploader uses a client registered to you (see the "
               "README).")
        .arg(words.isEmpty() ? code : words);
  // A status-domain error is named by its HTTP status, such as "HTTP status 400". Any other error
  // uses its localized description, or its domain and code when that is empty.
  QString text = error->domain() == kHFHTTPFetcherStatusDomain ? QStringLiteral("HTTP status %1").arg(error->code())
                                                              : error->localizedDescription();
  if (text.isEmpty()) text = QStringLiteral("%1 %2").arg(error->domain()).arg(error->code());
  // Words already in the text are not repeated, so the result reads like "HTTP status 400
  // (invalid_grant: Bad Request)".
  if (!words.isEmpty() && !text.contains(words)) text += QStringLiteral(" (%1)").arg(words);
  return text;
}

}  // namespace tessaly

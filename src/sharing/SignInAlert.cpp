#include "sharing/SignInAlert.h"

#include "gdata/httpfetcher/HFURLRequest.h"
#include "gdata/oauth2/HFOAuth2Constants.h"
#include "gdata/oauth2/HFOAuth2FailureText.h"
#include "platform/http/HttpTransfer.h"
#include "platform/http/ProxyChoice.h"
#include "sharing/SharingConstants.h"
#include "sharing/UploadText.h"

namespace tessaly {

namespace {

// The transfer's own failure, which both roads keep under their errors.
std::optional<TransferTrouble> troubleOfTransfer(const Error& e) {
  using F = HttpTransferResult::Failure;
  switch (static_cast<F>(e.code())) {
    case F::HostNotFound:
    case F::CouldNotConnect:
    case F::ConnectionLost:
    case F::Stalled:
    case F::Tls: return TransferTrouble::Unreachable;
    case F::UntrustedCertificate: return TransferTrouble::UntrustedServer;
    case F::HeadTooLong: return TransferTrouble::HeadTooLong;
    default: return std::nullopt;
  }
}

// The roads' own codes, for failures they raise without a transfer's (a
// time-out of the request's own, a connection given up before it began).
std::optional<TransferTrouble> troubleOfRoad(const Error& e) {
  if (e.domain() == kHFURLErrorDomain) {
    switch (e.code()) {
      case kHFURLErrorCannotFindHost:
      case kHFURLErrorCannotConnectToHost:
      case kHFURLErrorNetworkConnectionLost:
      case kHFURLErrorTimedOut:
      case kHFURLErrorSecureConnectionFailed: return TransferTrouble::Unreachable;
      case kHFURLErrorServerCertificateUntrusted: return TransferTrouble::UntrustedServer;
      default: return std::nullopt;
    }
  }
  if (e.domain() == NetworkRequestErrorDomain) {
    switch (e.code()) {
      case HRConnectionFailureErrorType:
      case HRRequestTimedOutErrorType:
      case HRHostNotFoundErrorType:
      case HRCouldNotConnectErrorType:
      case HRSecureConnectionErrorType: return TransferTrouble::Unreachable;
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

bool signInWasCancelled(const ErrorPtr& error) {
  return error && error->domain() == kHFOAuth2ErrorDomain && error->code() == kHFOAuth2ErrorWindowClosed;
}

TransferTrouble transferTrouble(const ErrorPtr& error) {
  // What the transfer underneath says comes first: the roads' own codes put
  // a certificate refused alongside other failed handshakes, and a header
  // too long alongside answers that are not HTTP.
  for (ErrorPtr e = error; e; e = e->underlyingError())
    if (e->domain() == kHttpTransferErrorDomain)
      if (const auto trouble = troubleOfTransfer(*e)) return *trouble;
  for (ErrorPtr e = error; e; e = e->underlyingError())
    if (const auto trouble = troubleOfRoad(*e)) return *trouble;
  return TransferTrouble::Other;
}

QString transferFailureWords(const ErrorPtr& error, const QString& service) {
  QString words;
  switch (transferTrouble(error)) {
    case TransferTrouble::Unreachable: words = localizedFormat(upload::kTextServiceUnreachable, {service}); break;
    case TransferTrouble::UntrustedServer: words = localizedFormat(upload::kTextServiceUntrusted, {service}); break;
    case TransferTrouble::HeadTooLong: words = localizedFormat(upload::kTextServiceHeadTooLong, {service}); break;
    case TransferTrouble::Other: return {};
  }
  // A request that went without the proxy script the settings name failed
  // perhaps only because of that: the script's failure comes first.
  if (error) {
    const QString scriptFailure = error->userInfo().value(kProxyScriptFailureKey).toString();
    if (!scriptFailure.isEmpty())
      words = localizedFormat(upload::kTextServiceWithoutProxyScript, {scriptFailure, words});
  }
  return words;
}

UploadAlert signInFailureAlert(const QString& detail, const QString& words, const QString& service) {
  UploadAlert alert;
  alert.title = localizedFormat(upload::kTextSigninFailedTitle, {service});
  alert.message = words.isEmpty() ? localizedFormat(upload::kTextSigninNotCompleted, {service}) : words;
  alert.detail = detail;
  return alert;
}

UploadAlert signOutFailureAlert(const QString& service, const QString& error) {
  UploadAlert alert;
  alert.title = localizedFormat(upload::kTextSignoutFailedTitle, {service});
  alert.message = localizedFormat(upload::kTextSignoutFailed, {service, error.trimmed()});
  return alert;
}

std::optional<UploadAlert> signInFailureAlert(const ErrorPtr& error, const QString& service) {
  if (signInWasCancelled(error)) return std::nullopt;
  UploadAlert alert =
      signInFailureAlert(error ? signInFailureText(error) : QString(), transferFailureWords(error, service), service);
  // A client the provider refuses is no passing failure: trying again does
  // not help, the detail says what does.
  if (signInRefusedClient(error)) alert.message = localizedFormat(upload::kTextSigninClientRefused, {service});
  return alert;
}

}  // namespace tessaly

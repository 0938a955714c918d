#include "sharing/SignInAlert.h"

#include "gdata/httpfetcher/HFURLRequest.h"
#include "gdata/oauth2/HFOAuth2Constants.h"
#include "gdata/oauth2/HFOAuth2FailureText.h"
#include "sharing/SharingConstants.h"
#include "sharing/UploadText.h"

namespace tessaly {

bool signInWasCancelled(const ErrorPtr& error) {
  return error && error->domain() == kHFOAuth2ErrorDomain && error->code() == kHFOAuth2ErrorWindowClosed;
}

bool isUnreachableError(const ErrorPtr& error) {
  for (ErrorPtr e = error; e; e = e->underlyingError()) {
    if (e->domain() == kHFURLErrorDomain) {
      switch (e->code()) {
        case kHFURLErrorCannotFindHost:
        case kHFURLErrorCannotConnectToHost:
        case kHFURLErrorNetworkConnectionLost:
        case kHFURLErrorTimedOut:
        case kHFURLErrorSecureConnectionFailed:
          return true;
        default:
          break;
      }
    }
    if (e->domain() == NetworkRequestErrorDomain) {
      switch (e->code()) {
        case HRConnectionFailureErrorType:
        case HRRequestTimedOutErrorType:
        case HRHostNotFoundErrorType:
        case HRCouldNotConnectErrorType:
        case HRSecureConnectionErrorType:
          return true;
        default:
          break;
      }
    }
  }
  return false;
}

UploadAlert signInFailureAlert(const QString& detail, bool unreachable, const QString& service) {
  UploadAlert alert;
  alert.title = localizedFormat(upload::kTextSigninFailedTitle, {service});
  alert.message = localizedFormat(unreachable ? upload::kTextSigninUnreachable : upload::kTextSigninNotCompleted, {service});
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
  UploadAlert alert = signInFailureAlert(error ? signInFailureText(error) : QString(), isUnreachableError(error), service);
  // A client the provider refuses is no passing failure: trying again does
  // not help, the detail says what does.
  if (signInRefusedClient(error)) alert.message = localizedFormat(upload::kTextSigninClientRefused, {service});
  return alert;
}

}  // namespace tessaly

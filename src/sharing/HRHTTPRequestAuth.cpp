// Authentication: answering 401 and 407 challenges.

#include "sharing/HRHTTPRequest.h"

#include "platform/http/HttpAuthentication.h"
#include "platform/http/NetworkThread.h"
#include "sharing/HRHTTPRequestPrivate.h"
#include "sharing/SharingConstants.h"

namespace tessaly {

namespace hrdetail {
void clearSessionCredentialStores() {}
}  // namespace hrdetail

void HRHTTPRequest::applyAuthorizationHeader() {
  if (!shouldPresentCredentialsBeforeChallenge_ || requestHeaders_.contains(QStringLiteral("Authorization"))) return;
  if (!username_.isEmpty() && !password_.isEmpty() && authenticationScheme_ == QLatin1String("Basic") &&
      url_.scheme().toLower() == QLatin1String("https"))
    addRequestHeader(QStringLiteral("Authorization"), HttpAuthentication::basicHeaderValue(username_, password_));
}

void HRHTTPRequest::saveBasicCredentialsInSession() {}

void HRHTTPRequest::attemptToApplyCredentialsAndResume() {
  std::unique_lock lock(cancelledLock_);
  if (error_ || cancelled_) return;
  cancelLoad();
  failWithError(makeError(HRAuthenticationErrorType, hrtext::kAuthenticationNeeded));
}

void HRHTTPRequest::attemptToApplyProxyCredentialsAndResume() { attemptToApplyCredentialsAndResume(); }

void HRHTTPRequest::failAuthentication() {
  std::unique_lock lock(cancelledLock_);
  failWithError(makeError(HRAuthenticationErrorType, hrtext::kAuthenticationNeeded));
}

void HRHTTPRequest::retryUsingSuppliedCredentials() {
  NetworkThread::shared().run([self = self()] { self->attemptToApplyCredentialsAndResume(); });
}

void HRHTTPRequest::cancelAuthentication() {
  NetworkThread::shared().run([self = self()] { self->failAuthentication(); });
}

}  // namespace tessaly

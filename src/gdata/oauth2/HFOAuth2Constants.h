#pragma once
// Names and codes of the OAuth 2.0 classes.

#include <QString>

namespace tessaly {

inline const QString kHFOAuth2ServiceProviderGoogle = QStringLiteral("Google");

inline const QString kHFOAuth2ErrorDomain = QStringLiteral("org.tessaly.HFOAuth2");
enum {
  kHFOAuth2ErrorWindowClosed = -1000,
  kHFOAuth2ErrorAuthorizationFailed = -1001,
  kHFOAuth2ErrorUnauthorizableRequest = -1004,
  // The sign-in page could not be shown: no browser could be opened, or the
  // loopback redirect could not listen.
  kHFOAuth2ErrorBrowserUnavailable = -1010,
};

// User-information keys of the errors.
inline const QString kHFOAuth2ErrorRequestKey = QStringLiteral("request");
inline const QString kHFOAuth2ErrorJSONKey = QStringLiteral("json");
inline const QString kHFOAuth2ErrorMessageKey = QStringLiteral("error");

// Notifications (sender: the authentication or the sign-in).
inline const QString kHFOAuth2FetchStarted = QStringLiteral("kHFOAuth2FetchStarted");
inline const QString kHFOAuth2FetchStopped = QStringLiteral("kHFOAuth2FetchStopped");
inline const QString kHFOAuth2RefreshTokenChanged = QStringLiteral("kHFOAuth2RefreshTokenChanged");
inline const QString kHFOAuth2UserSignedIn = QStringLiteral("kHFOAuth2UserSignedIn");
inline const QString kHFOAuth2FetcherKey = QStringLiteral("fetcher");
inline const QString kHFOAuth2FetchTypeKey = QStringLiteral("FetchType");
inline const QString kHFOAuth2FetchTypeToken = QStringLiteral("token");
inline const QString kHFOAuth2FetchTypeRefresh = QStringLiteral("refresh");
inline const QString kHFOAuth2FetchTypeUserInfo = QStringLiteral("userInfo");

// The keychain item of the tokens.
inline const QString kHFOAuth2KeychainAccountName = QStringLiteral("OAuth");
inline const QString kHFOAuth2KeychainSchema = QStringLiteral("org.tessaly.GenericPassword");
inline const QString kHFOAuth2PrefsKeyPrefix = QStringLiteral("OAuth2: ");

}  // namespace tessaly

namespace tessaly {

// Texts people see (passed through localized()).
inline const QString kHFOAuth2TextWindowTitle = QStringLiteral("Sign In");
inline const QString kHFOAuth2TextWaiting =
    QStringLiteral("Sign in in the browser window that has opened. This window closes by itself when you are done.");
inline const QString kHFOAuth2TextNoBrowser = QStringLiteral(
    "No web browser could be opened. Open this address in a browser on this computer to sign in; this window closes "
    "by itself when you are done:");
// The browser's answer has not come back in time, or another program holds
// the connections it comes back on. The address follows in its field.
inline const QString kHFOAuth2TextAnswerLate = QStringLiteral(
    "The answer from the browser has not arrived. If you have finished signing in and this window is still open, "
    "click Cancel and share again to try once more. If the sign-in page did not open, open this address in a browser "
    "on this computer:");
inline const QString kHFOAuth2TextAnswerCrowded = QStringLiteral(
    "Another program on this computer is keeping busy the connection the browser answers on, so the answer may not "
    "arrive. If you have finished signing in and this window is still open, click Cancel and share again to try once "
    "more. If the sign-in page did not open, open this address in a browser on this computer:");
inline const QString kHFOAuth2TextOpenAgain = QStringLiteral("Open the Sign-In Page Again");
inline const QString kHFOAuth2TextKeepSignedIn = QStringLiteral("Stay signed in on this computer");
inline const QString kHFOAuth2TextCancel = QStringLiteral("Cancel");
inline const QString kHFOAuth2TextClockIncorrect = QStringLiteral("System Clock Incorrect");
// The browser's page after the redirect. It is sent before the code is
// exchanged, so it never says the sign-in worked: the application says that.
inline const QString kHFOAuth2TextPageReceived =
    QStringLiteral("Return to the application to finish signing in. You can close this page.");
inline const QString kHFOAuth2TextPageRefused =
    QStringLiteral("The sign-in was refused. You can close this page and return to the application.");
inline const QString kHFOAuth2TextPageRefusedReason = QStringLiteral("The service answered: %1");
inline const QString kHFOAuth2TextPageUnexpected = QStringLiteral("This sign-in answer was not expected. Please start again.");

}  // namespace tessaly

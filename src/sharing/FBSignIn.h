#pragma once
// The social service's sign-in and its Graph requests, as the Facebook
// uploader uses them: ask for an access token (a cached one when allowed),
// send a Graph request with it, forget the token.
//
// The sign-in is an OAuth 2.0 authorization-code flow in the user's own
// browser with a loopback redirect, a random "state" and PKCE, shown by the
// same small window as the video service's sign-in (HFOAuth2WindowController).
// The application identifier and the endpoints are settings (user defaults,
// FacebookSettings); no client secret is built in. The token lives in memory
// for the process and, when the user keeps the "stay signed in" box on, in
// the Secret Service; it is never logged and never written to a plain file.
// It is only ever sent over https (or to a loopback host, for tests).
//
// Answers reach the delegate later, on the main thread, never from inside
// the call that asked:
// - tokenResult: {"valid": bool}, and when the sign-in failed (not when the
//   person cancelled it) "message": what happened and what to do in plain
//   words, "error": the library's or the provider's own text;
// - requestResult: {"request": the path sent, "result": the answer body as
//   text, "status": the HTTP status}, or {"request", "error": text,
//   "words": what failed in plain words when it failed on the way (a server
//   out of reach or whose identity could not be checked, an answer whose
//   header was too long; transferFailureWords), else empty} when no answer
//   came.
//
// Main thread only.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

namespace tessaly {

class FBSignIn;
class HFOAuth2Authentication;
class HFOAuth2WindowController;
class HRHTTPRequest;

class FBSignInDelegate {
 public:
  virtual ~FBSignInDelegate() = default;
  virtual void tokenResult(const QVariantMap& result) = 0;
  virtual void requestResult(const QVariantMap& result) = 0;
  // Called before the sign-in window shows.
  virtual void willShowUINotification(FBSignIn* signIn) { (void)signIn; }
};

// Where the social service lives; read from the user defaults each time,
// with the service's public addresses and application identifier as defaults.
struct FacebookSettings {
  QString applicationID;
  QUrl authorizationURL;
  QUrl tokenURL;
  QUrl graphURL;       // Graph requests ("me", ...) are relative to it
  QUrl graphVideoURL;  // the video upload's host
  static FacebookSettings current();
  // True when a token may be sent to `url`: https, or a loopback host.
  static bool isSafeForToken(const QUrl& url);
};

class FBSignIn : public QObject {
 public:
  // Opens a page in the user's browser; false when that failed.
  using BrowserOpener = std::function<bool(const QUrl& url)>;

  // `delegate` is not owned and must outlive this object (its owner holds both).
  FBSignIn(const QString& applicationID, FBSignInDelegate* delegate, QObject* parent = nullptr);
  ~FBSignIn() override;

  // With `cached`, a token already held (in memory, else in the Secret
  // Service, asked off the main thread) answers; otherwise, or without one,
  // the sign-in window opens. One sign-in at a time: asking again while one
  // runs (or its stored token is looked up) does nothing.
  void getAccessTokenForPermissions(const QStringList& permissions, bool cached);
  // A Graph request for `path` (relative to the Graph URL) with `params` in
  // the query (GET) or as a form (POST), signed with the token.
  void sendRequest(const QString& path, const QVariantMap& params, bool usePostRequest);
  // The current token ("" when none).
  QString accessToken() const;
  // Forgets the token everywhere: memory at once, the Secret Service on the
  // keychain's queue (a token the service refused).
  static void invalidateCachedToken();
  // The person's sign-out: the token in memory is forgotten at once, the
  // stored one removed on the keychain's queue. When that fails (its
  // keyring is locked) the person is still signed in: the token held before
  // comes back (unless a sign-in gave another meanwhile), and `done` (on the
  // main thread) says why.
  static void signOut(std::function<void(bool removed, const QString& error)> done);

  bool isSigningIn() const { return static_cast<bool>(controller_) || lookingUp_; }
  const QString& applicationID() const { return applicationID_; }
  // The window the sign-in window is modal to (null: application-modal).
  void setParentWindow(QWidget* window);
  // The default opens QDesktopServices::openUrl; tests replace it.
  void setBrowserOpener(BrowserOpener opener) { browserOpener_ = std::move(opener); }
  // The sign-in window of a running sign-in (tests).
  const std::shared_ptr<HFOAuth2WindowController>& windowController() const { return controller_; }

 private:
  std::shared_ptr<HFOAuth2Authentication> newAuthentication(const FacebookSettings& settings) const;
  // The token held in memory, when it has not expired.
  std::shared_ptr<HFOAuth2Authentication> memoryAuthentication() const;
  void startSignIn(const QStringList& permissions, const FacebookSettings& settings);
  void answerToken(bool valid, const QString& message = {}, const QString& error = {});
  void answerRequest(QVariantMap result);

  QString applicationID_;
  FBSignInDelegate* delegate_;
  QPointer<QWidget> parentWindow_;
  BrowserOpener browserOpener_;
  std::shared_ptr<HFOAuth2WindowController> controller_;
  bool lookingUp_ = false;  // the Secret Service is being asked for a stored token
};

}  // namespace tessaly

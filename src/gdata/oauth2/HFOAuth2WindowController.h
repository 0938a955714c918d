#pragma once
// The sign-in window and the stored tokens.
//
// The window is modal to the main window (a sheet on the original platform).
// It does not show the provider's page itself: the page opens in the user's
// browser (see HFOAuth2SignIn), and the window says so, offers to open the
// page again, holds the "stay signed in" box and a Cancel button. It closes
// by itself when the browser has come back; closing it earlier ends the
// sign-in with kHFOAuth2ErrorWindowClosed. At the end the tokens are saved to
// the keychain item (box on) or the item is removed (box off), and the
// caller's callback runs once. When no browser can be started the window
// shows the page's address in a read-only field to open by hand: the
// loopback redirect answers a browser the person starts themselves.
// When the browser's answer has not come within kAnswerWait, or as soon as
// another program crowds the loopback redirect so that the answer may not get
// through, the window says so and what the person can do (open the address,
// shown then, by hand; or cancel and share again); the sign-in goes on, and
// an answer that comes after still ends it.
//
// The keychain item is a generic password in the Secret Service: service the
// item name, account "OAuth", the secret the authentication's persistence
// string. While it exists the user default "OAuth2: <name>" is YES; the
// default gates reading it. The plain keychain calls wait for the Secret
// Service over D-Bus and may be called from any thread; the window itself
// uses the ...Async forms, which never wait on the main thread.
//
// Main thread only, except the plain keychain calls.

#include "gdata/oauth2/HFOAuth2SignIn.h"
#include "platform/secret/SecretStore.h"

#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;

namespace tessaly {

class SerialQueue;

class HFOAuth2WindowController : public std::enable_shared_from_this<HFOAuth2WindowController> {
 public:
  using Ptr = std::shared_ptr<HFOAuth2WindowController>;
  using FinishedSelector = std::function<void(HFOAuth2WindowController& controller,
                                              const HFOAuth2Authentication::Ptr& auth, const ErrorPtr& error)>;
  using CompletionBlock = std::function<void(const HFOAuth2Authentication::Ptr& auth, const ErrorPtr& error)>;
  // Opens a page in the user's browser; false when that failed.
  using BrowserOpener = std::function<bool(const QUrl& url)>;

  // How long the window waits for the browser's answer before it says that
  // the answer has not arrived: time enough to type a password and a
  // second factor's code.
  static constexpr std::chrono::milliseconds kAnswerWait = std::chrono::minutes(2);

  static Ptr controllerWithScope(const QString& scope, const QString& clientID, const QString& clientSecret,
                                 const QString& keychainItemName);
  static Ptr controllerWithAuthentication(const HFOAuth2Authentication::Ptr& auth, const QUrl& authorizationURL,
                                          const QString& keychainItemName);
  ~HFOAuth2WindowController();

  void signInSheetModalForWindow(QWidget* parentWindow, FinishedSelector finished);
  void signInSheetModalForWindow(QWidget* parentWindow, CompletionBlock completion);
  // The Cancel button.
  void closeWindow();
  // Ends without any callback.
  void cancelSigningIn();

  const HFOAuth2Authentication::Ptr& authentication() const { return auth_; }
  const HFOAuth2SignIn::Ptr& signIn() const { return signIn_; }
  const QString& keychainItemName() const { return keychainItemName_; }
  bool isWindowShown() const { return isWindowShown_; }
  QDialog* window() const;
  QCheckBox* keychainCheckbox() const;
  // The read-only field with the page's address; shown only when no browser took it.
  QLineEdit* addressField() const;
  // The window's explanation.
  QLabel* messageLabel() const;
  const QUrl& initialRequest() const { return initialRequest_; }
  // The default hands the page to the desktop (platform/desktop's
  // openWithDesktop) and shows the address when nothing takes it.
  void setBrowserOpener(BrowserOpener opener) { browserOpener_ = std::move(opener); }
  // Tests shorten it; it applies to sign-ins started after the call.
  void setAnswerWait(std::chrono::milliseconds wait) { answerWait_ = wait; }

  // ---- the keychain item
  static QString prefsKeyForName(const QString& name);
  static bool saveAuthToKeychainForName(const QString& name, const HFOAuth2Authentication::Ptr& auth);
  // True when no item is kept any more (also when there was none: the user
  // default then stays as it is); false, with *error, when the item could
  // not be removed (its keyring is locked, or the service did not answer):
  // the default that says an item is kept stays too.
  static bool removeAuthFromKeychainForName(const QString& name, QString* error = nullptr);
  static bool authorizeFromKeychainForName(const QString& name, const HFOAuth2Authentication::Ptr& auth);
  static HFOAuth2Authentication::Ptr authForGoogleFromKeychainForName(const QString& name, const QString& clientID,
                                                                      const QString& clientSecret);

  // The same off the main thread. Each call runs on the keychain's own
  // serial queue, in the order asked (a save is never overtaken by a later
  // lookup), and `done` runs on the main thread afterwards. A locked keyring
  // or a slow Secret Service never holds the window.
  static void saveAuthToKeychainForNameAsync(const QString& name, const HFOAuth2Authentication::Ptr& auth,
                                             std::function<void(bool saved)> done = {});
  // `error` says why an item could not be removed (empty when it was).
  static void removeAuthFromKeychainForNameAsync(const QString& name,
                                                 std::function<void(bool removed, const QString& error)> done = {});
  // `auth` must not be used elsewhere until `done` runs.
  static void authorizeFromKeychainForNameAsync(const QString& name, const HFOAuth2Authentication::Ptr& auth,
                                                std::function<void(bool found)> done);
  static void authForGoogleFromKeychainForNameAsync(const QString& name, const QString& clientID,
                                                    const QString& clientSecret,
                                                    std::function<void(const HFOAuth2Authentication::Ptr& auth)> done);
  // Runs `work` on the keychain queue and `done` on the main thread after it.
  static void onKeychainQueue(std::function<void()> work, std::function<void()> done = {});
  // The quit's wait for the keychain queue (a save still queued goes in):
  // at most `bound`; past it the Secret Service call under way is cancelled
  // and what is left queued fails at once (each task's `done` says so), for
  // at most the bound of one call more. Later calls run as before. False
  // when the bound passed.
  static bool finishKeychainQueueAtQuit(std::chrono::milliseconds bound = SecretStore::kDefaultCallTimeout);

 private:
  HFOAuth2WindowController(HFOAuth2Authentication::Ptr auth, QUrl authorizationURL, QString keychainItemName);
  static bool saveSecretForName(const QString& name, const QString& persistence);
  static SerialQueue& keychainQueue();
  void signInCommonForWindow(QWidget* parentWindow);
  void displayRequest(const QUrl& request);
  void openInBrowser();
  // No browser took the page: the address goes into the window to copy.
  void showAddressToOpenByHand();
  // The answer has not come in time, or may not get through a crowded
  // listener (`crowded`): the window says so, with the address.
  void answerNotArrived(bool crowded);
  void showAddressWithWords(const QString& words);
  void destroyWindow();
  void windowWillClose();
  void signInFinished(const HFOAuth2Authentication::Ptr& auth, const ErrorPtr& error);
  void buildWindow(QWidget* parentWindow);
  // Makes the window high enough for its wrapped message at its width.
  void fitWindowToText();
  // Centred over the window it belongs to, whole on that window's screen with
  // its title bar, wherever the window system last believed it stood.
  void placeOverParentWindow();

  HFOAuth2Authentication::Ptr auth_;
  QUrl authorizationURL_;
  QString keychainItemName_;
  HFOAuth2SignIn::Ptr signIn_;
  QUrl initialRequest_;
  FinishedSelector finishedSelector_;
  CompletionBlock completionBlock_;
  BrowserOpener browserOpener_;
  QPointer<QDialog> window_;
  QPointer<QLabel> messageLabel_;
  QPointer<QCheckBox> keychainCheckbox_;
  QPointer<QPushButton> openAgainButton_;
  QPointer<QLineEdit> addressField_;
  bool isWindowShown_ = false;
  bool hasDoneFinalRedirect_ = false;
  bool hasCalledFinished_ = false;
  bool keepSignedIn_ = true;
  bool toldCrowded_ = false;
  std::chrono::milliseconds answerWait_ = kAnswerWait;
  QPointer<QTimer> answerTimer_;
  std::shared_ptr<HFOAuth2WindowController> selfHold_;
};

}  // namespace tessaly

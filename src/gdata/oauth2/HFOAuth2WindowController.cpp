#include "gdata/oauth2/HFOAuth2WindowController.h"

#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/FileManagerReveal.h"
#include "platform/desktop/WindowFrame.h"
#include "platform/secret/SecretStore.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <future>

namespace tessaly {

Q_LOGGING_CATEGORY(lcSignIn, "tessaly.signin", QtWarningMsg)

namespace {

SecretStore::Attributes keychainAttributes(const QString& name) {
  return {{QStringLiteral("service"), name}, {QStringLiteral("account"), kHFOAuth2KeychainAccountName}};
}

// The window's width; its height follows its texts.
constexpr int kWindowWidth = 460;

// Before 2011 the clock is surely wrong, and the provider's certificates and
// tokens would all look invalid.
bool clockIsPlausible() { return QDateTime::currentSecsSinceEpoch() > 1293840000; }

}  // namespace

HFOAuth2WindowController::HFOAuth2WindowController(HFOAuth2Authentication::Ptr auth, QUrl authorizationURL,
                                                   QString keychainItemName)
    : auth_(std::move(auth)), authorizationURL_(std::move(authorizationURL)), keychainItemName_(std::move(keychainItemName)) {}

HFOAuth2WindowController::~HFOAuth2WindowController() {
  if (window_) window_->deleteLater();
}

HFOAuth2WindowController::Ptr HFOAuth2WindowController::controllerWithScope(const QString& scope, const QString& clientID,
                                                                           const QString& clientSecret,
                                                                           const QString& keychainItemName) {
  auto auth = HFOAuth2SignIn::standardGoogleAuthenticationForScope(scope, clientID, clientSecret);
  return controllerWithAuthentication(auth, HFOAuth2SignIn::googleAuthorizationURL(), keychainItemName);
}

HFOAuth2WindowController::Ptr HFOAuth2WindowController::controllerWithAuthentication(
    const HFOAuth2Authentication::Ptr& auth, const QUrl& authorizationURL, const QString& keychainItemName) {
  return Ptr(new HFOAuth2WindowController(auth, authorizationURL, keychainItemName));
}

QDialog* HFOAuth2WindowController::window() const { return window_; }
QCheckBox* HFOAuth2WindowController::keychainCheckbox() const { return keychainCheckbox_; }
QLineEdit* HFOAuth2WindowController::addressField() const { return addressField_; }
QLabel* HFOAuth2WindowController::messageLabel() const { return messageLabel_; }

void HFOAuth2WindowController::signInSheetModalForWindow(QWidget* parentWindow, FinishedSelector finished) {
  finishedSelector_ = std::move(finished);
  signInCommonForWindow(parentWindow);
}

void HFOAuth2WindowController::signInSheetModalForWindow(QWidget* parentWindow, CompletionBlock completion) {
  completionBlock_ = std::move(completion);
  signInCommonForWindow(parentWindow);
}

void HFOAuth2WindowController::buildWindow(QWidget* parentWindow) {
  auto* dialog = new QDialog(parentWindow);
  dialog->setWindowTitle(localized(kHFOAuth2TextWindowTitle));
  dialog->setWindowModality(parentWindow ? Qt::WindowModal : Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(dialog);
  messageLabel_ = new QLabel(localized(kHFOAuth2TextWaiting), dialog);
  messageLabel_->setWordWrap(true);
  layout->addWidget(messageLabel_);
  addressField_ = new QLineEdit(dialog);
  addressField_->setObjectName(QStringLiteral("signInAddress"));
  addressField_->setReadOnly(true);
  addressField_->hide();
  layout->addWidget(addressField_);
  keychainCheckbox_ = new QCheckBox(localized(kHFOAuth2TextKeepSignedIn), dialog);
  keychainCheckbox_->setChecked(true);  // later uploads rely on the saved item
  keychainCheckbox_->setVisible(!keychainItemName_.isEmpty());
  layout->addWidget(keychainCheckbox_);
  auto* buttons = new QHBoxLayout;
  openAgainButton_ = new QPushButton(localized(kHFOAuth2TextOpenAgain), dialog);
  auto* cancel = new QPushButton(localized(kHFOAuth2TextCancel), dialog);
  buttons->addWidget(openAgainButton_);
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  dialog->setMinimumWidth(kWindowWidth);

  std::weak_ptr<HFOAuth2WindowController> weak = shared_from_this();
  QObject::connect(openAgainButton_, &QPushButton::clicked, dialog, [weak] {
    if (auto self = weak.lock()) self->openInBrowser();
  });
  QObject::connect(cancel, &QPushButton::clicked, dialog, [weak] {
    if (auto self = weak.lock()) self->closeWindow();
  });
  // Escape or the title bar's close button.
  QObject::connect(dialog, &QDialog::rejected, dialog, [weak] {
    if (auto self = weak.lock()) self->windowWillClose();
  });
  // The wait for the browser's answer: counted from the page's opening,
  // ended with the window.
  answerTimer_ = new QTimer(dialog);
  answerTimer_->setSingleShot(true);
  answerTimer_->setInterval(answerWait_);
  QObject::connect(answerTimer_, &QTimer::timeout, dialog, [weak] {
    if (auto self = weak.lock()) self->answerNotArrived(false);
  });
  window_ = dialog;
  fitWindowToText();
}

void HFOAuth2WindowController::fitWindowToText() {
  if (!window_) return;
  // A wrapped text is as high as its width asks; a window does not follow
  // that by itself, and cuts the text at the top and the bottom when it is
  // too low for it (a longer message comes when no browser opens).
  QLayout* layout = window_->layout();
  layout->activate();
  const int width = std::max(window_->isVisible() ? window_->width() : 0, kWindowWidth);
  const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
  window_->setMinimumSize(kWindowWidth, height);
  window_->resize(width, std::max(height, window_->isVisible() ? window_->height() : 0));
  // A window resized right after it showed can be sent to the place the
  // window system had for it before its frame came (the screen's corner,
  // the title bar off screen): it goes over its parent again.
  if (window_->isVisible()) placeOverParentWindow();
}

void HFOAuth2WindowController::placeOverParentWindow() {
  const QWidget* parent = window_ ? window_->parentWidget() : nullptr;
  if (!parent || !parent->window()->isVisible()) return;  // Qt centres a window of its own on the screen
  const QWidget* main = parent->window();
  const QScreen* screen = main->screen();
  const QRect available = screen ? screen->availableGeometry() : main->frameGeometry();
  const QSize frame = expectedFrameSize(window_, main);
  const QRect over = main->frameGeometry();
  const QPoint centred(over.left() + (over.width() - frame.width()) / 2,
                       over.top() + (over.height() - frame.height()) / 2);
  window_->move(wholeInside(centred, frame, available));
}

void HFOAuth2WindowController::signInCommonForWindow(QWidget* parentWindow) {
  selfHold_ = shared_from_this();
  hasDoneFinalRedirect_ = false;
  hasCalledFinished_ = false;
  buildWindow(parentWindow);
  std::weak_ptr<HFOAuth2WindowController> weak = shared_from_this();
  signIn_ = HFOAuth2SignIn::create(
      auth_, authorizationURL_,
      [weak](HFOAuth2SignIn&, const QUrl& request) {
        if (auto self = weak.lock()) self->displayRequest(request);
      },
      [weak](HFOAuth2SignIn&, const HFOAuth2Authentication::Ptr& auth, const ErrorPtr& error) {
        if (auto self = weak.lock()) self->signInFinished(auth, error);
      });
  signIn_->setListenerCrowdedSelector([weak](HFOAuth2SignIn&) {
    if (auto self = weak.lock()) self->answerNotArrived(true);
  });
  signIn_->startSigningIn();
}

void HFOAuth2WindowController::displayRequest(const QUrl& request) {
  if (request.isEmpty()) {
    // The sign-in is past the browser: nothing the window does counts any more.
    hasDoneFinalRedirect_ = true;
    destroyWindow();
    return;
  }
  initialRequest_ = request;
  if (window_ && !isWindowShown_) {
    placeOverParentWindow();
    window_->open();
    isWindowShown_ = true;
  }
  if (!clockIsPlausible()) {
    messageLabel_->setText(QStringLiteral("%1\n%2").arg(localized(kHFOAuth2TextClockIncorrect),
                                                        QLocale().toString(QDateTime::currentDateTime())));
    keychainCheckbox_->hide();
    openAgainButton_->hide();
    fitWindowToText();
    return;
  }
  if (answerTimer_ && !answerTimer_->isActive()) answerTimer_->start();
  openInBrowser();
}

void HFOAuth2WindowController::openInBrowser() {
  if (initialRequest_.isEmpty() || !signIn_) return;
  // The address carries the sign-in's state: it goes to stderr only when asked for.
  qCDebug(lcSignIn) << "sign-in page:" << initialRequest_.toString();
  if (browserOpener_) {
    if (!browserOpener_(initialRequest_)) showAddressToOpenByHand();
    return;
  }
  std::weak_ptr<HFOAuth2WindowController> weak = shared_from_this();
  openWithDesktop(initialRequest_, [weak](bool opened) {
    if (opened) return;
    if (auto self = weak.lock()) self->showAddressToOpenByHand();
  });
}

void HFOAuth2WindowController::showAddressToOpenByHand() { showAddressWithWords(localized(kHFOAuth2TextNoBrowser)); }

void HFOAuth2WindowController::answerNotArrived(bool crowded) {
  // The words that name the crowded listener stay once said.
  if (toldCrowded_) return;
  toldCrowded_ = crowded;
  if (answerTimer_) answerTimer_->stop();
  showAddressWithWords(localized(crowded ? kHFOAuth2TextAnswerCrowded : kHFOAuth2TextAnswerLate));
}

void HFOAuth2WindowController::showAddressWithWords(const QString& words) {
  // The sign-in goes on: the loopback listener answers whichever browser
  // the person opens the address in.
  if (!window_ || hasDoneFinalRedirect_ || hasCalledFinished_ || initialRequest_.isEmpty()) return;
  messageLabel_->setText(words);
  const QString address = initialRequest_.toString(QUrl::FullyEncoded);
  addressField_->setText(address);
  addressField_->show();
  // All of it selected to copy, its start in view (selected from the end
  // back, the cursor stays at the start).
  addressField_->setSelection(int(address.size()), -int(address.size()));
  addressField_->setFocus();
  fitWindowToText();
}

void HFOAuth2WindowController::destroyWindow() {
  isWindowShown_ = false;
  // The box's last state counts when the tokens arrive after the window is gone.
  if (keychainCheckbox_) keepSignedIn_ = keychainCheckbox_->isChecked();
  if (window_) {
    QDialog* dialog = window_;
    window_.clear();
    QObject::disconnect(dialog, &QDialog::rejected, nullptr, nullptr);
    dialog->hide();
    dialog->deleteLater();
  }
}

void HFOAuth2WindowController::closeWindow() {
  auto self = shared_from_this();
  destroyWindow();
  if (!hasDoneFinalRedirect_) {
    hasDoneFinalRedirect_ = true;
    if (signIn_) signIn_->windowWasClosed();
  }
}

void HFOAuth2WindowController::windowWillClose() {
  if (isWindowShown_) closeWindow();
}

void HFOAuth2WindowController::cancelSigningIn() {
  auto self = shared_from_this();
  finishedSelector_ = nullptr;
  completionBlock_ = nullptr;
  hasCalledFinished_ = true;
  if (signIn_) signIn_->cancelSigningIn();
  destroyWindow();
  selfHold_.reset();
}

void HFOAuth2WindowController::signInFinished(const HFOAuth2Authentication::Ptr& auth, const ErrorPtr& error) {
  if (hasCalledFinished_) return;
  hasCalledFinished_ = true;
  auto self = shared_from_this();
  destroyWindow();
  const bool keep = keepSignedIn_;
  if (!error && !keychainItemName_.isEmpty()) {
    if (auth->canAuthorize() && keep)
      saveAuthToKeychainForNameAsync(keychainItemName_, auth);
    else
      removeAuthFromKeychainForNameAsync(keychainItemName_);
  }
  FinishedSelector finished = std::move(finishedSelector_);
  finishedSelector_ = nullptr;
  if (finished) finished(*this, auth, error);
  CompletionBlock completion = std::move(completionBlock_);
  completionBlock_ = nullptr;
  if (completion) completion(auth, error);
  selfHold_.reset();
}

// ---- keychain

QString HFOAuth2WindowController::prefsKeyForName(const QString& name) { return kHFOAuth2PrefsKeyPrefix + name; }

bool HFOAuth2WindowController::saveAuthToKeychainForName(const QString& name, const HFOAuth2Authentication::Ptr& auth) {
  if (!auth || !auth->canAuthorize()) {
    removeAuthFromKeychainForName(name);
    return false;
  }
  return saveSecretForName(name, auth->persistenceResponseString());
}

bool HFOAuth2WindowController::saveSecretForName(const QString& name, const QString& persistence) {
  removeAuthFromKeychainForName(name);
  if (persistence.isEmpty()) return false;
  if (!SecretStore::store(kHFOAuth2KeychainSchema, keychainAttributes(name), name, persistence)) return false;
  UserDefaults::standard().setObject(prefsKeyForName(name), true);
  return true;
}

SerialQueue& HFOAuth2WindowController::keychainQueue() {
  static SerialQueue queue(QStringLiteral("keychain"));
  return queue;
}

void HFOAuth2WindowController::onKeychainQueue(std::function<void()> work, std::function<void()> done) {
  keychainQueue().async([work = std::move(work), done = std::move(done)] {
    work();
    if (done) Dispatch::asyncMain(done);
  });
}

bool HFOAuth2WindowController::finishKeychainQueueAtQuit(std::chrono::milliseconds bound) {
  auto reached = std::make_shared<std::promise<void>>();
  std::future<void> emptied = reached->get_future();
  keychainQueue().async([reached] { reached->set_value(); });
  if (emptied.wait_for(bound) == std::future_status::ready) return true;
  qCWarning(lcSignIn) << "The keyring did not finish its work before the quit: it is cancelled.";
  SecretStore::cancelCalls();
  // Cancelled, the call under way returns at once; its own bound caps it
  // in any case, and what follows it fails without asking.
  emptied.wait_for(SecretStore::callTimeout());
  SecretStore::resumeCalls();
  return false;
}

void HFOAuth2WindowController::saveAuthToKeychainForNameAsync(const QString& name, const HFOAuth2Authentication::Ptr& auth,
                                                              std::function<void(bool)> done) {
  // The tokens are read here, on the thread that owns the authentication.
  const QString persistence = auth && auth->canAuthorize() ? auth->persistenceResponseString() : QString();
  auto saved = std::make_shared<bool>(false);
  onKeychainQueue([name, persistence, saved] { *saved = saveSecretForName(name, persistence); },
                  done ? std::function<void()>([done, saved] { done(*saved); }) : std::function<void()>());
}

void HFOAuth2WindowController::removeAuthFromKeychainForNameAsync(const QString& name,
                                                                  std::function<void(bool, const QString&)> done) {
  struct Answer {
    bool removed = false;
    QString error;
  };
  auto answer = std::make_shared<Answer>();
  onKeychainQueue([name, answer] { answer->removed = removeAuthFromKeychainForName(name, &answer->error); },
                  done ? std::function<void()>([done, answer] { done(answer->removed, answer->error); })
                       : std::function<void()>());
}

void HFOAuth2WindowController::authorizeFromKeychainForNameAsync(const QString& name, const HFOAuth2Authentication::Ptr& auth,
                                                                 std::function<void(bool)> done) {
  // Only the Secret Service call leaves the main thread: the authentication
  // (which posts notifications when its tokens change) is filled in here.
  auth->setAccessToken(QString());
  const bool stored = UserDefaults::standard().boolForKey(prefsKeyForName(name));
  auto secret = std::make_shared<std::optional<QString>>();
  onKeychainQueue(
      [name, stored, secret] {
        if (stored) *secret = SecretStore::lookup(kHFOAuth2KeychainSchema, keychainAttributes(name));
      },
      [auth, done = std::move(done), secret] {
        const bool found = secret->has_value() && !(*secret)->isEmpty();
        if (found) auth->setKeysForPersistenceResponseString(**secret);
        if (done) done(found);
      });
}

void HFOAuth2WindowController::authForGoogleFromKeychainForNameAsync(
    const QString& name, const QString& clientID, const QString& clientSecret,
    std::function<void(const HFOAuth2Authentication::Ptr&)> done) {
  auto auth = HFOAuth2Authentication::authenticationWithServiceProvider(
      kHFOAuth2ServiceProviderGoogle, HFOAuth2SignIn::googleTokenURL(), QString(), clientID, clientSecret);
  authorizeFromKeychainForNameAsync(name, auth, [auth, done = std::move(done)](bool) {
    if (done) done(auth);
  });
}

bool HFOAuth2WindowController::removeAuthFromKeychainForName(const QString& name, QString* error) {
  const auto attributes = keychainAttributes(name);
  // Looked for without reading its secret, so an item in a locked keyring
  // is found too. No item: nothing to remove, and the default stays as it is.
  QString why;
  const std::optional<bool> kept = SecretStore::contains(kHFOAuth2KeychainSchema, attributes, &why);
  if (kept && !*kept) return true;
  if (kept && SecretStore::remove(kHFOAuth2KeychainSchema, attributes, &why)) {
    UserDefaults::standard().removeObjectForKey(prefsKeyForName(name));
    return true;
  }
  // The service did not answer, or the item's keyring is locked (nothing
  // here unlocks it): the item stays, and so does the default that says so.
  qCWarning(lcSignIn).noquote() << "The sign-in kept as" << name << "could not be removed:" << why;
  if (error) *error = why;
  return false;
}

bool HFOAuth2WindowController::authorizeFromKeychainForName(const QString& name, const HFOAuth2Authentication::Ptr& auth) {
  auth->setAccessToken(QString());
  if (!UserDefaults::standard().boolForKey(prefsKeyForName(name))) return false;
  const std::optional<QString> secret = SecretStore::lookup(kHFOAuth2KeychainSchema, keychainAttributes(name));
  if (!secret || secret->isEmpty()) return false;
  auth->setKeysForPersistenceResponseString(*secret);
  return true;
}

HFOAuth2Authentication::Ptr HFOAuth2WindowController::authForGoogleFromKeychainForName(const QString& name,
                                                                                       const QString& clientID,
                                                                                       const QString& clientSecret) {
  auto auth = HFOAuth2Authentication::authenticationWithServiceProvider(
      kHFOAuth2ServiceProviderGoogle, HFOAuth2SignIn::googleTokenURL(), QString(), clientID, clientSecret);
  authorizeFromKeychainForName(name, auth);
  return auth;
}

}  // namespace tessaly

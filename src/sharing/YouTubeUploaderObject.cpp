#include "sharing/YouTubeUploaderObject.h"

#include "gdata/GDataConstants.h"
#include "gdata/base/GDataUtilities.h"
#include "gdata/clients/youtube/GDataEntryYouTubeVideo.h"
#include "gdata/httpfetcher/HFFetcherConstants.h"
#include "gdata/httpfetcher/HFHTTPUploadFetcher.h"
#include "gdata/networking/GDataServiceSettings.h"
#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "platform/Bundle.h"
#include "sharing/SharingConstants.h"
#include "sharing/SignInAlert.h"
#include "sharing/UploadText.h"
#include "views/ViewsConstants.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

namespace tessaly {

namespace {

// The error as one line for people: what failed, and the server's own words
// when it gave any.
QString describeError(const ErrorPtr& error) {
  if (!error) return {};
  QString text = error->domain() == kHFHTTPFetcherStatusDomain ? QStringLiteral("HTTP status %1").arg(error->code())
                                                               : error->localizedDescription();
  QString message = error->userInfo().value(kGDataErrorMessageKey).toString().simplified();
  if (message.size() > 300) message = message.left(300) + QStringLiteral("...");
  if (!message.isEmpty() && !text.contains(message)) text += QStringLiteral(" (%1)").arg(message);
  return text;
}

QString shareText(const QVariantMap& options, const QString& key) {
  const QString value = options.value(key).toString();
  return value.trimmed().isEmpty() ? localizedFormat(upload::kDefaultVideoText, {upload::kApplicationName}) : value;
}

}  // namespace

YouTubeUploaderObject::YouTubeUploaderObject(QObject* parent) : QObject(parent) {}

YouTubeUploaderObject::~YouTubeUploaderObject() {
  observers_.clear();
  cancelUpload();
  if (signInController_) signInController_->cancelSigningIn();
}

void YouTubeUploaderObject::awakeFromNib() {
  if (!observers_.empty()) return;
  auto& center = NotificationCenter::defaultCenter();
  QPointer<YouTubeUploaderObject> self(this);
  auto observe = [&](const char* name, void (YouTubeUploaderObject::*handler)(const Notification&)) {
    observers_.emplace_back(center, center.addObserver(QString::fromLatin1(name), [self, handler](const Notification& note) {
      if (self) (self.data()->*handler)(note);
    }));
  };
  observe(views::kNotifyShareOptionButtonClick, &YouTubeUploaderObject::NotifyShareButtonClicked);
  observe(views::kNotifyContinueUploadVideo, &YouTubeUploaderObject::StartYouTubeVideoUploader);
  observe(views::kNotifyCancelEncodingVideo, &YouTubeUploaderObject::UploadCancelled);
  observe(views::kNotifySignoutYoutube, &YouTubeUploaderObject::SignoutYoutube);
}

// ---- sign-in

void YouTubeUploaderObject::NotifyShareButtonClicked(const Notification& note) {
  bool ok = false;
  if (note.object.toInt(&ok) != 1 || !ok) return;
  SlideshowProject::mainProject()->shareOptionsDict().insert(QString::fromLatin1(model::kShareServiceName),
                                                              upload::kServiceYouTube);
  UploadYouTube();
}

void YouTubeUploaderObject::UploadYouTube() {
  // The stored tokens are looked up off the main thread; a second click
  // while the lookup runs is the same request.
  if (lookingUpToken_) return;
  lookingUpToken_ = true;
  const GDataServiceSettings& settings = GDataServiceSettings::shared();
  QPointer<YouTubeUploaderObject> self(this);
  HFOAuth2WindowController::authForGoogleFromKeychainForNameAsync(
      youtube::kKeychainItemName, settings.clientID, settings.clientSecret,
      [self](const HFOAuth2Authentication::Ptr& auth) {
        if (!self) return;
        self->lookingUpToken_ = false;
        if (auth && auth->canAuthorize()) {
          youTubeService()->setAuthorizer(auth);
          self->YouTubeSigninSuccess();
          return;
        }
        self->signinYoutube();
      });
}

void YouTubeUploaderObject::signinYoutube() {
  if (signInController_) {
    // A second click while the window is up brings the page back.
    if (QWidget* w = signInController_->window()) w->raise();
    return;
  }
  const GDataServiceSettings& settings = GDataServiceSettings::shared();
  signInController_ = HFOAuth2WindowController::controllerWithScope(
      youTubeService()->authorizationScope(), settings.clientID, settings.clientSecret, youtube::kKeychainItemName);
  if (browserOpener_) signInController_->setBrowserOpener(browserOpener_);
  QPointer<YouTubeUploaderObject> self(this);
  signInController_->signInSheetModalForWindow(
      mainWindow(), HFOAuth2WindowController::FinishedSelector(
                        [self](HFOAuth2WindowController& controller, const HFOAuth2Authentication::Ptr& auth,
                               const ErrorPtr& error) {
                          if (self) self->windowControllerFinishedWithAuth(controller, auth, error);
                        }));
}

void YouTubeUploaderObject::windowControllerFinishedWithAuth(HFOAuth2WindowController&,
                                                             const HFOAuth2Authentication::Ptr& auth,
                                                             const ErrorPtr& error) {
  // The controller is still inside its own call: drop it afterwards.
  QPointer<YouTubeUploaderObject> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) self->signInController_.reset();
  });
  if (error || !auth) {
    // Cancel or the window's close box is the person's choice: nothing to tell.
    if (const auto alert = signInFailureAlert(error, upload::kServiceYouTube)) displayAlert(*alert);
    return;
  }
  youTubeService()->setAuthorizer(auth);
  YouTubeSigninSuccess();
}

void YouTubeUploaderObject::YouTubeSigninSuccess() {
  NotificationCenter::defaultCenter().post(QString::fromLatin1(views::kNotifyUploadSigninSuccess));
}

void YouTubeUploaderObject::SignoutYoutube(const Notification&) {
  // Signed out means no request of this process is signed for the account
  // any more, not only that the stored tokens are gone: the service stops
  // signing at once.
  const auto service = youTubeService();
  const auto signedWith = service->authorizer();
  service->setAuthorizer(nullptr);
  QPointer<YouTubeUploaderObject> self(this);
  HFOAuth2WindowController::removeAuthFromKeychainForNameAsync(
      youtube::kKeychainItemName, [self, signedWith](bool removed, const QString& error) {
        if (!removed) {
          // The stored tokens stay (their keyring is locked) and would sign
          // the person in again once it is unlocked: they are still signed
          // in, here too (unless a sign-in came meanwhile), and are told why.
          const auto service = youTubeService();
          if (!service->authorizer()) service->setAuthorizer(signedWith);
          if (self) self->displayAlert(signOutFailureAlert(upload::kServiceYouTube, error));
        }
        NotificationCenter::defaultCenter().post(QString::fromLatin1(views::kNotifySignoutYoutubeEnded), QVariant(),
                                                 {{QString::fromLatin1(views::kKeySignoutRemoved), removed}});
      });
}

// ---- the service

GDataServiceGoogleYouTube::Ptr YouTubeUploaderObject::youTubeService() {
  // Made once and kept until the process ends (never destroyed, so no
  // network object outlives the event loop at exit).
  static auto* service = [] {
    auto* s = new GDataServiceGoogleYouTube::Ptr(GDataServiceGoogleYouTube::create());
    (*s)->setShouldCacheResponseData(true);
    (*s)->setServiceShouldFollowNextLinks(true);
    (*s)->setIsServiceRetryEnabled(true);
    return s;
  }();
  (*service)->setYouTubeDeveloperKey(GDataServiceSettings::shared().youTubeDeveloperKey);
  // Qt's nested event loops (the modal progress window) deliver the
  // callbacks anyway; the modes say the same for the fetchers' records.
  (*service)->setRunLoopModes({QStringLiteral("NSDefaultRunLoopMode"), QStringLiteral("NSModalPanelRunLoopMode")});
  return *service;
}

// ---- the upload

void YouTubeUploaderObject::StartYouTubeVideoUploader(const Notification& note) {
  if (SlideshowProject::mainProject()->strShareServceType() != upload::kServiceYouTube) return;
  // A hand-over while an upload runs replaces it, so two uploads never write
  // into one window.
  cancelUpload();
  progressWnd_ = UploadProgressWindow::fromNotification(note);
  progressWnd_.setTitle(localized(youtube::kTextWindowTitle));
  progressWnd_.updateProgress(0);
  progressWnd_.setBanner(youtube::kBannerImage);
  progressWnd_.setInfoText(localized(youtube::kTextStarting));
  uploadVideoFile();
}

std::shared_ptr<GDataEntryBase> YouTubeUploaderObject::uploadEntryForMovie(const QString& path,
                                                                          const QVariantMap& shareOptions,
                                                                          QString* error) {
  auto file = std::make_shared<QFile>(path);
  if (path.isEmpty() || !QFileInfo(path).isFile() || !file->open(QIODevice::ReadOnly)) {
    if (error) *error = localizedFormat(youtube::kTextNoMovie, {path});
    return nullptr;
  }
  const QString slug = QFileInfo(path).fileName();
  const QString title = shareText(shareOptions, upload::kOptionTitle);
  const QString description = shareText(shareOptions, upload::kOptionDescription);
  const Privacy privacy = privacyForOption(shareOptions.value(upload::kOptionPrivacy).toInt());

  auto group = GDataYouTubeMediaGroup::mediaGroup();
  group->setMediaTitle(GDataTextConstruct::textConstructWithString(GDataClassId::GDataMediaTitle, title));
  group->setMediaDescription(GDataTextConstruct::textConstructWithString(GDataClassId::GDataMediaDescription, description));
  auto category = GDataMediaGroup::mediaCategoryWithString(youtube::kCategory);
  category->setStringValue(kGDataSchemeYouTubeCategory, QStringLiteral("scheme"));
  group->addMediaCategory(category);
  group->setMediaKeywords(GDataMediaKeywords::keywordsWithString(youtube::kKeywords));
  group->setIsPrivate(privacy.isPrivate);

  const QString mimeType = GDataUtilities::MIMETypeForFileAtPath(path, youtube::kDefaultMIMEType);
  auto entry = GDataEntryYouTubeUpload::uploadEntryWithMediaGroup(group, file, mimeType, slug);
  entry->addAccessControl(GDataYouTubeAccessControl::accessControlWithAction(youtube::kAccessAction, privacy.listPermission));
  return entry;
}

void YouTubeUploaderObject::uploadVideoFile() {
  auto service = youTubeService();
  auto project = SlideshowProject::mainProject();
  const QString path = project->strEncodingVideoFilePath(SlideshowProject::sizeVideoOutput());
  QString problem;
  auto entry = uploadEntryForMovie(path, project->shareOptionsDict(), &problem);
  if (!entry) {
    progressWnd_.finishedError(localizedFormat(youtube::kTextError, {problem}));
    return;
  }

  QPointer<YouTubeUploaderObject> self(this);
  service->setServiceUploadProgressSelector([self](const GDataServiceTicketPtr& ticket, qint64 delivered, qint64 total) {
    if (self) self->ticketHasDeliveredByteCount(ticket, delivered, total);
  });
  bUploadingInProgress_ = true;
  // A start that fails may call back at once; later calls find this flag
  // through their own share of it.
  auto calledBack = std::make_shared<bool>(false);
  auto ticket = service->fetchEntryByInsertingEntry(
      std::static_pointer_cast<GDataEntryBase>(entry),
      GDataServiceGoogleYouTube::youTubeUploadURLForUserID(youtube::kUploadUser),
      [self, calledBack](const GDataServiceTicketPtr& t, const GDataObjectPtr& object, const ErrorPtr& error) {
        *calledBack = true;
        if (self) self->uploadTicketFinishedWithEntry(t, object, error);
      });
  if (!ticket) {
    if (!*calledBack) {
      bUploadingInProgress_ = false;
      progressWnd_.finishedError(localizedFormat(youtube::kTextError, {QStringLiteral("The upload could not start")}));
    }
    return;
  }
  setUploadTicket(ticket);
  if (auto upload = std::dynamic_pointer_cast<HFHTTPUploadFetcher>(ticket->objectFetcher())) {
    upload->setLocationChangeBlock([self](const QUrl& location) {
      if (self) self->setUploadLocationURL(location);
    });
  }
}

QString YouTubeUploaderObject::sizeText(qint64 delivered, qint64 total) {
  const double totalMB = static_cast<double>(total) / 1048576.0;
  if (delivered < 1048577) return formatText(QStringLiteral("%.2f KB / %.2f MB"), {delivered / 1024.0, totalMB});
  return formatText(QStringLiteral("%.2f MB / %.2f MB"), {delivered / 1048576.0, totalMB});
}

QString YouTubeUploaderObject::progressText(qint64 delivered, qint64 total) {
  const double fraction = total > 0 ? static_cast<double>(delivered) / static_cast<double>(total) : 0.0;
  return localizedFormat(youtube::kTextProgress, {100.0 * fraction, sizeText(delivered, total)});
}

void YouTubeUploaderObject::ticketHasDeliveredByteCount(const GDataServiceTicketPtr& ticket, qint64 delivered,
                                                        qint64 total) {
  // Reports of an upload that was cancelled or replaced are not this window's.
  if (!mUploadTicket || ticket != mUploadTicket) return;
  // No total yet: nothing sensible to divide by.
  const double fraction = total > 0 ? std::clamp(static_cast<double>(delivered) / static_cast<double>(total), 0.0, 1.0) : 0.0;
  progressWnd_.setInfoText(progressText(delivered, total));
  progressWnd_.updateProgress(static_cast<float>(fraction));
}

void YouTubeUploaderObject::uploadTicketFinishedWithEntry(const GDataServiceTicketPtr&, const GDataObjectPtr&,
                                                          const ErrorPtr& error) {
  bUploadingInProgress_ = false;
  setUploadTicket(nullptr);
  if (error) {
    // A failure on the way to the service is told in the sign-in's plain
    // words, the library's own behind the details.
    const QString words = transferFailureWords(error, upload::kServiceYouTube);
    if (words.isEmpty())
      progressWnd_.finishedError(localizedFormat(youtube::kTextError, {describeError(error)}));
    else
      progressWnd_.finishedError(localizedFormat(youtube::kTextError, {words}), describeError(error));
  } else
    progressWnd_.finishedSuccess(localized(youtube::kTextSuccess));
}

void YouTubeUploaderObject::UploadCancelled(const Notification&) { cancelUpload(); }

void YouTubeUploaderObject::cancelUpload() {
  if (!mUploadTicket) return;
  GDataServiceTicketPtr ticket = std::move(mUploadTicket);
  mUploadTicket.reset();
  bUploadingInProgress_ = false;
  ticket->cancelTicket();
}

YouTubeUploaderObject::Privacy YouTubeUploaderObject::privacyForOption(int privacy) {
  switch (privacy) {
    case 0:
      return {false, youtube::kPermissionAllowed};
    case 1:
      return {false, youtube::kPermissionDenied};
    default:
      return {true, youtube::kPermissionDenied};
  }
}

// ---- alerts

QWidget* YouTubeUploaderObject::mainWindow() const {
  return mainWindow_ ? mainWindow_.data() : QApplication::activeWindow();
}

void YouTubeUploaderObject::displayAlert(const UploadAlert& alert) {
  if (alertPresenter_) {
    alertPresenter_(alert);
    return;
  }
  presentUploadAlert(mainWindow(), alert);
}

}  // namespace tessaly

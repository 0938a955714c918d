/*
 * Sends the finished movie to the social service's Graph video host as one multipart POST, after a
 * sign-in that also reads the account's upload limits. Handlers registered in awakeFromNib start
 * each path: a share click asks FBSignIn for a token, tokenResult then asks for the profile, and
 * requestResult stores the limits and posts the sign-in success. A continue notification later
 * builds the form request and hands it to an HRNetworkQueue, whose progress, finish and failure
 * callbacks report into the progress window. Those callbacks share uploading_ and cancelled_ so
 * each upload ends once, and triedFreshToken_ allows one fresh sign-in per share click.
 */
#include "sharing/FacebookUploaderObject.h"

#include "gdata/json/JSJSON.h"
#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "platform/Bundle.h"
#include "sharing/HRFormDataRequest.h"
#include "sharing/HRNetworkQueue.h"
#include "sharing/SharingConstants.h"
#include "sharing/SignInAlert.h"
#include "sharing/UploadText.h"
#include "views/ViewsConstants.h"

#include <QApplication>
#include <QFileInfo>
#include <QWidget>

#include <cmath>

namespace tessaly {

namespace {

// The Graph answer's error object ({"error": {"message", "type", "code"}}), if any.
QVariantMap graphError(const QString& body) {
  // A body that is not JSON, or has no "error" object, gives an empty map, so callers fall back to
  // their own text.
  return JSONValue(body).toMap().value(facebook::kKeyError).toMap();
}

// Graph code 190: the token has expired or was revoked.
bool isExpiredToken(int status, const QVariantMap& error) {
  // A 401 counts as expired even when the body carries no Graph code.
  return error.value(QStringLiteral("code")).toInt() == 190 || status == 401;
}

bool isSuccessStatus(int status) { return status >= 200 && status < 300; }

}  // namespace

FacebookUploaderObject::FacebookUploaderObject(QObject* parent) : QObject(parent) {}

FacebookUploaderObject::~FacebookUploaderObject() {
  // The observers go first so no notification reaches the object while it is torn down; the queue
  // is reset so a running upload is stopped before the object goes.
  observers_.clear();
  if (networkQueue_) networkQueue_->reset();
}

void FacebookUploaderObject::awakeFromNib() {
  // Registers only once: a second call would otherwise add a second handler for each notification.
  if (!observers_.empty()) return;
  auto& center = NotificationCenter::defaultCenter();
  // Each handler holds a QPointer, so a notification delivered after this object is gone does
  // nothing.
  QPointer<FacebookUploaderObject> self(this);
  auto observe = [&](const char* name, void (FacebookUploaderObject::*handler)(const Notification&)) {
    observers_.emplace_back(center, center.addObserver(QString::fromLatin1(name), [self, handler](const Notification& note) {
      if (self) (self.data()->*handler)(note);
    }));
  };
  observe(views::kNotifyShareOptionButtonClick, &FacebookUploaderObject::NotifyShareButtonClicked);
  observe(views::kNotifyContinueUploadVideo, &FacebookUploaderObject::StartFacebookVideoUploader);
  observe(views::kNotifyCancelEncodingVideo, &FacebookUploaderObject::UploadCancelled);
  observe(views::kNotifySignoutFacebook, &FacebookUploaderObject::SignoutFacebook);
}

void FacebookUploaderObject::setMainWindow(QWidget* window) {
  mainWindow_ = window;
  // An FBSignIn already made takes the new window at once; one made later gets it in signIn().
  if (fb_) fb_->setParentWindow(window);
}

void FacebookUploaderObject::setBrowserOpener(FBSignIn::BrowserOpener opener) {
  browserOpener_ = std::move(opener);
  if (fb_) fb_->setBrowserOpener(browserOpener_);
}

FBSignIn* FacebookUploaderObject::signIn() {
  if (!fb_) {
    // Made on first use, with this object as both delegate and Qt parent, so it is deleted with
    // this object; the application identifier is read only at that moment.
    fb_ = new FBSignIn(FacebookSettings::current().applicationID, this, this);
    fb_->setParentWindow(mainWindow_ ? mainWindow_.data() : QApplication::activeWindow());
    if (browserOpener_) fb_->setBrowserOpener(browserOpener_);
  }
  return fb_;
}

// ---- sign-in

void FacebookUploaderObject::NotifyShareButtonClicked(const Notification& note) {
  bool ok = false;
  // Only a note whose object converts to the integer 2 goes on; a non-number fails `ok` and
  // returns here.
  if (note.object.toInt(&ok) != 2 || !ok) return;
  SlideshowProject::mainProject()->shareOptionsDict().insert(QString::fromLatin1(model::kShareServiceName),
                                                              upload::kServiceFacebook);
  UploadToFaceBook();
}

void FacebookUploaderObject::UploadToFaceBook() {
  // Each share click allows one more fresh sign-in after a token the service calls expired.
  triedFreshToken_ = false;
  // Cached first: a held token answers without a window; askForToken(false) is used only after the
  // service refused that token.
  askForToken(true);
}

void FacebookUploaderObject::askForToken(bool cached) {
  signIn()->getAccessTokenForPermissions(facebook::kPermissions, cached);
}

void FacebookUploaderObject::tokenResult(const QVariantMap& result) {
  // No token: the road ends here, with a message unless the person gave up.
  if (!result.value(facebook::kKeyValid).toBool()) {
    const QString message = result.value(facebook::kKeyMessage).toString();
    // An empty message means the person cancelled, which needs no alert.
    if (!message.isEmpty())
      displayAlert({localizedFormat(upload::kTextSigninFailedTitle, {facebook::kServiceProvider}), message,
                    result.value(facebook::kKeyError).toString()});
    return;
  }
  // The profile read both proves the token and fetches "video_upload_limits" and "verified"; its
  // answer comes back through requestResult.
  signIn()->sendRequest(facebook::kProfilePath, {{QStringLiteral("fields"), facebook::kProfileFields}}, false);
}

void FacebookUploaderObject::requestResult(const QVariantMap& result) {
  // Only the profile read is handled here; answers for any other path are ignored.
  if (result.value(facebook::kKeyRequest).toString() != facebook::kProfilePath) return;
  if (result.contains(facebook::kKeyError)) {
    // No answer came: what failed on the way is said in plain words.
    const QString error = result.value(facebook::kKeyError).toString();
    const QString words = result.value(facebook::kKeyFailureWords).toString();
    if (!words.isEmpty())
      displayAlert(signInFailureAlert(error, words, facebook::kServiceProvider));
    else
      displayAlert({localizedFormat(upload::kTextSigninFailedTitle, {facebook::kServiceProvider}),
                    localizedFormat(facebook::kTextProfileFailed, {error}), {}});
    return;
  }
  const QString body = result.value(facebook::kKeyResult).toString();
  // A result without a status is taken as 200 and read as a success.
  const int status = result.value(QStringLiteral("status"), 200).toInt();
  if (!isSuccessStatus(status)) {
    const QVariantMap error = graphError(body);
    if (isExpiredToken(status, error)) {
      // The stored token is no longer good: forget it and ask the user once
      // more instead of carrying on with a token every request would refuse.
      FBSignIn::invalidateCachedToken();
      // Only the first expired answer after a share click opens a fresh sign-in; a second falls
      // through to the alert, so a refused token cannot loop sign-ins.
      if (!triedFreshToken_) {
        triedFreshToken_ = true;
        askForToken(false);
        return;
      }
    }
    const QString message = error.value(QStringLiteral("message")).toString();
    // With no Graph message the status is shown instead, e.g. "HTTP status 500".
    displayAlert({localizedFormat(upload::kTextSigninFailedTitle, {facebook::kServiceProvider}),
                  localizedFormat(facebook::kTextProfileFailed,
                                  {message.isEmpty() ? QStringLiteral("HTTP status %1").arg(status) : message}),
                  {}});
    return;
  }
  const QVariantMap profile = JSONValue(body).toMap();
  QVariantMap limits = profile.value(facebook::kKeyVideoUploadLimits).toMap();
  // An absent "verified" is stored as false, so the limits map always carries the key.
  limits.insert(facebook::kKeyVerified, profile.contains(facebook::kKeyVerified)
                                            ? profile.value(facebook::kKeyVerified).toBool()
                                            : false);
  setFbUploadLimit(limits);
  FacebookSigninSuccess();
}

void FacebookUploaderObject::willShowUINotification(FBSignIn*) {
  QWidget* window = mainWindow_ ? mainWindow_.data() : QApplication::activeWindow();
  // Flashes the window for 1500 ms so the person notices that the sign-in window is about to show.
  if (window) QApplication::alert(window, 1500);
}

void FacebookUploaderObject::FacebookSigninSuccess() {
  NotificationCenter::defaultCenter().post(QString::fromLatin1(views::kNotifyUploadSigninSuccess));
}

void FacebookUploaderObject::SignoutFacebook(const Notification&) {
  QPointer<FacebookUploaderObject> self(this);
  // The callback can come after this object is gone: the alert needs `self`, but the ended
  // notification is posted whether or not `self` still exists.
  FBSignIn::signOut([self](bool removed, const QString& error) {
    if (!removed && self) self->displayAlert(signOutFailureAlert(upload::kServiceFacebook, error));
    // The preferences window confirms a sign-out whose stored token went.
    NotificationCenter::defaultCenter().post(QString::fromLatin1(views::kNotifySignoutFacebookEnded), QVariant(),
                                             {{QString::fromLatin1(views::kKeySignoutRemoved), removed}});
  });
}

// ---- the upload

void FacebookUploaderObject::StartFacebookVideoUploader(const Notification& note) {
  // Continue notifications while another service is chosen are ignored.
  if (SlideshowProject::mainProject()->strShareServceType() != upload::kServiceFacebook) return;
  progressWnd_ = UploadProgressWindow::fromNotification(note);
  progressWnd_.setTitle(localized(facebook::kTextWindowTitle));
  progressWnd_.setBanner(facebook::kBannerImage);
  progressWnd_.updateProgress(0);
  uploadFacebookNow();
}

QString FacebookUploaderObject::privacyJSON(int privacy) {
  QVariantMap object;
  // Values 0, 1 and 2 pick fixed audiences; any other value, negatives included, falls to CUSTOM
  // with "friends" set to SELF.
  switch (privacy) {
    case 0:
      object.insert(QStringLiteral("value"), QStringLiteral("EVERYONE"));
      break;
    case 1:
      object.insert(QStringLiteral("value"), QStringLiteral("FRIENDS_OF_FRIENDS"));
      break;
    case 2:
      object.insert(QStringLiteral("value"), QStringLiteral("ALL_FRIENDS"));
      break;
    default:
      object.insert(QStringLiteral("value"), QStringLiteral("CUSTOM"));
      object.insert(QStringLiteral("friends"), QStringLiteral("SELF"));
      break;
  }
  JSJSON writer;
  return writer.stringWithObject(object);
}

QString FacebookUploaderObject::limitProblem(const QVariantMap& limits, qint64 bytes, double seconds) {
  // A size or length of 0, or one absent, reads as 0 and lifts that limit.
  const qint64 maxBytes = limits.value(facebook::kKeyLimitSize).toLongLong();
  if (maxBytes > 0 && bytes > maxBytes)
    return localizedFormat(facebook::kTextTooLarge, {bytes / 1048576.0, maxBytes / 1048576.0});
  const double maxSeconds = limits.value(facebook::kKeyLimitLength).toDouble();
  if (maxSeconds > 0 && seconds > maxSeconds) return localizedFormat(facebook::kTextTooLong, {seconds, maxSeconds});
  return {};
}

QUrl FacebookUploaderObject::uploadURL(const QUrl& graphVideoURL, const QString& accessToken) {
  // The pattern is "/me/videos?access_token=%@"; the token is escaped so that
  // nothing in it can change the address.
  const QString pattern = facebook::kUploadPath;
  // The part before '?' is the path, the part after it the query pattern.
  const qsizetype q = pattern.indexOf(QLatin1Char('?'));
  // Relative to the configured address, so a base path there is kept.
  QString path = pattern.left(q);
  if (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
  QUrl url = graphVideoURL.resolved(QUrl(path));
  // StrictMode makes a query with stray characters leave the URL invalid rather than be silently
  // corrected.
  url.setQuery(formatText(pattern.mid(q + 1), {QString::fromLatin1(QUrl::toPercentEncoding(accessToken))}),
               QUrl::StrictMode);
  return url;
}

void FacebookUploaderObject::uploadFacebookNow() {
  auto project = SlideshowProject::mainProject();
  const QString path = project->strEncodingVideoFilePath(SlideshowProject::sizeVideoOutput());
  const qint64 bytes = QFileInfo(path).size();
  // Kept in MB for the progress text: 52428800 bytes gives 50.0.
  uploadSize_ = static_cast<float>(bytes / 1048576.0);

  // The account's limits are known from the sign-in: a movie above them would
  // only be sent to be refused at the end.
  const QString tooBig = limitProblem(fbUploadLimit_, bytes, project->slideshowTotalDuration());
  if (!tooBig.isEmpty()) {
    endUpload(false, tooBig);
    return;
  }
  // The held token is decoded first, so uploadURL's escaping leaves exactly one layer of encoding.
  const QString token = QUrl::fromPercentEncoding(signIn()->accessToken().toUtf8());
  if (token.isEmpty()) {
    endUpload(false, localizedFormat(facebook::kTextFailed, {localized(facebook::kTextNotSignedIn)}));
    return;
  }
  const QUrl url = uploadURL(FacebookSettings::current().graphVideoURL, token);
  // The token travels in the URL, so the address is checked before anything is sent; a plain http
  // host other than loopback ends the upload here.
  if (!FacebookSettings::isSafeForToken(url)) {
    endUpload(false, localizedFormat(facebook::kTextFailed, {localized(facebook::kTextNotSecure)}));
    return;
  }
  const QString privacy = privacyJSON(project->shareOptionsDict().value(upload::kOptionPrivacy).toInt());

  // A queue left from an earlier upload is reset before it is replaced.
  if (networkQueue_) networkQueue_->reset();
  networkQueue_ = HRNetworkQueue::queue();
  networkQueue_->reset();
  networkQueue_->setShowAccurateProgress(true);
  networkQueue_->setUploadProgressDelegate(this);
  networkQueue_->setDelegate(this);
  // postFinished gets every answered request, postFailed the failures, cancels included.
  networkQueue_->setRequestDidFinishSelector(&FacebookUploaderObject::postFinished);
  networkQueue_->setRequestDidFailSelector(&FacebookUploaderObject::postFailed);

  auto request = HRFormDataRequest::requestWithURL(url);
  request->setPostFormat(HRMultipartFormDataPostFormat);
  const QVariantMap& options = project->shareOptionsDict();
  request->addPostValue(facebook::kMovieContentType, facebook::kFieldContentType);
  request->addPostValue(options.value(upload::kOptionTitle), facebook::kFieldTitle);
  request->addPostValue(options.value(upload::kOptionDescription), facebook::kFieldDescription);
  request->addPostValue(privacy, facebook::kFieldPrivacy);
  request->addFile(path, facebook::kMovieFileName, facebook::kMovieContentType, facebook::kFieldSource);
  request->setUseCookiePersistence(false);

  // Set just before the request starts; setProgress, postFinished and postFailed act only while
  // uploading_ is set.
  cancelled_ = false;
  uploading_ = true;
  networkQueue_->addOperation(request);
  networkQueue_->go();
}

QString FacebookUploaderObject::sizeText(float fraction, float sizeMB) {
  const double sent = static_cast<double>(fraction) * sizeMB;
  // Example: fraction 0.5 of 50 MB gives "25.00 MB / 50.00 MB"; fraction 0.01 gives 0.5 MB, so
  // "512.00 KB / 50.00 MB".
  if (sent > 1.0) return formatText(QStringLiteral("%.2f MB / %.2f MB"), {sent, static_cast<double>(sizeMB)});
  return formatText(QStringLiteral("%.2f KB / %.2f MB"), {sent * 1024.0, static_cast<double>(sizeMB)});
}

QString FacebookUploaderObject::progressText(float fraction, float sizeMB) {
  return localizedFormat(facebook::kTextProgress, {100.0 * fraction, sizeText(fraction, sizeMB)});
}

void FacebookUploaderObject::setProgress(float fraction) {
  // Progress after the end or after a cancel is dropped, so a late report cannot overwrite the
  // final text.
  if (!uploading_ || cancelled_) return;
  if (!(fraction > 0.0f)) fraction = 0.0f;  // NaN too
  // E.g. a reported 1.3 shows as 100%.
  if (fraction > 1.0f) fraction = 1.0f;
  progressWnd_.updateProgress(fraction);
  progressWnd_.setInfoText(progressText(fraction, uploadSize_));
}

void FacebookUploaderObject::postFinished(HRHTTPRequest* request) {
  // Clearing uploading_ first makes a second callback for the same upload, and any progress after
  // it, do nothing.
  if (!uploading_) return;
  uploading_ = false;
  const int status = request->responseStatusCode();
  if (isSuccessStatus(status)) {
    endUpload(true, localized(facebook::kTextSuccess));
    return;
  }
  // An answer is not a success: the service says why it refused.
  const QVariantMap error = graphError(request->responseString());
  // An expired token is forgotten so the next share opens a sign-in rather than reuse it.
  if (isExpiredToken(status, error)) FBSignIn::invalidateCachedToken();
  const QString message = error.value(QStringLiteral("message")).toString();
  // With no Graph message, the refused text carries the status.
  endUpload(false, localizedFormat(facebook::kTextFailed,
                                   {message.isEmpty() ? localizedFormat(facebook::kTextRefused, {status}) : message}));
}

void FacebookUploaderObject::postFailed(HRHTTPRequest* request) {
  if (!uploading_) return;
  uploading_ = false;
  // Our own cancel: the window that asked for it is closing.
  if (cancelled_) return;
  // A 401 ends as a failed request (no challenge to answer), but the service
  // still said why: prefer its words, and forget a token it calls expired.
  const int status = request->responseStatusCode();
  // Only an HTTP error status is parsed for a Graph message; a transfer that got no answer has
  // nothing to read.
  const QVariantMap graph = status >= 400 ? graphError(request->responseString()) : QVariantMap();
  const QString message = graph.value(QStringLiteral("message")).toString();
  if (!graph.isEmpty() && isExpiredToken(status, graph)) FBSignIn::invalidateCachedToken();
  const ErrorPtr error = request->error();
  const QString detail = error ? error->localizedDescription() : QString();
  // The service's own message wins over the library's description.
  if (!message.isEmpty()) {
    endUpload(false, localizedFormat(facebook::kTextFailed, {message}));
    return;
  }
  // A failure on the way to the service is told in the sign-in's plain
  // words, the library's own behind the details.
  const QString words = transferFailureWords(error, facebook::kServiceProvider);
  // When transferFailureWords has nothing to say, the library's description becomes the main text
  // and no detail is shown.
  if (words.isEmpty())
    endUpload(false, localizedFormat(facebook::kTextFailed, {detail}));
  else
    endUpload(false, localizedFormat(facebook::kTextFailed, {words}), detail);
}

void FacebookUploaderObject::UploadCancelled(const Notification&) {
  // With nothing running there is nothing to cancel, and cancelled_ is left as it is.
  if (!networkQueue_ || !uploading_) return;
  cancelled_ = true;
  // postFailed then sees cancelled_ and ends quietly, leaving the closing window alone.
  networkQueue_->cancelAllOperations();
}

void FacebookUploaderObject::endUpload(bool success, const QString& text, const QString& detail) {
  // Refusals in uploadFacebookNow come here too, before uploading_ was ever set.
  uploading_ = false;
  if (success)
    progressWnd_.finishedSuccess(text);
  else
    progressWnd_.finishedError(text, detail);
}

void FacebookUploaderObject::displayAlert(const UploadAlert& alert) {
  // A set presenter takes every alert instead of a window.
  if (alertPresenter_) {
    alertPresenter_(alert);
    return;
  }
  presentUploadAlert(mainWindow_ ? mainWindow_.data() : QApplication::activeWindow(), alert);
}

}  // namespace tessaly

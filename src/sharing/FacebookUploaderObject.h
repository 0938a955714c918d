#pragma once
// Uploads the finished movie to the social service as one multipart form
// post. Driven only by notifications (registered by awakeFromNib):
// - "NOTIFY_SHARE_OPTION_BUTTON_CLICK" with choice 2: "ServiceName" becomes
//   "Facebook", an access token is asked for (FBSignIn) and the account's
//   profile read ("video_upload_limits", "verified"); then
//   "NOTIFY_UPLOAD_SIGNIN_SUCCESS" is posted. A token the service no longer
//   accepts is forgotten and the user asked to sign in again, once.
// - "NOTIFY_CONTINUE_UPLOAD_VIDEO" while "ServiceName" is "Facebook": a movie
//   within the account's limits goes to "/me/videos" on the Graph video host;
//   progress and the end show in the handed-over export progress window. A
//   movie above the limits is refused there before anything is sent. The
//   post counts as done only when the service answers it with success.
// - "NOTIFY_CANCEL_ENCODING_VIDEO": every request of the upload queue stops.
// - "NOTIFY_SIGNOUT_FACEBOOK": the token is forgotten (memory and the
//   Secret Service); then "NOTIFY_SIGNOUT_FACEBOOK_ENDED" says in "removed"
//   whether the stored one went (one that stayed is told here, with why).
//
// Main thread only; the request itself runs on the request library's
// network thread and reports here on the main thread.

#include "platform/NotificationCenter.h"
#include "sharing/FBSignIn.h"
#include "sharing/HRHTTPRequestDelegate.h"
#include "sharing/UploadProgressWindow.h"
#include "sharing/UploadText.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace tessaly {

class HRFormDataRequest;
class HRHTTPRequest;
class HRNetworkQueue;

class FacebookUploaderObject : public QObject, public FBSignInDelegate, public HRProgressDelegate {
 public:
  // Shows an alert on the main window.
  using AlertPresenter = std::function<void(const UploadAlert& alert)>;

  explicit FacebookUploaderObject(QObject* parent = nullptr);
  ~FacebookUploaderObject() override;

  // Registers the observers.
  void awakeFromNib();

  // ---- notification handlers
  void NotifyShareButtonClicked(const Notification& note);
  void StartFacebookVideoUploader(const Notification& note);
  void UploadCancelled(const Notification& note);
  void SignoutFacebook(const Notification& note);

  // ---- the road
  void UploadToFaceBook();
  void FacebookSigninSuccess();
  void uploadFacebookNow();
  // FBSignInDelegate
  void tokenResult(const QVariantMap& result) override;
  void requestResult(const QVariantMap& result) override;
  void willShowUINotification(FBSignIn* signIn) override;
  // HRProgressDelegate (the queue's upload progress)
  void setProgress(float fraction) override;
  // The queue's finish and failure callbacks.
  void postFinished(HRHTTPRequest* request);
  void postFailed(HRHTTPRequest* request);

  // ---- state
  FBSignIn* fb() const { return fb_; }
  const std::shared_ptr<HRNetworkQueue>& networkQueue() const { return networkQueue_; }
  const QVariantMap& fbUploadLimit() const { return fbUploadLimit_; }
  void setFbUploadLimit(const QVariantMap& limits) { fbUploadLimit_ = limits; }
  float uploadSize() const { return uploadSize_; }
  const UploadProgressWindow& progressWnd() const { return progressWnd_; }

  // ---- seams
  void setMainWindow(QWidget* window);
  void setAlertPresenter(AlertPresenter presenter) { alertPresenter_ = std::move(presenter); }
  void setBrowserOpener(FBSignIn::BrowserOpener opener);

  // ---- texts and tables
  // Share option "Privacy" as the JSON object text of the form field.
  static QString privacyJSON(int privacy);
  // "%.2f MB / %.2f MB" above 1 MB sent, else "%.2f KB / %.2f MB".
  static QString sizeText(float fraction, float sizeMB);
  static QString progressText(float fraction, float sizeMB);
  // Why a movie of `bytes` bytes and `seconds` seconds may not go up under
  // `limits` ("size" in bytes, "length" in seconds; absent or 0: no limit);
  // "" when it may.
  static QString limitProblem(const QVariantMap& limits, qint64 bytes, double seconds);
  // The upload address for a token (https, or loopback for tests).
  static QUrl uploadURL(const QUrl& graphVideoURL, const QString& accessToken);

 private:
  FBSignIn* signIn();
  void askForToken(bool cached);
  void endUpload(bool success, const QString& text, const QString& detail = {});
  void displayAlert(const UploadAlert& alert);

  QPointer<FBSignIn> fb_;
  std::shared_ptr<HRNetworkQueue> networkQueue_;
  QVariantMap fbUploadLimit_;
  UploadProgressWindow progressWnd_;
  float uploadSize_ = 0.0f;
  bool cancelled_ = false;
  bool uploading_ = false;
  bool triedFreshToken_ = false;
  QPointer<QWidget> mainWindow_;
  AlertPresenter alertPresenter_;
  FBSignIn::BrowserOpener browserOpener_;
  std::vector<ObserverGuard> observers_;
};

}  // namespace tessaly

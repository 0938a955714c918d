#pragma once
// Uploads the finished movie to the video service. Driven only by
// notifications (registered by awakeFromNib):
// - "NOTIFY_SHARE_OPTION_BUTTON_CLICK" with choice 1: "ServiceName" becomes
//   "YouTube" and the user is signed in (the stored OAuth 2.0 tokens, else the
//   browser sign-in window); success posts "NOTIFY_UPLOAD_SIGNIN_SUCCESS".
// - "NOTIFY_CONTINUE_UPLOAD_VIDEO" while "ServiceName" is "YouTube": the
//   encoded movie goes up as a resumable upload of an upload entry, with its
//   progress and its end shown in the handed-over export progress window.
// - "NOTIFY_CANCEL_ENCODING_VIDEO": the running upload stops; nothing calls
//   back afterwards.
// - "NOTIFY_SIGNOUT_YOUTUBE": the stored tokens are removed and the service
//   stops signing requests.
//
// The client identifier and secret and the developer key are settings
// (GDataServiceSettings). One service object serves the whole process.
//
// Main thread only.

#include "gdata/clients/youtube/GDataServiceGoogleYouTube.h"
#include "gdata/oauth2/HFOAuth2WindowController.h"
#include "platform/NotificationCenter.h"
#include "sharing/UploadProgressWindow.h"
#include "sharing/UploadText.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <vector>

namespace tessaly {

class GDataEntryBase;

class YouTubeUploaderObject : public QObject {
 public:
  // Shows an alert on the main window.
  using AlertPresenter = std::function<void(const UploadAlert& alert)>;

  explicit YouTubeUploaderObject(QObject* parent = nullptr);
  ~YouTubeUploaderObject() override;

  // Registers the observers.
  void awakeFromNib();

  // ---- notification handlers
  void NotifyShareButtonClicked(const Notification& note);
  void StartYouTubeVideoUploader(const Notification& note);
  void UploadCancelled(const Notification& note);
  void SignoutYoutube(const Notification& note);

  // ---- the road
  // Looks the stored tokens up off the main thread, then signs in with them
  // or opens the sign-in window (on the main thread).
  void UploadYouTube();
  void signinYoutube();
  void windowControllerFinishedWithAuth(HFOAuth2WindowController& controller, const HFOAuth2Authentication::Ptr& auth,
                                        const ErrorPtr& error);
  void YouTubeSigninSuccess();
  // The process-wide service, set up for this uploader on every use.
  static GDataServiceGoogleYouTube::Ptr youTubeService();
  void uploadVideoFile();
  void ticketHasDeliveredByteCount(const GDataServiceTicketPtr& ticket, qint64 delivered, qint64 total);
  void uploadTicketFinishedWithEntry(const GDataServiceTicketPtr& ticket, const GDataObjectPtr& entry,
                                     const ErrorPtr& error);
  void displayAlert(const UploadAlert& alert);

  // ---- state
  const GDataServiceTicketPtr& uploadTicket() const { return mUploadTicket; }
  void setUploadTicket(const GDataServiceTicketPtr& ticket) { mUploadTicket = ticket; }
  const QUrl& uploadLocationURL() const { return mUploadLocationURL; }
  void setUploadLocationURL(const QUrl& url) { mUploadLocationURL = url; }
  bool bUploadingInProgress() const { return bUploadingInProgress_; }
  const UploadProgressWindow& progressWnd() const { return progressWnd_; }
  const HFOAuth2WindowController::Ptr& signInController() const { return signInController_; }

  // ---- seams
  // The window sheets and alerts belong to (default: the active window).
  void setMainWindow(QWidget* window) { mainWindow_ = window; }
  void setAlertPresenter(AlertPresenter presenter) { alertPresenter_ = std::move(presenter); }
  void setBrowserOpener(HFOAuth2WindowController::BrowserOpener opener) { browserOpener_ = std::move(opener); }

  // ---- texts and tables
  // "%.2f KB / %.2f MB" below 1,048,577 bytes sent, else "%.2f MB / %.2f MB".
  static QString sizeText(qint64 delivered, qint64 total);
  // The window's text for d of t bytes (localised).
  static QString progressText(qint64 delivered, qint64 total);
  struct Privacy {
    bool isPrivate = false;
    QString listPermission;
  };
  // Share option "Privacy": 0 public, 1 unlisted, anything else private.
  static Privacy privacyForOption(int privacy);
  // The upload entry for the movie at `path` (null when it cannot be read),
  // with the title, description and privacy of the share options.
  static std::shared_ptr<GDataEntryBase> uploadEntryForMovie(const QString& path, const QVariantMap& shareOptions,
                                                             QString* error);

 private:
  QWidget* mainWindow() const;
  void cancelUpload();

  GDataServiceTicketPtr mUploadTicket;
  QUrl mUploadLocationURL;
  UploadProgressWindow progressWnd_;
  bool bUploadingInProgress_ = false;
  bool lookingUpToken_ = false;  // the stored tokens are being looked up
  HFOAuth2WindowController::Ptr signInController_;
  QPointer<QWidget> mainWindow_;
  AlertPresenter alertPresenter_;
  HFOAuth2WindowController::BrowserOpener browserOpener_;
  std::vector<ObserverGuard> observers_;
};

}  // namespace tessaly

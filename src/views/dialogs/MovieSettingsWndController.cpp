/*
 * Builds the share settings dialog, then windowDidLoad fills it from the open project's share
 * options. The service name read there picks the icon, the privacy list and the default video
 * size. On OK the text fields and list indices are written back into that same options map, which
 * is held by reference. The run then ends and the export notification is posted.
 */
#include "views/dialogs/MovieSettingsWndController.h"

#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "views/ViewsConstants.h"
#include "views/dialogs/DialogResources.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaly {

MovieSettingsWndController::MovieSettingsWndController(QWidget* parent) : QDialog(parent) {
  setObjectName(views::kNibMovieSettingsWnd);
  setModal(true);

  serviceIcon_ = new QLabel(this);
  serviceIcon_->setAlignment(Qt::AlignCenter);
  titleTextField_ = new QLineEdit(this);
  descriptionTextField_ = new QPlainTextEdit(this);
  // With this set, Tab moves to the next control instead of typing a tab into the description.
  descriptionTextField_->setTabChangesFocus(true);
  descriptionTextField_->setFixedHeight(80);
  videoSizePopup_ = new QComboBox(this);
  privacyPopup_ = new QComboBox(this);
  labelPrivacy_ = new QLabel(localized(views::kTextPrivacy), this);
  okButton_ = new QPushButton(localized(views::kTextOK), this);
  // Makes Return press OK.
  okButton_->setDefault(true);
  cancelButton_ = new QPushButton(localized(views::kTextCancel), this);
  connect(okButton_, &QPushButton::clicked, this, [this] { OKButtonClicked(); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { CancelButtonClicked(); });

  auto* form = new QFormLayout;
  form->addRow(localized(views::kTextTitle), titleTextField_);
  form->addRow(localized(views::kTextDescription), descriptionTextField_);
  form->addRow(localized(views::kTextVideoSize), videoSizePopup_);
  form->addRow(labelPrivacy_, privacyPopup_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancelButton_);
  buttons->addWidget(okButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(serviceIcon_);
  layout->addLayout(form);
  layout->addLayout(buttons);

  // Runs last because it fills controls that must already exist.
  windowDidLoad();
}

void MovieSettingsWndController::windowDidLoad() {
  auto project = SlideshowProject::mainProject();
  // Must be set before addVideoSizeOptions, which picks the default size from it.
  serviceName_ = project->shareOptionsDict().value(model::kShareServiceName).toString();

  addVideoSizeOptions({localized(views::kTextSize360p), localized(views::kTextSize540p),
                       localized(views::kTextSize720p), localized(views::kTextSize1080p)});
  QString icon;
  if (serviceName_ == views::kServiceFacebook) {
    icon = views::kIconFacebook;
    addPrivacyOptions({localized(views::kTextPrivacyEveryone), localized(views::kTextPrivacyFriendsOfFriends),
                       localized(views::kTextPrivacyOnlyFriends), localized(views::kTextPrivacyOnlyMe)});
  } else if (serviceName_ == views::kServiceYouTube) {
    icon = views::kIconYouTube;
    // Unlike the Facebook titles, these are not localised.
    addPrivacyOptions({QString::fromLatin1(views::kTextPrivacyPublic), QString::fromLatin1(views::kTextPrivacyUnlisted),
                       QString::fromLatin1(views::kTextPrivacyPrivate)});
  } else if (serviceName_ == views::kServicePhotoLibrary) {
    // A movie file gets only an icon; any other service name gets no icon and no privacy entries.
    icon = views::kIconVideoFile;
  }
  // Only the uploads have a privacy choice.
  const bool upload = serviceName_ == views::kServiceFacebook || serviceName_ == views::kServiceYouTube;
  // For a non-upload the hidden list stays empty, so its current index is -1.
  privacyPopup_->setVisible(upload);
  labelPrivacy_->setVisible(upload);
  if (!icon.isEmpty()) serviceIcon_->setPixmap(dialogPixmap(icon));
}

void MovieSettingsWndController::addVideoSizeOptions(const QStringList& titles) {
  videoSizePopup_->clear();
  videoSizePopup_->addItems(titles);
  // For example, "PhotoLibrary" selects index 3 ("HD - 1080p"), while "YouTube" or "Facebook"
  // select index 2 ("HD - 720p").
  videoSizePopup_->setCurrentIndex(serviceName_ == views::kServicePhotoLibrary ? 3 : 2);
}

void MovieSettingsWndController::addPrivacyOptions(const QStringList& titles) {
  privacyPopup_->clear();
  privacyPopup_->addItems(titles);
}

void MovieSettingsWndController::OKButtonClicked() {
  // A reference: every insert below changes the project's options directly.
  QVariantMap& options = SlideshowProject::mainProject()->shareOptionsDict();
  const QString title = titleTextField_->text();
  // An empty field writes nothing, so a title stored earlier in the options is kept.
  if (!title.isEmpty()) options.insert(views::kShareTitle, title);
  const QString description = descriptionTextField_->toPlainText();
  if (!description.isEmpty()) options.insert(views::kShareDescription, description);
  options.insert(views::kShareVideoSize, videoSizePopup_->currentIndex());
  // Stores -1 when the service has no privacy list.
  options.insert(views::kSharePrivacy, privacyPopup_->currentIndex());
  // done() hides the window and ends the run once control returns to it, so
  // the export the notification starts (with its own modal progress window)
  // runs inside this call, as the main window controller expects.
  done(1);
  NotificationCenter::defaultCenter().post(views::kNotifyVideoInfoEditDone);
}

// Writes nothing to the share options and posts no notification, so no export starts.
void MovieSettingsWndController::CancelButtonClicked() { done(0); }

}  // namespace tessaly

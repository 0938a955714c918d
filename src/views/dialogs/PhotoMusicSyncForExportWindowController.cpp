/*
 * A modal dialog whose result tells the caller whether to go on with an export. The constructor
 * builds the labels and three buttons, wires them to the click methods and fills the labels
 * through windowDidLoad, which reuses the MusicSync line builders. The sync path reuses
 * confirmMusicSync, runMusicSync and musicSyncSucceeded rather than the combined helper.
 */
#include "views/dialogs/PhotoMusicSyncForExportWindowController.h"

#include "views/ViewsConstants.h"
#include "views/dialogs/MusicSync.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaly {

PhotoMusicSyncForExportWindowController::PhotoMusicSyncForExportWindowController(QWidget* parent)
    : QDialog(parent) {
  setObjectName(views::kNibPhotoMusicSyncForExportWindow);
  setModal(true);
  setWindowTitle(tr("Synchronize Music and Slideshow"));
  auto* question = new QLabel(tr("The photos and the songs of this music slideshow differ in length."), this);
  question->setWordWrap(true);
  musicInfoTextField_ = new QLabel(this);
  slideshowInfoTextField_ = new QLabel(this);
  cancelButton_ = new QPushButton(QString::fromLatin1(views::kTextCancel), this);
  ignoreButton_ = new QPushButton(tr("Ignore"), this);
  syncButton_ = new QPushButton(tr("Synchronize"), this);
  // Synchronize is the default button, so Return triggers it.
  syncButton_->setDefault(true);
  connect(cancelButton_, &QPushButton::clicked, this, [this] { cancelButtonClicked(); });
  connect(ignoreButton_, &QPushButton::clicked, this, [this] { ignoreButtonClicked(); });
  connect(syncButton_, &QPushButton::clicked, this, [this] { syncButtonClicked(); });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cancelButton_);
  buttons->addStretch(1);
  buttons->addWidget(ignoreButton_);
  buttons->addWidget(syncButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(question);
  layout->addWidget(musicInfoTextField_);
  layout->addWidget(slideshowInfoTextField_);
  layout->addLayout(buttons);
  // Filling the lines here means they already hold the project's figures when exec() shows the
  // dialog.
  windowDidLoad();
}

void PhotoMusicSyncForExportWindowController::windowDidLoad() {
  musicInfoTextField_->setText(musicSyncSongsLine());
  slideshowInfoTextField_->setText(musicSyncPhotosLine());
}

void PhotoMusicSyncForExportWindowController::ignoreButtonClicked() { done(1); }

void PhotoMusicSyncForExportWindowController::syncButtonClicked() {
  if (!confirmMusicSync(this)) return;
  const QVariantMap result = runMusicSync();
  // Success closes at once with 1 and shows no result alert; only a failure shows the description.
  if (musicSyncSucceeded(result)) {
    done(1);
    return;
  }
  showMusicSyncResult(this, result);
  windowDidLoad();  // the lines show where things stand now
}

// 0 is QDialog's Rejected value, the same result that Escape and the close box give through
// reject.
void PhotoMusicSyncForExportWindowController::cancelButtonClicked() { done(0); }

}  // namespace tessaly

/*
 * A modal editor for a project name and music-video flag that stores its results in members rather
 * than in the project. Controls are built in the constructor but filled only on first show,
 * through showEvent and windowDidLoad, so bForNewProject can still be changed after construction.
 * Every way out, OK or reject, copies the controls into the members before done().
 */
#include "views/dialogs/ProjectPropertyWindowController.h"

#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "platform/Bundle.h"
#include "views/ViewsConstants.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaly {

ProjectPropertyWindowController::ProjectPropertyWindowController(QWidget* parent)
    : QDialog(parent), strProjectName_(QString::fromLatin1(model::kTextNewProject)) {
  setObjectName(views::kNibProjectPropertyWindow);
  setModal(true);
  nameTextField_ = new QLineEdit(this);
  musicVideoButton_ = new QCheckBox(tr("Music video (slides follow the songs)"), this);
  okButton_ = new QPushButton(localized(views::kTextOK), this);
  okButton_->setDefault(true);
  connect(okButton_, &QPushButton::clicked, this, [this] { okButtonClicked(); });
  // Cancel does what the close box and Escape do.
  cancelButton_ = new QPushButton(localized(views::kTextCancel), this);
  // Not auto-default, so Return keeps going to OK.
  cancelButton_->setAutoDefault(false);
  connect(cancelButton_, &QPushButton::clicked, this, [this] { reject(); });

  auto* form = new QFormLayout;
  form->addRow(tr("Project name:"), nameTextField_);
  form->addRow(QString(), musicVideoButton_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancelButton_);
  buttons->addWidget(okButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
}

void ProjectPropertyWindowController::windowDidLoad() {
  loaded_ = true;
  // For a new project the members keep what the caller set, starting from the constructor's name
  // and false.
  if (!bForNewProject_) {
    auto project = SlideshowProject::mainProject();
    bMusicVideo_ = project->bIsMusicSideshow();
    strProjectName_ = project->strProjectTitle();
  }
  nameTextField_->setText(strProjectName_);
  musicVideoButton_->setChecked(bMusicVideo_);
}

void ProjectPropertyWindowController::showEvent(QShowEvent* event) {
  // The caller sets bForNewProject between making the window and running it.
  if (!loaded_) windowDidLoad();
  QDialog::showEvent(event);
}

void ProjectPropertyWindowController::getDataFromController() {
  strProjectName_ = nameTextField_->text();
  bMusicVideo_ = musicVideoButton_->isChecked();
}

void ProjectPropertyWindowController::okButtonClicked() {
  getDataFromController();
  done(1);
}

void ProjectPropertyWindowController::closeEvent(QCloseEvent* event) {
  event->accept();
  // Only a visible dialog is rejected, so the values are copied and the result set once; a close
  // after done() has hidden it adds nothing.
  if (isVisible()) reject();
}

// Escape reaches this override too: typing "Trip" and pressing Escape leaves strProjectName() as
// "Trip" with result 0.
void ProjectPropertyWindowController::reject() {
  getDataFromController();
  done(0);
}

}  // namespace tessaly

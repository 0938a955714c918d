/*
 * A preferences dialog that mixes per-project settings (durations, repeat) with class-wide export
 * settings (output folder, movie format) and sign-out requests. The constructor builds and wires
 * the controls, registers one observer per service through watchSignouts and loads values with
 * windowDidLoad. Sign-out clicks only post a request and bump a counter; the answer arrives later
 * as an ended notification, which the matching observer may turn into an alert.
 */
#include "views/dialogs/SlideshowOptionsWndController.h"

#include "model/SlideshowProject.h"
#include "platform/NotificationCenter.h"
#include "views/ViewsConstants.h"
#include "views/dialogs/DialogPrompts.h"
#include "views/dialogs/DurationSliders.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tessaly {

SlideshowOptionsWndController::SlideshowOptionsWndController(QWidget* parent) : QDialog(parent) {
  setObjectName(views::kNibSlideshowOptions);
  setWindowTitle(tr("Preferences"));

  durations_ = new DurationSliders(this);
  btnRepeat_ = new QCheckBox(tr("Repeat slideshow"), this);
  outputVideoPathTextField_ = new QLineEdit(this);
  // Read-only, so the path changes only through buttonBrowseClicked.
  outputVideoPathTextField_->setReadOnly(true);
  btnBrowserOutputPath_ = new QPushButton(tr("Browse..."), this);
  mp4ButtonCell_ = new QRadioButton("MP4", this);
  movButtonCell_ = new QRadioButton("MOV", this);
  // The group keeps MP4 and MOV exclusive; it has no ids, as each button has its own click
  // handler.
  auto* formats = new QButtonGroup(this);
  formats->addButton(mp4ButtonCell_);
  formats->addButton(movButtonCell_);
  btnSignoutYouTube_ = new QPushButton(tr("Sign out of YouTube"), this);
  btnSignoutFacebook_ = new QPushButton(tr("Sign out of Facebook"), this);
  auto* close = new QPushButton(tr("Close"), this);

  connect(btnRepeat_, &QCheckBox::clicked, this, [this] { buttonRepeatClicked(); });
  connect(btnBrowserOutputPath_, &QPushButton::clicked, this, [this] { buttonBrowseClicked(); });
  connect(mp4ButtonCell_, &QRadioButton::clicked, this, [this] { mp4ButtonCellClicked(); });
  connect(movButtonCell_, &QRadioButton::clicked, this, [this] { movButtonCellClicked(); });
  connect(btnSignoutYouTube_, &QPushButton::clicked, this, [this] { buttonSignoutYouTubeClicked(); });
  connect(btnSignoutFacebook_, &QPushButton::clicked, this, [this] { buttonSignoutFacebookClicked(); });
  connect(close, &QPushButton::clicked, this, [this] { CloseWnd(); });
  watchSignouts(youTubeSignouts_, views::kNotifySignoutYoutubeEnded, views::kTextYouTubeSigninCleared);
  watchSignouts(facebookSignouts_, views::kNotifySignoutFacebookEnded, views::kTextFacebookSigninCleared);

  auto* output = new QHBoxLayout;
  output->addWidget(outputVideoPathTextField_, 1);
  output->addWidget(btnBrowserOutputPath_);
  auto* format = new QHBoxLayout;
  format->addWidget(mp4ButtonCell_);
  format->addWidget(movButtonCell_);
  format->addStretch(1);
  auto* form = new QFormLayout;
  form->addRow(tr("Output folder:"), output);
  form->addRow(tr("Movie format:"), format);
  auto* signout = new QHBoxLayout;
  signout->addWidget(btnSignoutYouTube_);
  signout->addWidget(btnSignoutFacebook_);
  auto* closeRow = new QHBoxLayout;
  closeRow->addStretch(1);
  closeRow->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(durations_);
  layout->addWidget(btnRepeat_);
  layout->addLayout(form);
  layout->addLayout(signout);
  layout->addLayout(closeRow);

  windowDidLoad();
}

void SlideshowOptionsWndController::watchSignouts(SignoutAsks& asks, const char* endedName, const char* cleared) {
  auto& center = NotificationCenter::defaultCenter();
  // asks is a member of this window, so capturing it by reference lasts as long as the guard
  // stored in it.
  asks.ended = ObserverGuard(center, center.addObserver(endedName, [this, &asks, cleared](const Notification& note) {
    // count is the number of this window's requests still unanswered: after two clicks it is 2,
    // two ended notes bring it to 0, and a third note is ignored.
    if (asks.count == 0) return;  // another window's
    --asks.count;
    // The request counts as answered even when nothing was removed; only a removal raises the
    // alert.
    if (!note.userInfo.value(views::kKeySignoutRemoved).toBool()) return;
    DialogPrompts::alert(this, QString::fromLatin1(views::kTextAppName), QString::fromLatin1(cleared),
                         {QString::fromLatin1(views::kTextOK)});
  }));
}

void SlideshowOptionsWndController::windowDidLoad() {
  auto project = SlideshowProject::mainProject();
  durations_->loadFromProject();
  btnRepeat_->setChecked(project->bPlayLoop());
  outputVideoPathTextField_->setText(SlideshowProject::strOutputVideoPath());
  // Only the exact text "MP4" selects MP4; any other stored format, including "mp4", shows as MOV.
  if (SlideshowProject::strVideoOutputFormat() == "MP4")
    mp4ButtonCell_->setChecked(true);
  else
    movButtonCell_->setChecked(true);
  btnBrowserOutputPath_->setEnabled(false);
}

void SlideshowOptionsWndController::buttonRepeatClicked() {
  SlideshowProject::mainProject()->setBPlayLoop(btnRepeat_->isChecked());
  saveOpenProject();
}

void SlideshowOptionsWndController::buttonBrowseClicked() {
  const QString folder =
      DialogPrompts::chooseFolder(this, tr("Output Folder"), SlideshowProject::strOutputVideoPath());
  // An empty answer leaves the stored path and the field unchanged.
  if (folder.isEmpty()) return;
  SlideshowProject::setStrOutputVideoPath(folder);
  outputVideoPathTextField_->setText(folder);
}

// The format is a class-wide setting of SlideshowProject, so no project save follows.
void SlideshowOptionsWndController::mp4ButtonCellClicked() { SlideshowProject::setStrVideoOutputFormat("MP4"); }
void SlideshowOptionsWndController::movButtonCellClicked() { SlideshowProject::setStrVideoOutputFormat("MOV"); }

void SlideshowOptionsWndController::buttonSignoutYouTubeClicked() {
  // The stored sign-in is removed off the window's thread: whether it went
  // is known when the uploader answers.
  ++youTubeSignouts_.count;
  NotificationCenter::defaultCenter().post(views::kNotifySignoutYoutube);
}

void SlideshowOptionsWndController::buttonSignoutFacebookClicked() {
  // The same request-and-count pattern as YouTube, answered by the Facebook ended notification.
  ++facebookSignouts_.count;
  NotificationCenter::defaultCenter().post(views::kNotifySignoutFacebook);
}

// close() on a visible dialog goes through QDialog's reject, ending the run as the close box does.
void SlideshowOptionsWndController::CloseWnd() { close(); }

}  // namespace tessaly

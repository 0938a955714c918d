/*
 * A pane widget that mirrors the main project's music figures and music-slideshow flag and lets
 * the user change them. The constructor builds and colours the controls, then awakeFromNib loads
 * them. Clicks go through syncButtonClicked to the shared askAndSyncMusicAndSlideshow, and through
 * musicVideoCheckBoxClicked to the project, whose change other panes learn from the type
 * notification.
 */
#include "views/dialogs/PhotoMusicSyncViewController.h"

#include "model/SlideshowProject.h"
#include "platform/NotificationCenter.h"
#include "views/ViewsConstants.h"
#include "views/dialogs/OpenProjectEdits.h"
#include "views/dialogs/MusicSync.h"

#include <QCheckBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaly {

PhotoMusicSyncViewController::PhotoMusicSyncViewController(QWidget* parent) : QWidget(parent) {
  setObjectName(views::kNibPhotoMusicSyncViewController);
  musicInfoTextField_ = new QLabel(this);
  slideshowInfoTextField_ = new QLabel(this);
  musicSlideshowCheckBox_ = new QCheckBox(tr("Music slideshow"), this);
  syncButton_ = new QPushButton(tr("Synchronize"), this);
  connect(syncButton_, &QPushButton::clicked, this, [this] { syncButtonClicked(); });
  // clicked fires only on user clicks, not on setChecked, so awakeFromNib loading the box never
  // writes the value back.
  connect(musicSlideshowCheckBox_, &QCheckBox::clicked, this, [this] { musicVideoCheckBoxClicked(); });
  // The pane shows in a dark pop-over, as the duration pane does: its texts
  // are white to be read there.
  for (QWidget* w :
       std::initializer_list<QWidget*>{musicInfoTextField_, slideshowInfoTextField_, musicSlideshowCheckBox_}) {
    QPalette palette = w->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    w->setPalette(palette);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(musicInfoTextField_);
  layout->addWidget(slideshowInfoTextField_);
  layout->addWidget(musicSlideshowCheckBox_);
  layout->addWidget(syncButton_);
  awakeFromNib();
}

void PhotoMusicSyncViewController::awakeFromNib() {
  musicSlideshowCheckBox_->setChecked(SlideshowProject::mainProject()->bIsMusicSideshow());
  musicInfoTextField_->setText(musicSyncSongsLine());
  slideshowInfoTextField_->setText(musicSyncPhotosLine());
}

void PhotoMusicSyncViewController::syncButtonClicked() {
  // Posted before the question, so listeners hear of the click even when the user then answers NO.
  NotificationCenter::defaultCenter().post(views::kNotifyMusicSyncButtonClicked);
  askAndSyncMusicAndSlideshow(this);
}

void PhotoMusicSyncViewController::musicVideoCheckBoxClicked() {
  SlideshowProject::mainProject()->setBIsMusicSideshow(musicSlideshowCheckBox_->isChecked());
  saveOpenProject();
  // The notification goes out after the flag is set and saved, so the options pane's handler reads
  // the new value.
  NotificationCenter::defaultCenter().post(views::kNotifySlideshowTypeChanged);
}

}  // namespace tessaly

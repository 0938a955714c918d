/*
 * An options pane that edits the main project in place. The constructor builds three body widgets,
 * wraps each in a hidden IVInspectorView inside a scrolling container, wires the controls to the
 * click methods, loads values with initOptions and then starts observing the slideshow-type
 * notification. setupOptionsPanel must be called to put the sections into the container. Each
 * setting click writes one project value and calls saveOpenProject; the sync button hands off to
 * the shared music sync instead.
 */
#include "views/dialogs/SlideshowOptionsViewController.h"

#include "controls/IVInspectorView.h"
#include "model/MainObjectServices.h"
#include "model/SlideItem.h"
#include "model/SlideshowProject.h"
#include "platform/Bundle.h"
#include "views/ViewsConstants.h"
#include "views/dialogs/DurationSliders.h"
#include "views/dialogs/MusicSync.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tessaly {

namespace {

// Television system and aspect buttons, by the ids the settings read.
constexpr int kTvNtsc = 1;
constexpr int kTvPal = 2;
// Ids only need to be unique within a group, so the aspect group reuses 1 and 2.
constexpr int kAspectWide = 1;
constexpr int kAspectStandard = 2;

IVInspectorView* makeSection(QWidget* parent, const QString& name, QWidget* body) {
  auto* section = new IVInspectorView(parent);
  section->setName(name);
  section->setBody(body);
  section->hide();  // shown once the stack takes it
  return section;
}

}  // namespace

SlideshowOptionsViewController::SlideshowOptionsViewController(QWidget* parent) : QWidget(parent) {
  setObjectName(views::kNibSlideshowOptionsViewController);

  // Durations, apply to all, repeat.
  auto* timing = new QWidget;
  durations_ = new DurationSliders(timing);
  applyToAllButton_ = new QPushButton(tr("Apply to All"), timing);
  btnRepeat_ = new QCheckBox(tr("Repeat slideshow"), timing);
  auto* timingLayout = new QVBoxLayout(timing);
  timingLayout->addWidget(durations_);
  timingLayout->addWidget(applyToAllButton_);
  timingLayout->addWidget(btnRepeat_);

  // Music slideshow and synchronisation.
  auto* music = new QWidget;
  btnMusicSlidehsow_ = new QCheckBox(tr("Music slideshow"), music);
  syncButton_ = new QPushButton(tr("Synchronize Music and Slideshow"), music);
  auto* musicLayout = new QVBoxLayout(music);
  musicLayout->addWidget(btnMusicSlidehsow_);
  musicLayout->addWidget(syncButton_);

  // Television system and aspect ratio of the DVD.
  auto* tv = new QWidget;
  // The two groups make NTSC/PAL and 16:9/4:3 exclusive choices; the groups belong to this widget
  // while their buttons live in tv.
  tvMatrix_ = new QButtonGroup(this);
  videoAspectMatrix_ = new QButtonGroup(this);
  auto* tvLayout = new QGridLayout(tv);
  auto addChoice = [&](QButtonGroup* group, int id, const QString& title, int row, int column) {
    auto* button = new QRadioButton(title, tv);
    group->addButton(button, id);
    tvLayout->addWidget(button, row, column);
  };
  addChoice(tvMatrix_, kTvNtsc, "NTSC", 0, 0);
  addChoice(tvMatrix_, kTvPal, "PAL", 0, 1);
  addChoice(videoAspectMatrix_, kAspectWide, "16:9", 1, 0);
  addChoice(videoAspectMatrix_, kAspectStandard, "4:3", 1, 1);

  inspectorContainer_ = new IVInspectorViewContainer;
  textInspector_ = makeSection(inspectorContainer_, localized(views::kTextSlideshowDurations), timing);
  buttonInspector_ = makeSection(inspectorContainer_, localized(views::kTextMusicSlideshow), music);
  tvInspector_ = makeSection(inspectorContainer_, localized(views::kTextDvdVideo), tv);
  // setWidgetResizable lets the container stretch to the scroll area's width.
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setWidget(inspectorContainer_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll);

  connect(applyToAllButton_, &QPushButton::clicked, this, [this] { ApplyToAllButtonClicked(); });
  connect(btnRepeat_, &QCheckBox::clicked, this, [this] { buttonRepeatClicked(); });
  connect(btnMusicSlidehsow_, &QCheckBox::clicked, this, [this] { buttonMusicSlideshowClicked(); });
  connect(syncButton_, &QPushButton::clicked, this, [this] { buttonSyncMusicAndSlideshowClicked(); });
  // The clicked id is ignored; findSelectedButton reads the group's checkedId instead and uses the
  // group pointer to tell which setting changed.
  connect(tvMatrix_, &QButtonGroup::idClicked, this, [this] { findSelectedButton(tvMatrix_); });
  connect(videoAspectMatrix_, &QButtonGroup::idClicked, this, [this] { findSelectedButton(videoAspectMatrix_); });

  initOptions();
  // Registered after initOptions has set the box; the member guard holds the registration, whose
  // lambda captures this.
  typeObserver_ = ObserverGuard(NotificationCenter::defaultCenter(),
                                NotificationCenter::defaultCenter().addObserver(
                                    views::kNotifySlideshowTypeChanged,
                                    [this](const Notification&) { notifySlideshowTypeChanged(); }));
}

void SlideshowOptionsViewController::setupOptionsPanel() {
  // bSetupOK_ makes later calls do nothing, so the sections are never added twice.
  if (bSetupOK_) return;
  inspectorContainer_->addInspectorView(textInspector_, 0, true);
  inspectorContainer_->addInspectorView(buttonInspector_, 1, false);
  inspectorContainer_->addInspectorView(tvInspector_, 2, false);
  bSetupOK_ = true;
}

void SlideshowOptionsViewController::selectButton(QButtonGroup* group, int id) {
  // An id with no button leaves the group unchanged.
  if (QAbstractButton* button = group->button(id)) button->setChecked(true);
}

void SlideshowOptionsViewController::initOptions() {
  auto project = SlideshowProject::mainProject();
  durations_->loadFromProject();
  btnRepeat_->setChecked(project->bPlayLoop());
  // The project's booleans map to ids: PAL true selects id 2 and false id 1; 16:9 true selects id
  // 1 and false id 2.
  selectButton(tvMatrix_, project->bTVSystemPAL() ? kTvPal : kTvNtsc);
  selectButton(videoAspectMatrix_, project->bDVDVideoAspect16_9() ? kAspectWide : kAspectStandard);
  btnMusicSlidehsow_->setChecked(project->bIsMusicSideshow());
}

void SlideshowOptionsViewController::buttonRepeatClicked() {
  SlideshowProject::mainProject()->setBPlayLoop(btnRepeat_->isChecked());
  saveOpenProject();
}

void SlideshowOptionsViewController::findSelectedButton(QButtonGroup* matrix) {
  auto project = SlideshowProject::mainProject();
  // A group other than these two returns without saving.
  if (matrix == tvMatrix_)
    project->setBTVSystemPAL(tvMatrix_->checkedId() != kTvNtsc);
  else if (matrix == videoAspectMatrix_)
    project->setBDVDVideoAspect16_9(videoAspectMatrix_->checkedId() == kAspectWide);
  else
    return;
  saveOpenProject();
}

void SlideshowOptionsViewController::ApplyToAllButtonClicked() {
  stopShowBeforeEdit();
  auto project = SlideshowProject::mainProject();
  for (const SlideItemPtr& slide : project->slideshowArray()) {
    slide->setFSecTransitionDuration(project->fltTransitionDuration());
    if (slide->itemType() != SlideItem::kItemTypeVideo) slide->setFSecPhotoDuration(project->fltPhotoDuration());
  }
  // Posted after every slide is updated, so listeners see the full set of new durations.
  NotificationCenter::defaultCenter().post(views::kNotifyUpdateSlideItemDuration);
  // The slides' new durations are part of the stored project.
  saveOpenProject();
}

void SlideshowOptionsViewController::buttonMusicSlideshowClicked() {
  // Unlike the sync pane's box, this click posts no type notification.
  SlideshowProject::mainProject()->setBIsMusicSideshow(btnMusicSlidehsow_->isChecked());
  saveOpenProject();
}

// The return value is dropped; the shared helper handles the question, the sync, the refresh
// notice and the alert.
void SlideshowOptionsViewController::buttonSyncMusicAndSlideshowClicked() { askAndSyncMusicAndSlideshow(this); }

void SlideshowOptionsViewController::notifySlideshowTypeChanged() {
  // setChecked does not emit clicked, so following the other pane never triggers a second write or
  // save.
  btnMusicSlidehsow_->setChecked(SlideshowProject::mainProject()->bIsMusicSideshow());
}

}  // namespace tessaly

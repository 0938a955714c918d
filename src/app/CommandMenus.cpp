#include "app/CommandMenus.h"

#include "app/SlideshowMainObject.h"
#include "platform/Bundle.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <functional>

namespace tessaly {

namespace {

// Tags ride on the action's data; untagged items are always on.
QAction* addItem(QMenu* menu, const char* title, int tag, std::function<void()> command) {
  QAction* action = menu->addAction(localized(QString::fromLatin1(title)));
  action->setData(tag);
  QObject::connect(action, &QAction::triggered, menu, [command = std::move(command)] { command(); });
  return action;
}

void enableByTag(QMenu* menu, SlideshowMainObject* controller) {
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, controller] {
    for (QAction* action : menu->actions()) {
      if (!action->isSeparator()) action->setEnabled(controller->validateMenuItem(action->data().toInt()));
    }
  });
}

}  // namespace

void addCommandMenus(QMainWindow* window, SlideshowMainObject* controller) {
  if (!window || !controller) return;
  SlideshowMainObject* c = controller;
  QMenuBar* bar = window->menuBar();

  QMenu* edit = bar->addMenu(localized(QStringLiteral("Edit")));
  addItem(edit, "Theme...", 0, [c] { c->themeButtonClicked(); });
  addItem(edit, "Add Blank Slide", 0, [c] { c->AddBlankImageButtonClicked(); });
  addItem(edit, "Add Blank Image...", 0, [c] { c->AddBlankImageFromBundle(); });
  addItem(edit, "Add Video Clip...", 0, [c] { c->AddVideoItem_1(); });
  edit->addSeparator();
  addItem(edit, "Rotate", kTagRotate, [c] { c->RotateImageMenuItemClicked(); });
  addItem(edit, "Adjust Color", kTagColorAdjust, [c] { c->AdjustColorMenuItemClicked(); });
  addItem(edit, "Add Text", kTagCaption, [c] { c->menuItemAddTextClicked(); });
  addItem(edit, "Pan and Zoom", kTagPanZoom, [c] { c->menuItemPanZoomClicked(); });
  addItem(edit, "Record Slide Sound...", kTagSlideSound, [c] { c->showSoundRecoderWnd(); });
  edit->addSeparator();
  addItem(edit, "Arrange Slides...", kTagArrangeSlides, [c] { c->ArrangeSlideOrder(); });
  addItem(edit, "Delete Slide", kTagDeleteSlide, [c] { c->DeleteCurrentPhoto(); });
  enableByTag(edit, c);

  QMenu* music = bar->addMenu(localized(QStringLiteral("Music")));
  addItem(music, "Add Background Music...", 0, [c] { c->buttonAddMusicClcked(); });
  addItem(music, "Background Music List", 0, [c] { c->backgroundMusicListMenuItemClicked(); });
  addItem(music, "Synchronize Photos and Music", 0, [c] { c->syncPhotoMusicButtonClicked(); });
  addItem(music, "Play Mixed Audio", 0, [c] { c->playMixedAudio(); });
  enableByTag(music, c);

  QMenu* share = bar->addMenu(localized(QStringLiteral("Share")));
  addItem(share, "Create Movie File...", 0, [c] { c->ShareEncodeMovieButtonClick(); });
  addItem(share, "Upload to YouTube...", 0, [c] { c->ShareYouTubeButtonClick(); });
  addItem(share, "Upload to Facebook...", 0, [c] { c->ShareFacebbokButtonClick(); });
  addItem(share, "Burn DVD...", 0, [c] { c->shareButtonClicked(); });
  share->addSeparator();
  addItem(share, "Open Output Folder", 0, [c] { c->openOutputFolderMenuItemClicked(); });
  enableByTag(share, c);

  QMenu* help = bar->addMenu(localized(QStringLiteral("Help")));
  addItem(help, "Preferences...", 0, [c] { c->ShowApplicationOptions(); });
  addItem(help, "Website", 0, [c] { c->websiteMenuitemClicked(); });
  addItem(help, "Mobile Version", 0, [c] { c->iosVersionMenuitemClicked(); });
}

}  // namespace tessaly

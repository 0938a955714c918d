/*
 * Builds the main window's Edit, View, Music, Share and Help menus, each item calling one method
 * of the given controller. Plain items carry a tag, and as Edit, Music or Share opens, a pass asks
 * validateMenuItem about each one. Items with shortcuts carry their own rule and a "ruled"
 * property instead, and that pass skips them. View's two check marks are read back from the
 * project and the window whenever View opens.
 */
#include "app/CommandMenus.h"

#include "app/SlideshowMainObject.h"
#include "app/SlideshowWindowControllerObj.h"
#include "app/TimelineGeometry.h"
#include "model/SlideshowProject.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "views/ViewsConstants.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>

#include <functional>

namespace tessaly {

namespace {

// Tags ride on the action's data; untagged items are always on.
QAction* addItem(QMenu* menu, const char* title, int tag, std::function<void()> command) {
  QAction* action = menu->addAction(localized(QString::fromLatin1(title)));
  action->setData(tag);
  // The menu is the connection's context: once the menu is destroyed, the command no longer runs.
  QObject::connect(action, &QAction::triggered, menu, [command = std::move(command)] { command(); });
  return action;
}

// An item with a shortcut and a rule for when it is on. The menu shows the
// rule's answer while it is open; a shortcut may come at any other time, so
// the item stays on while the menu is closed and the rule is asked again
// when it fires.
QAction* addRuledItem(QMenu* menu, const char* title, const QList<QKeySequence>& shortcuts,
                      std::function<bool()> enabled, std::function<void()> command) {
  QAction* action = menu->addAction(localized(QString::fromLatin1(title)));
  action->setShortcuts(shortcuts);
  action->setProperty("ruled", true);
  QObject::connect(menu, &QMenu::aboutToShow, action, [action, enabled] { action->setEnabled(enabled()); });
  // Re-enabling on hide keeps the shortcut live, since a disabled action's shortcut does not fire.
  QObject::connect(menu, &QMenu::aboutToHide, action, [action] { action->setEnabled(true); });
  QObject::connect(action, &QAction::triggered, menu, [enabled, command = std::move(command)] {
    // A shortcut reaches here with the item on, so the rule is checked again before the command
    // runs.
    if (enabled()) command();
  });
  return action;
}

void enableByTag(QMenu* menu, SlideshowMainObject* controller) {
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, controller] {
    for (QAction* action : menu->actions()) {
      // Ruled items are skipped so this pass does not overwrite the answer of their own rule.
      if (!action->isSeparator() && !action->property("ruled").toBool())
        action->setEnabled(controller->validateMenuItem(action->data().toInt()));
    }
  });
}

int timelineStyle() {
  const auto project = SlideshowProject::currentProject();
  // With no current project the style is 0, so the ruler item is unchecked and the zoom items are
  // off.
  return project ? project->nTimelineStyle() : 0;
}

bool hasSlides() {
  const auto project = SlideshowProject::currentProject();
  // False both with no project and with an empty slide list, which turns off the first- and
  // last-slide items.
  return project && !project->slideshowArray().isEmpty();
}

void addViewMenu(QMenuBar* bar, SlideshowMainObject* c) {
  QMenu* view = bar->addMenu(localized(QStringLiteral("View")));
  // The ruler timeline (slides as long as they last) and its scale.
  QAction* ruler = view->addAction(localized(QStringLiteral("Timeline Ruler")));
  ruler->setCheckable(true);
  QObject::connect(ruler, &QAction::triggered, view, [c] { c->ChangeTimelineMode(); });
  const auto inRuler = [] { return timelineStyle() == 1; };
  const auto zoom = [c](int direction) {
    const auto project = SlideshowProject::mainProject();
    // timelineScaleStep is given the project's pixels per second and +1 or -1; its answer becomes
    // the timeline's new unit.
    c->TimelineUnitChanged(timelineScaleStep(project->nTimelinePixelPerSecond(), direction));
  };
  // Ctrl+= too, where "+" needs Shift.
  addRuledItem(view, "Zoom In Timeline",
               QKeySequence::keyBindings(QKeySequence::ZoomIn) << QKeySequence(Qt::CTRL | Qt::Key_Equal), inRuler,
               [zoom] { zoom(1); });
  addRuledItem(view, "Zoom Out Timeline", QKeySequence::keyBindings(QKeySequence::ZoomOut), inRuler,
               [zoom] { zoom(-1); });
  view->addSeparator();
  addRuledItem(view, "Select First Slide", {QKeySequence(Qt::CTRL | Qt::Key_Home)}, hasSlides,
               [c] { c->MoveCursorToFirstSlide(); });
  addRuledItem(view, "Select Last Slide", {QKeySequence(Qt::CTRL | Qt::Key_End)}, hasSlides,
               [c] { c->MoveCursorToLastSlide(); });
  view->addSeparator();
  // Toolbox posts a notification rather than calling the controller.
  addItem(view, "Toolbox", 0, [] {
    NotificationCenter::defaultCenter().post(QString::fromLatin1(views::kNotifyShowToolbarIconClick));
  });
  QAction* fullScreen = view->addAction(localized(QStringLiteral("Full Screen")));
  fullScreen->setCheckable(true);
  // F11 whatever the platform's own binding (none without a desktop theme).
  QList<QKeySequence> fullScreenKeys{QKeySequence(Qt::Key_F11)};
  // F11 stays first, and platform bindings are appended only when they differ from it, so an empty
  // platform list leaves F11 alone.
  for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::FullScreen)) {
    if (!fullScreenKeys.contains(key)) fullScreenKeys << key;
  }
  fullScreen->setShortcuts(fullScreenKeys);
  QObject::connect(fullScreen, &QAction::triggered, view, [c] {
    if (SlideshowWindowControllerObj* layout = c->outlets().wndCtrlObj) layout->toggleFullScreenClicked();
  });
  // The marks are read from the project and the window each time the menu opens, not trusted from
  // the actions' own toggling.
  QObject::connect(view, &QMenu::aboutToShow, view, [c, ruler, fullScreen] {
    ruler->setChecked(timelineStyle() == 1);
    fullScreen->setChecked(c->outlets().mainWindow && c->outlets().mainWindow->isFullScreen());
  });
}

}  // namespace

void addCommandMenus(QMainWindow* window, SlideshowMainObject* controller) {
  // A missing window or controller leaves the menu bar untouched.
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
  // Delete removes the selected slide where the slides are: in the timeline.
  QAction* remove = addRuledItem(edit, "Delete Slide", QKeySequence::keyBindings(QKeySequence::Delete),
                                 [c] { return c->validateMenuItem(kTagDeleteSlide); }, [c] { c->DeleteCurrentPhoto(); });
  // The tag rides on the action too, but the tag pass skips ruled items; the rule above asks the
  // same check itself.
  remove->setData(kTagDeleteSlide);
  if (QWidget* timeline = c->outlets().scrollView1) {
    // With the timeline-and-children context, Delete fires only while focus is inside the
    // timeline, so Delete pressed elsewhere in the window removes no slide; without that outlet
    // the action keeps Qt's window-wide default.
    remove->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    timeline->addAction(remove);
  }
  // Installed after every Edit item, so the pass covers each non-ruled one, tag 0 included.
  enableByTag(edit, c);

  addViewMenu(bar, c);

  QMenu* music = bar->addMenu(localized(QStringLiteral("Music")));
  addItem(music, "Add Background Music...", 0, [c] { c->buttonAddMusicClcked(); });
  addItem(music, "Background Music List", 0, [c] { c->backgroundMusicListMenuItemClicked(); });
  addItem(music, "Synchronize Photos and Music", 0, [c] { c->syncPhotoMusicButtonClicked(); });
  addItem(music, "Play Mixed Audio", 0, [c] { c->playMixedAudio(); });
  // Music and Share get the tag pass although all their items have tag 0, so validateMenuItem(0)
  // decides them.
  enableByTag(music, c);

  QMenu* share = bar->addMenu(localized(QStringLiteral("Share")));
  addItem(share, "Create Movie File...", 0, [c] { c->ShareEncodeMovieButtonClick(); });
  addItem(share, "Upload to YouTube...", 0, [c] { c->ShareYouTubeButtonClick(); });
  addItem(share, "Upload to Facebook...", 0, [c] { c->ShareFacebbokButtonClick(); });
  addItem(share, "Burn DVD...", 0, [c] { c->shareButtonClicked(); });
  addItem(share, "Create DVD Menu Movie...", 0, [c] { c->EncodeDVDMenu(); });
  share->addSeparator();
  addItem(share, "Open Output Folder", 0, [c] { c->openOutputFolderMenuItemClicked(); });
  enableByTag(share, c);

  // Help gets no tag pass, so its items are never disabled here.
  QMenu* help = bar->addMenu(localized(QStringLiteral("Help")));
  addItem(help, "Preferences...", 0, [c] { c->ShowApplicationOptions(); });
  addItem(help, "Website", 0, [c] { c->websiteMenuitemClicked(); });
  addItem(help, "Mobile Version", 0, [c] { c->iosVersionMenuitemClicked(); });
}

}  // namespace tessaly

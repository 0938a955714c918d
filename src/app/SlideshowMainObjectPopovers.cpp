// The controller's pop-overs: closing them, the music list from the menu,
// the music options' close and add buttons, the synchronisation pop-over,
// the slide duration pop-over, and the song information every import uses.

#include "app/SlideshowMainObject.h"

#include "app/AppConstants.h"
#include "views/ViewsConstants.h"
#include "app/MainWindowPopovers.h"
#include "model/SongImport.h"
#include "views/dialogs/PhotoMusicSyncViewController.h"
#include "views/timeline/MusicTimelineViewController.h"
#include "views/timeline/TimelineGeometry.h"
#include "model/SlideshowProject.h"
#include "platform/Dispatch.h"

#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

namespace tessaly {

using namespace app;

MainWindowPopovers& SlideshowMainObject::popovers() {
  if (!popovers_) {
    popovers_ = std::make_unique<MainWindowPopovers>(outlets_.mainWindow);
    popovers_->setTimelineRefreshHandler([this] { UpdateCurrentSlideItemDurationInfo(); });
  }
  return *popovers_;
}

void SlideshowMainObject::cloaseAttachedWindow(AWAttachedWindow* window) { popovers().cloaseAttachedWindow(window); }

void SlideshowMainObject::windowDidResignKey(AWAttachedWindow* window) { popovers().windowDidResignKey(window); }

void SlideshowMainObject::backgroundMusicListMenuItemClicked() {
  // The list opens as for a click on the song rows near the window's
  // bottom: 930 points from the left and 45 up from the bottom edge (kept
  // inside a narrower window). The receiver takes Qt's top-down window
  // coordinates, so the point is turned here; the screen point likewise.
  QPoint inWindow(930, 45);
  QPoint onScreen(1328, 122);
  if (QWidget* window = outlets_.mainWindow) {
    inWindow = TimelineGeometry::flipPoint(QPointF(std::min(930, window->width() - 1), 45), window->height()).toPoint();
    if (const QScreen* screen = window->screen())
      onScreen = TimelineGeometry::flipPoint(QPointF(onScreen), screen->geometry().height()).toPoint();
  }
  NotificationCenter::defaultCenter().post(kNotifyMusicTimelineClicked, {},
                                           {{kKeyMouseLocation, onScreen}, {kKeyLocationInWindow, inWindow}});
}

void SlideshowMainObject::notifyMusicOptionsCloseClicked(const Notification& note) {
  popovers().closeAndForget(MainWindowPopovers::MusicOptions);
  if (!note.userInfo.value(views::kKeyNeedLayoutMusicTimeLine).toBool()) return;
  std::weak_ptr<int> alive = alive_;
  Dispatch::asyncMain([this, alive] {
    if (!alive.expired()) rebuildSongRows();
  });
}

void SlideshowMainObject::rebuildSongRows() {
  const int scroll = outlets_.scrollView1 ? outlets_.scrollView1->horizontalScrollBar()->value() : 0;
  for (QWidget* row : std::as_const(musicSubviewArray_)) {
    row->hide();
    row->deleteLater();
  }
  musicSubviewArray_.clear();
  for (const MusicItemPtr& song : SlideshowProject::mainProject()->musicArray()) AddMusicItemSubView(song);
  if (musicTimelineViewController_) musicTimelineViewController_->respondMusicArrayChanged();
  layoutMusicSubViews();
  if (outlets_.scrollContentView) outlets_.scrollContentView->update();
  if (outlets_.scrollView1) outlets_.scrollView1->horizontalScrollBar()->setValue(scroll);
}

void SlideshowMainObject::notifyMusicOptionsAddMusicClicked(const Notification& note) {
  notifyMusicOptionsCloseClicked(note);
  buttonAddMusicClcked();
}

void SlideshowMainObject::syncPhotoMusicButtonClicked() {
  if (popovers().window(MainWindowPopovers::PhotoMusicSync)) {
    popovers().closeAndForget(MainWindowPopovers::PhotoMusicSync);
    return;
  }
  if (!outlets_.mainWindow) return;
  QPoint point(0, 0);
  if (outlets_.syncButton) {
    const QRect button = outlets_.syncButton->geometry();
    point = outlets_.syncButton->parentWidget()->mapTo(outlets_.mainWindow,
                                                       QPoint(button.left(), button.center().y()));
  }
  popovers().open(MainWindowPopovers::PhotoMusicSync, new PhotoMusicSyncViewController(), point, 0);
}

void SlideshowMainObject::notifyMusicSyncButtonClicked(const Notification&) {
  popovers().closeAndForget(MainWindowPopovers::PhotoMusicSync);
}

void SlideshowMainObject::notifySetDurationButtonClicked(const Notification& note) {
  if (outlets_.mainWindow) {
    outlets_.mainWindow->raise();
    outlets_.mainWindow->activateWindow();
  }
  const SlideItemPtr clicked = note.userInfo.value(kKeyClickedSlideItem).value<SlideItemPtr>();
  const auto& slides = SlideshowProject::mainProject()->slideshowArray();
  const int index = clicked ? int(slides.indexOf(clicked)) : -1;
  if (index < 0) return;
  setNCurrentSlideshowItemIndex(index);
  if (popovers().window(MainWindowPopovers::SetDuration)) {
    popovers().closeAndForget(MainWindowPopovers::SetDuration);
    return;
  }
  openDurationPopover(index, slides[index]);
}

void SlideshowMainObject::notifyUpdateSlideItemDuration(const Notification&) { UpdateCurrentSlideItemDurationInfo(); }

void SlideshowMainObject::UpdateCurrentSlideItemDurationInfo() {
  if (outlets_.scrollContentView) outlets_.scrollContentView->update();
}

void SlideshowMainObject::notifyCloseSlideItemDurationPanel(const Notification&) {
  popovers().closeAndForget(MainWindowPopovers::SetDuration);
  layoutMusicSubViews();
  UpdateCurrentSlideItemDurationInfo();
}

QVariantMap SlideshowMainObject::getMusicInfoDict(const QUrl& url) {
  return url.isLocalFile() ? tessaly::getMusicInfoDict(url.toLocalFile()) : QVariantMap();
}

}  // namespace tessaly

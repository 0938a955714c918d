/*
 * Keeps six views alive and puts one of them at a time into the container. awakeFromNib makes the
 * views once. show() takes out whatever view the container holds, then parents, lays out and shows
 * the requested one and records it in current_. A view outside the container has no parent, so the
 * object deletes all of them itself. The options and DVD switches reload their pane after showing
 * it, and refreshForOpenProject pushes a newly opened project into the panes.
 */
#include "views/dialogs/ImageBrowserObject.h"

#include "views/dialogs/DVDMenuViewController.h"
#include "views/dialogs/MediaBrowserView.h"
#include "views/dialogs/SlideshowOptionsViewController.h"
#include "views/panels/SlideThemeViewController.h"

#include <QVBoxLayout>

namespace tessaly {

// A zero-margin vertical layout is added only when the container has none, because show() calls
// container_->layout() without checking it.
ImageBrowserObject::ImageBrowserObject(QWidget* container, QObject* parent) : QObject(parent), container_(container) {
  if (container_ && !container_->layout()) {
    auto* layout = new QVBoxLayout(container_);
    layout->setContentsMargins(0, 0, 0, 0);
  }
}

ImageBrowserObject::~ImageBrowserObject() {
  // Views taken out of the container have no parent, so nothing else would free them; a null
  // QPointer deletes nothing.
  for (QWidget* view : views()) delete view;
}

QList<QWidget*> ImageBrowserObject::views() const {
  return {photo_, video_, music_, theme_, options_, dvdMenu_};
}

void ImageBrowserObject::awakeFromNib() {
  // photo_ marks that the views exist, so a second call creates no duplicates.
  if (photo_) return;
  createPhotoMediaView();
  createVideoMediaView();
  createMusicMediaView();
  theme_ = new SlideThemeViewController;
  options_ = new SlideshowOptionsViewController;
  dvdMenu_ = new DVDMenuViewController;
  // Only the photo browser starts in the container.
  show(photo_);
}

void ImageBrowserObject::createPhotoMediaView() { photo_ = new MediaBrowserView(MediaBrowserView::MediaType::Image); }
void ImageBrowserObject::createVideoMediaView() { video_ = new MediaBrowserView(MediaBrowserView::MediaType::Movie); }
void ImageBrowserObject::createMusicMediaView() { music_ = new MediaBrowserView(MediaBrowserView::MediaType::Audio); }

void ImageBrowserObject::removeAllSubViews() {
  if (!container_) return;
  for (QWidget* view : views()) {
    // Skips views not yet made and any view that is not in this container.
    if (!view || view->parentWidget() != container_) continue;
    if (container_->layout()) container_->layout()->removeWidget(view);
    view->hide();
    // Dropping the parent keeps the view alive while it is hidden; its deletion is left to the
    // destructor.
    view->setParent(nullptr);
  }
  current_ = nullptr;
}

void ImageBrowserObject::show(QWidget* view) {
  if (!container_) return;
  removeAllSubViews();
  // A null view, such as one asked for before awakeFromNib, leaves the container empty.
  if (!view) return;
  view->setParent(container_);
  container_->layout()->addWidget(view);
  // Gives the view the container's size at once, before the layout next arranges it.
  view->setGeometry(container_->rect());
  view->show();
  current_ = view;
}

void ImageBrowserObject::switchToPhotoMediaView() { show(photo_); }
void ImageBrowserObject::switchToVideoMediaView() { show(video_); }
void ImageBrowserObject::switchToMusicMediaView() { show(music_); }
void ImageBrowserObject::switchToThemeView() { show(theme_); }

void ImageBrowserObject::switchToOptionsView() {
  show(options_);
  if (!options_) return;
  options_->initOptions();
  options_->setupOptionsPanel();
}

void ImageBrowserObject::refreshForOpenProject() {
  if (theme_) theme_->selectCurrentTheme();
  // The options pane shows the project's values whether or not it is shown;
  // the DVD pane reads its settings (and probes the menu's song) when shown.
  if (options_) options_->initOptions();
  if (dvdMenu_) dvdMenu_->giveUpSongsOfClosedProject();
  // The DVD pane reloads only when it is the one shown; otherwise switchToDVDMenuView loads it
  // when it appears.
  if (dvdMenu_ && current_.data() == dvdMenu_) dvdMenu_->loadDVDMmenu();
}

void ImageBrowserObject::switchToDVDMenuView() {
  show(dvdMenu_);
  if (dvdMenu_) dvdMenu_->loadDVDMmenu();
}

MediaBrowserView* ImageBrowserObject::photoNodeViewController() const { return photo_; }
MediaBrowserView* ImageBrowserObject::videoNodeViewController() const { return video_; }
MediaBrowserView* ImageBrowserObject::musicNodeViewController() const { return music_; }
SlideThemeViewController* ImageBrowserObject::themeViewController() const { return theme_; }
SlideshowOptionsViewController* ImageBrowserObject::optionsViewController() const { return options_; }
DVDMenuViewController* ImageBrowserObject::dvdMenuViewController() const { return dvdMenu_; }

}  // namespace tessaly

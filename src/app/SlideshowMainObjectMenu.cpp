// Menu commands, menu item enabling, removing and moving slides, the refresh
// of the whole window for an opened project and the welcome picture.

#include "app/SlideshowMainObject.h"

#include "app/AppConstants.h"
#include "app/TimelineGeometry.h"
#include "platform/image/PictureDecodeRoute.h"
#include "views/ViewsConstants.h"
#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "platform/Bundle.h"
#include "platform/desktop/FileManagerReveal.h"
#include "platform/Dispatch.h"
#include "platform/ReadingStopScope.h"
#include "platform/image/ImageConstants.h"
#include "platform/image/ImageDecoder.h"
#include "platform/image/PhotoImportImages.h"
#include "render/NSGLView.h"
#include "render/SlideshowDirector.h"
#include "views/dialogs/ArrangeOrderWndController.h"
#include "views/timeline/MusicTimelineViewController.h"
#include "views/timeline/TimeLineCellViewController.h"
#include "views/dialogs/SlideshowOptionsWndController.h"
#include "views/dialogs/blankImageWndController.h"
#include "views/panels/PanZoomObject.h"
#include "views/panels/PanelImages.h"
#include "views/panels/SlideFontEditorObject.h"
#include "views/panels/SlideFontWndController.h"  // its header holds a guarded pointer to the panel

#include <QDir>
#include <QMainWindow>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>

#include <algorithm>

namespace tessaly {

using namespace app;

namespace {

// The indexes in range, each once, in increasing order.
QList<int> cleanIndexes(const QList<int>& indexes, qsizetype count) {
  QList<int> out;
  for (int i : indexes) {
    if (i >= 0 && i < count) out << i;
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace

void SlideshowMainObject::AdjustColorMenuItemClicked() {
  NotificationCenter::defaultCenter().post(views::kNotifyToolboxButtonClicked, QString::fromLatin1(views::kToolColorAdjust));
}

void SlideshowMainObject::RotateImageMenuItemClicked() {
  NotificationCenter::defaultCenter().post(views::kNotifyToolboxButtonClicked, QString::fromLatin1(views::kToolRotate));
}

void SlideshowMainObject::menuItemAddTextClicked() {
  // The caption editor edits the selected slide: a show stops first.
  stopPlaying();
  if (outlets_.fontEditorObj) outlets_.fontEditorObj->textButtonClicked();
}

void SlideshowMainObject::menuItemPanZoomClicked() {
  if (!outlets_.panZoomObj) return;
  // The panel shows its own picture of the selected slide: a show stops
  // first, through the preview's owner, and the stop selects its slide.
  stopPlaying();
  outlets_.panZoomObj->PanzoomButtonClicked();
  panZoomPanelOpened();
}

void SlideshowMainObject::AddBlankImageFromBundle() {
  stop();
  if (!blankImageWnd_) blankImageWnd_ = new blankImageWndController(outlets_.mainWindow);
  blankImageWnd_->show();
  blankImageWnd_->raise();
  blankImageWnd_->activateWindow();
}

void SlideshowMainObject::ArrangeSlideOrder() {
  stop();
  auto* arrange = new ArrangeOrderWndController(outlets_.mainWindow);
  arrange->setAttribute(Qt::WA_DeleteOnClose);
  arrange->setMainObject(this);
  arrange->show();
}

void SlideshowMainObject::ShowApplicationOptions() {
  if (optionsWnd_) {
    optionsWnd_->close();
    optionsWnd_->deleteLater();
    optionsWnd_ = nullptr;
  }
  optionsWnd_ = new SlideshowOptionsWndController(outlets_.mainWindow);
  optionsWnd_->show();
}

bool SlideshowMainObject::validateMenuItem(int tag) const {
  const auto project = SlideshowProject::currentProject();
  if (!project) return tag < kMenuTagNeedsPhoto && tag != 2000 && tag != 2001 && tag != 2002;
  const auto& slides = project->slideshowArray();
  const int current = nCurrentSlideshowItemIndex();
  if (tag == 2000 || tag == 2001 || tag == 2002) return !slides.isEmpty() && current >= 0;
  if (tag < kMenuTagNeedsPhoto) return true;
  return !slides.isEmpty() && current >= 0 && current < slides.size() &&
         slides[current]->itemType() != SlideItem::kItemTypeVideo;
}

void SlideshowMainObject::removeItemsAtIndexes(const QList<int>& indexes) {
  stop();
  auto project = SlideshowProject::mainProject();
  auto& slides = project->slideshowArray();
  const int current = nCurrentSlideshowItemIndex();
  const QList<int> gone = cleanIndexes(indexes, slides.size());
  for (auto it = gone.crbegin(); it != gone.crend(); ++it) slides.removeAt(*it);
  // A deleted clip's copy in the bundle goes with it, unless another slide uses it.
  removeUnusedClipCopies();
  layoutScrollImages();
  const qsizetype count = slides.size();
  // No selection counts as past the end: the last slide is then selected.
  // The preview shows the slide now selected, never one that is gone.
  if (static_cast<quint64>(static_cast<qint64>(current)) >= static_cast<quint64>(count)) {
    preview_->deleted(count > 0 ? int(count - 1) : -1);
  } else {
    preview_->deleted(current);
  }
  project->setBIsDirty(true);
  updateProjectInfo();
}

void SlideshowMainObject::moveItemsAtIndexes(const QList<int>& indexes, int toIndex) {
  stop();
  auto project = SlideshowProject::mainProject();
  auto& slides = project->slideshowArray();
  const QList<int> moved = cleanIndexes(indexes, slides.size());
  if (moved.isEmpty()) return;
  QList<SlideItemPtr> taken;
  for (int i : moved) taken << slides[i];
  for (auto it = moved.crbegin(); it != moved.crend(); ++it) slides.removeAt(*it);
  const auto before = std::count_if(moved.cbegin(), moved.cend(), [toIndex](int i) { return i < toIndex; });
  qsizetype at = std::clamp<qsizetype>(qsizetype(toIndex) - before, 0, slides.size());
  for (const SlideItemPtr& slide : taken) slides.insert(at++, slide);
  layoutScrollImages();
  if (outlets_.scrollContentView) outlets_.scrollContentView->update();
  // The first slide moved is the one selected and shown, as after a drag
  // along the timeline: the arrange window highlights the moved slides, and
  // the timeline and the preview agree with it.
  preview_->moved(static_cast<int>(slides.indexOf(taken.first())));
  project->setBIsDirty(true);
  updateProjectInfo();
}

void SlideshowMainObject::slideMoved(int to) {
  auto project = SlideshowProject::currentProject();
  if (!project || to < 0 || to >= project->slideshowArray().size()) return;
  layoutScrollImages();
  // The slide a person dragged is the one selected and shown after it.
  preview_->moved(to);
  project->setBIsDirty(true);
  updateProjectInfo();
}

void SlideshowMainObject::DeleteCurrentPhoto() {
  auto project = SlideshowProject::mainProject();
  const int current = nCurrentSlideshowItemIndex();
  if (current < 0 || current >= project->slideshowArray().size()) return;
  if (videoPlaybackCtrl_) stopVideoPreview();
  const int scroll = outlets_.scrollView1 ? outlets_.scrollView1->horizontalScrollBar()->value() : 0;
  removeItemsAtIndexes({current});
  if (outlets_.scrollView1) outlets_.scrollView1->horizontalScrollBar()->setValue(scroll);
}

void SlideshowMainObject::NotifyInsertBlankImage(const Notification& note) {
  const QString path = note.object.toString();
  if (path.isEmpty()) return;
  // Inserted at the selected slide (appended with none selected). The index
  // is this command's own: nSlideInsertIndex() belongs to the import, which
  // may still be placing its photos.
  const int current = nCurrentSlideshowItemIndex();
  const quint64 at = static_cast<quint64>(static_cast<qint64>(current));
  QString refusal;
  if (!addImageToProjectAt(QUrl::fromLocalFile(path), false, at, nullptr, nullptr, &refusal)) {
    if (!refusal.isEmpty())
      ShellPrompts::shared().alert(outlets_.mainWindow, localized(kTextBlankSlideNotMade), refusal);
    return;
  }
  // The blank slide took the selected place: it is selected and shown.
  setNCurrentSlideshowItemIndex(current);
}

void SlideshowMainObject::openOutputFolderMenuItemClicked() {
  const QString folder = SlideshowProject::strOutputVideoPath();
  std::weak_ptr<int> alive = alive_;
  revealInFileManager(folder, [this, alive, folder](bool opened) {
    if (opened || alive.expired()) return;
    ShellPrompts::shared().notice(outlets_.mainWindow, localized(QLatin1String(kTextNoFolderTitle)),
                                  localized(QLatin1String(kTextNoFolder)), QDir::toNativeSeparators(folder));
  });
}

void SlideshowMainObject::openAddress(const QString& address) {
  std::weak_ptr<int> alive = alive_;
  openWithDesktop(QUrl(address), [this, alive, address](bool opened) {
    if (opened || alive.expired()) return;
    ShellPrompts::shared().notice(outlets_.mainWindow, localized(QLatin1String(kTextNoBrowserTitle)),
                                  localized(QLatin1String(kTextNoBrowser)), address);
  });
}

void SlideshowMainObject::websiteMenuitemClicked() { openAddress(QLatin1String(kProductWebsite)); }
void SlideshowMainObject::iosVersionMenuitemClicked() { openAddress(QLatin1String(kMobileAppWebsite)); }
void SlideshowMainObject::iosVersionButtonClicked() { openAddress(QLatin1String(kMobileAppWebsite)); }

void SlideshowMainObject::refreshUIForOpenProject() {
  auto project = SlideshowProject::mainProject();
  if (!project->slideshowArray().isEmpty()) layoutScrollImages();
  for (QWidget* row : std::as_const(musicSubviewArray_)) {
    row->hide();
    row->deleteLater();
  }
  musicSubviewArray_.clear();
  for (const MusicItemPtr& song : project->musicArray()) AddMusicItemSubView(song);
  // Another project brings other songs: the strip follows them.
  if (musicTimelineViewController_) musicTimelineViewController_->respondMusicArrayChanged();
  layoutScrollImages();
  updateProjectInfo();
  if (auto director = directorObject()) director->initForNewProject();
  refreshTimelineThumbnails();
  // The clocks start again with the project shown.
  if (outlets_.timelineTimeText) outlets_.timelineTimeText->setText(showTimeText(0));
  if (outlets_.realTimeText) outlets_.realTimeText->setText(elapsedTimeText(0));
  // Opened (or made, or reopened at start-up): its first slide is selected
  // and shown, or the welcome picture for an empty project. The same
  // project refreshed again (the preview remade its context) keeps the
  // person's selection.
  if (project == previewProject_.lock()) {
    preview_->refresh();
  } else {
    previewProject_ = project;
    preview_->opened(project->slideshowArray().size());
    // The line beside the transport spoke of the other project's Play.
    hidePlayNotice();
  }
  layoutMusicSubViews();
  updateTimelineModeControls();
  // A preferences window left open shows (and edits) the open project.
  if (optionsWnd_) optionsWnd_->windowDidLoad();
}

// A slide's timeline picture: its thumbnail file, else one made from its
// picture. Any thread.
static QImage cellThumbnail(const QString& thumb, const QString& picture) {
  if (!thumb.isEmpty()) {
    // A thumbnail file is small; one that is not is read no larger than a
    // thumbnail is cut from.
    DecodeOptions options;
    options.maxSide = image::kThumbnailSourceMaxSide;
    const QImage image = PictureDecodeRoute::decodeFile(thumb, options).image;
    if (!image.isNull()) return image;
  }
  return PhotoImportImages::makeThumbnail(picture).image;
}

void SlideshowMainObject::refreshTimelineThumbnails() {
  // The files are named here, in the open project's folder: the thread
  // never reads another project's files of the same names.
  struct Work {
    QPointer<TimeLineCellViewController> cell;
    QString thumb;
    QString picture;
  };
  std::vector<Work> work;
  for (TimeLineCellViewController* cell : std::as_const(timelineCellViewArray_)) {
    if (const SlideItemPtr slide = cell ? cell->sItem() : nullptr)
      work.push_back({cell, slide->strThumbFileName(), slide->fileName()});
  }
  if (work.empty()) return;
  std::weak_ptr<int> alive = alive_;
  // A refresh still running gives way to this one, which sets every cell;
  // its decode under way is ended rather than finished.
  thumbnailsStop_.request_stop();
  thumbnailsStop_ = std::stop_source();
  const std::stop_token stop = thumbnailsStop_.get_token();
  // The thread only reads the files; every view change is made on the main
  // thread, where a cell that went away meanwhile is skipped. It is owned:
  // New, Open, close and quit stop it (ending the decode under way, whose
  // helper is ended, not waited for) and wait for it.
  thumbnailWorkers_.start(
      [this, alive, work, stop] {
        const ReadingStopScope scope(stop);
        for (const Work& item : work) {
          if (stop.stop_requested()) return;
          const QImage thumbnail = cellThumbnail(item.thumb, item.picture);
          if (stop.stop_requested()) return;
          Dispatch::asyncMain([this, alive, stop, cell = item.cell, thumbnail] {
            if (!alive.expired() && !stop.stop_requested() && cell) updateTimelineCellImageView(cell, thumbnail);
          });
        }
      },
      QStringLiteral("timeline thumbnails"));
}

void SlideshowMainObject::updateTimelineCellImageView(TimeLineCellViewController* cell, const QImage& thumbnail) {
  if (!cell) return;
  if (!thumbnail.isNull() && cell->photoThumbnailView()) {
    cell->photoThumbnailView()->setPixmap(QPixmap::fromImage(thumbnail));
  }
  if (cell->transitionIconView() && cell->sItem()) {
    const QString icon = cell->sItem()->transitionInfo().value(model::kTransitionImageName).toString();
    cell->transitionIconView()->setPixmap(panelImageNamed(icon.isEmpty() ? QString(views::kImageDice) : icon));
  }
}

void SlideshowMainObject::clearOpenGLWindow() {
  // The view has (re)made its context: it draws what the preview shows.
  preview_->refresh();
}

void SlideshowMainObject::showWelcomeScreen() {
  // Decoded once for the preview's size, off the GUI thread; a plain
  // picture shows until it comes (what showed before may be a slide that
  // has just been removed).
  const int side = std::max(previewPixelSize().width(), previewPixelSize().height());
  if (!welcomePicture_.isNull() && welcomeSide_ == side) {
    showImageInOpenGLWithMove_One_Texture(welcomePicture_);
    return;
  }
  showImageInOpenGLWithMove_One_Texture(QImage());
  const quint64 generation = stillGeneration_;
  std::weak_ptr<int> alive = alive_;
  askPreviewPicture(Bundle::main().pathForResource(kWelcomePicture, kWelcomePictureType),
                    [this, alive, generation, side](const QImage& picture, const QString&) {
                      if (alive.expired()) return;
                      welcomePicture_ = picture;
                      welcomeSide_ = side;
                      if (generation == stillGeneration_) showImageInOpenGLWithMove_One_Texture(picture);
                    });
}

}  // namespace tessaly

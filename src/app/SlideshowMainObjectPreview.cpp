// The selection and the still preview: while nothing plays, the preview
// shows the selected slide fitted over black; the first / previous / next /
// last buttons push from one slide to the next and bounce at either end.

#include "app/AppConstants.h"
#include "app/SlideshowMainObject.h"
#include "app/StillFrames.h"
#include "model/SlidePicture.h"
#include "model/SlideshowProject.h"
#include "platform/Dispatch.h"
#include "platform/image/ImageDecoder.h"
#include "render/NSGLView.h"
#include "render/SlideshowDirector.h"
#include "views/panels/SlideFontEditorObject.h"
#include "views/panels/SlideFontWndController.h"

#include <QWidget>

namespace tessaly {

namespace {

// A slide whose picture is not written yet is looked at this often.
constexpr int kReadinessPollMs = 100;
constexpr int kPushFrames = 20;

QImage pictureOfSlide(const SlideItem& slide) {
  auto project = SlideshowProject::currentProject();
  QVariantMap theme;
  if (project && project->themeManger()) theme = project->themeManger()->currentThemeDict();
  return SlidePicture::finishedPicture(slide, theme, 0);
}

QImage imageFile(const QString& path) {
  if (path.isEmpty()) return {};
  return ImageDecoder::decodeFile(path).image;
}

// The slide's picture when it is written, else its thumbnail.
QImage pictureOrThumbnail(const SlideItem& slide) {
  if (slide.iSItemReady()) {
    QImage picture = pictureOfSlide(slide);
    if (!picture.isNull()) return picture;
  }
  return imageFile(slide.strThumbFileName());
}

}  // namespace

// ---- Selection -------------------------------------------------------------------------

void SlideshowMainObject::setNCurrentSlideshowItemIndex(int index) {
  auto project = SlideshowProject::currentProject();
  if (project) project->setNCurrentSlideItem(static_cast<quint64>(static_cast<qint64>(index)));
  if (outlets_.scrollContentView) outlets_.scrollContentView->update();
  clearTimelineSelection();
  nCurrentSlideshowItemIndex_.store(index);
  if (!project || index < 0 || index >= project->slideshowArray().size()) {
    panZoomTempItem_.reset();
    return;
  }
  createTempSlideItem();
  // The caption editor follows the selection.
  if (outlets_.fontEditorObj) outlets_.fontEditorObj->setTextInfoDict(project->slideshowArray().at(index)->textInfo());
}

void SlideshowMainObject::clearTimelineSelection() { currentSelectedTimelineCellControl_ = nullptr; }

void SlideshowMainObject::setCurrentSlideshowOnTimeline(quint64) { clearTimelineSelection(); }

void SlideshowMainObject::createTempSlideItem() {
  panZoomTempItem_.reset();
  auto project = SlideshowProject::currentProject();
  const int index = nCurrentSlideshowItemIndex();
  if (!project || index < 0 || index >= project->slideshowArray().size()) return;
  if (const SlideItemPtr& slide = project->slideshowArray().at(index)) panZoomTempItem_ = slide->copy();
}

// ---- Showing a slide ----------------------------------------------------------------

void SlideshowMainObject::showCurrentItemPhoto(const SlideItemPtr& item) {
  if (!item) return;
  ++readinessWaitGeneration_;  // an earlier wait must not draw over this slide
  if (item->iSItemReady()) {
    if (item->itemType() == SlideItem::kItemTypeVideo)
      showVideoPlaybackView(item);
    else
      showSlideItemImage(item);
    return;
  }
  showImageByUsingBlock(item->strThumbFileName());
  moveItemToThreadArrayHead(item);
  waitUntilReadyAndShow(item);
}

void SlideshowMainObject::waitUntilReadyAndShow(const SlideItemPtr& item) {
  const quint64 generation = readinessWaitGeneration_;
  std::weak_ptr<int> alive = alive_;
  // The wait ends when the picture is written, when another slide is shown
  // meanwhile, or when the slide has left the project (its import failed).
  Dispatch::afterMain(kReadinessPollMs, [this, alive, item, generation] {
    if (alive.expired() || generation != readinessWaitGeneration_) return;
    auto project = SlideshowProject::currentProject();
    if (!project) return;
    if (!project->slideshowArray().contains(item)) {
      // The preview still shows the slide's thumbnail (black when the
      // photo could not be read): it shows the selection instead.
      if (!m_bPlaying()) showSelectedSlideStill();
      return;
    }
    if (item->iSItemReady()) {
      showSlideItemImage(item);
      return;
    }
    waitUntilReadyAndShow(item);
  });
}

void SlideshowMainObject::showSlideItemImage(const SlideItemPtr& item) {
  if (!item) return;
  stop();
  showImageInOpenGL(pictureOfSlide(*item));
}

void SlideshowMainObject::showImageByUsingBlock(const QString& path) { showImageInOpenGL(imageFile(path)); }

QSize SlideshowMainObject::previewPixelSize() const {
  auto project = SlideshowProject::currentProject();
  if (project && project->nWidthOpenGLView() > 0 && project->nHeightOpenGLView() > 0)
    return {project->nWidthOpenGLView(), project->nHeightOpenGLView()};
  return {1280, 720};
}

void SlideshowMainObject::presentStill(const QImage& frame, bool now) {
  const QSize size = previewPixelSize();
  g_screenRatio.store(static_cast<float>(size.width()) / static_cast<float>(size.height()));
  NSGLView* view = outlets_.opengGLView;
  if (!view) return;
  view->showStillImage(frame);
  // Animation frames are drawn one after the other at once; a single still
  // waits for the next paint (the view may be preparing its context now).
  if (now && view->isVisible()) view->repaint();
}

void SlideshowMainObject::showImageInOpenGL(const QImage& picture) {
  showImageInOpenGLWithMove_One_Texture(picture);
  previousTextureObj_ = picture;
}

void SlideshowMainObject::showImageInOpenGLWithMove_One_Texture(const QImage& picture) {
  presentStill(composeStillFrame(previewPixelSize(), picture));
}

void SlideshowMainObject::showImageInOpenGLWithMove_One_Texture(const QImage& picture, float movement,
                                                                 bool direction) {
  presentStill(composeStillFrame(previewPixelSize(), picture, bounceShift(movement, direction)), true);
}

void SlideshowMainObject::showImageInOpenGLWithMove_Two_Texture(const QImage& picture, float movement,
                                                                 bool direction) {
  presentStill(composePushFrame(previewPixelSize(), picture, previousTextureObj_, movement, direction), true);
}

void SlideshowMainObject::showItemPhotoWithMove(const SlideItemPtr& item, bool direction) {
  if (!item) return;
  const QImage picture = pictureOrThumbnail(*item);
  for (double m : bounceMovements()) showImageInOpenGLWithMove_One_Texture(picture, static_cast<float>(m), direction);
  showCurrentItemPhoto(item);
}

void SlideshowMainObject::showCurrentItemPhotoWithMove(const SlideItemPtr& item, bool direction) {
  if (!item) return;
  const bool ready = item->iSItemReady();
  const QImage picture = pictureOrThumbnail(*item);
  for (int i = 1; i <= kPushFrames; ++i)
    showImageInOpenGLWithMove_Two_Texture(picture, static_cast<float>(i) / kPushFrames, direction);
  previousTextureObj_ = picture;
  if (!ready) showCurrentItemPhoto(item);
}

// ---- Navigation --------------------------------------------------------------------------

void SlideshowMainObject::handleShowPhotoStepByStep(bool previous) {
  auto project = SlideshowProject::currentProject();
  if (!project || project->slideshowArray().isEmpty()) return;
  if (auto director = directorObject(); director && director->directorStatus() != 0) return;
  const QList<SlideItemPtr>& slides = project->slideshowArray();
  const int index = nCurrentSlideshowItemIndex();
  const int last = static_cast<int>(slides.size()) - 1;
  if (index < 0 || index > last) return;
  if (previous) {
    if (index == 0) {
      showItemPhotoWithMove(slides.first(), true);
      return;
    }
    setNCurrentSlideshowItemIndex(index - 1);
    showCurrentItemPhotoWithMove(slides.at(index - 1), false);
  } else {
    if (index == last) {
      showItemPhotoWithMove(slides.at(last), false);
      return;
    }
    setNCurrentSlideshowItemIndex(index + 1);
    showCurrentItemPhotoWithMove(slides.at(index + 1), true);
  }
}

void SlideshowMainObject::notifyFullScreenOperBtnClicked(const Notification& note) {
  stop();
  const QString button = note.userInfo.value(app::kButtonKey).toString();
  auto project = SlideshowProject::currentProject();
  const qsizetype count = project ? project->slideshowArray().size() : 0;
  if (button == QLatin1String(app::kButtonFirst)) {
    if (count == 0) return;
    if (nCurrentSlideshowItemIndex() == 0) {
      handleShowPhotoStepByStep(true);
    } else {
      setNCurrentSlideshowItemIndex(0);
      showCurrentItemPhotoWithMove(project->slideshowArray().first(), false);
    }
  } else if (button == QLatin1String(app::kButtonPrevious)) {
    handleShowPhotoStepByStep(true);
  } else if (button == QLatin1String(app::kButtonNext)) {
    handleShowPhotoStepByStep(false);
  } else if (button == QLatin1String(app::kButtonLast)) {
    if (count == 0) return;
    const int last = static_cast<int>(count) - 1;
    if (nCurrentSlideshowItemIndex() == last) {
      handleShowPhotoStepByStep(false);
    } else {
      setNCurrentSlideshowItemIndex(last);
      showCurrentItemPhotoWithMove(project->slideshowArray().last(), true);
    }
  } else {
    return;  // "play": the stop above was all
  }
  ensureCurrentSlideThumbnailVisible();
}

namespace {
void postPreviewButton(const char* button) {
  NotificationCenter::defaultCenter().post(app::kNotifyFullScreenOperBtnClicked, {},
                                           {{app::kButtonKey, QString::fromLatin1(button)}});
}
}  // namespace

void SlideshowMainObject::showNextImage() { postPreviewButton(app::kButtonNext); }
void SlideshowMainObject::showPreviousImage() { postPreviewButton(app::kButtonPrevious); }
void SlideshowMainObject::showFirsttImage() { postPreviewButton(app::kButtonFirst); }
void SlideshowMainObject::showLastImage() { postPreviewButton(app::kButtonLast); }

void SlideshowMainObject::WindowSizeChanged(const Notification&) {
  if (auto director = directorObject(); director && director->directorStatus() != 0) {
    // The next display tick draws the playing frame at the new size.
    if (outlets_.opengGLView) outlets_.opengGLView->update();
    return;
  }
  showSelectedSlideStill();
}

void SlideshowMainObject::showSelectedSlideStill() {
  auto project = SlideshowProject::currentProject();
  const int index = nCurrentSlideshowItemIndex();
  if (project && index >= 0 && index < project->slideshowArray().size())
    showCurrentItemPhoto(project->slideshowArray().at(index));
  else
    showWelcomeScreen();
}

}  // namespace tessaly

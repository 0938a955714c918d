// The selection and the still preview: while nothing plays, the preview
// shows the selected slide fitted over black; the first / previous / next /
// last buttons push from one slide to the next and bounce at either end.

#include "app/AppConstants.h"
#include "app/SlideshowMainObject.h"
#include "app/StillFrames.h"
#include "model/SlidePicture.h"
#include "model/SlideshowProject.h"
#include "platform/Dispatch.h"
#include "platform/ReadingStopScope.h"
#include "platform/image/ImageDecoder.h"
#include "platform/image/PictureAsks.h"
#include "render/NSGLView.h"
#include "render/SlideshowDirector.h"
#include "views/panels/SlideFontEditorObject.h"
#include "views/panels/SlideFontWndController.h"

#include <QWidget>

#include <algorithm>
#include <utility>

namespace tessaly {

namespace {

constexpr int kPushFrames = 20;

QVariantMap currentThemeDict() {
  auto project = SlideshowProject::currentProject();
  if (project && project->themeManger()) return project->themeManger()->currentThemeDict();
  return {};
}

// The longest side a picture fitted into a preview of `view` size can have:
// pictures for the preview are asked no larger.
int drawnSide(QSize view) { return std::max(view.width(), view.height()); }

}  // namespace

// ---- Selection -------------------------------------------------------------------------

void SlideshowMainObject::setNCurrentSlideshowItemIndex(int index) { preview_->selected(index); }

void SlideshowMainObject::applySelection(int index) {
  auto project = SlideshowProject::currentProject();
  if (project) project->setNCurrentSlideItem(static_cast<quint64>(static_cast<qint64>(index)));
  if (outlets_.scrollContentView) outlets_.scrollContentView->update();
  clearTimelineSelection();
  nCurrentSlideshowItemIndex_.store(index);
  if (!project || index < 0 || index >= project->slideshowArray().size()) {
    panZoomTempItem_.reset();
    dropPanelAsk();
    return;
  }
  createTempSlideItem();
  showPanZoomMotion();
  // The caption editor follows the selection.
  if (outlets_.fontEditorObj) outlets_.fontEditorObj->setTextInfoDict(project->slideshowArray().at(index)->textInfo());
}

void SlideshowMainObject::clearTimelineSelection() { currentSelectedTimelineCellControl_ = nullptr; }

void SlideshowMainObject::setCurrentSlideshowOnTimeline(quint64) { clearTimelineSelection(); }

void SlideshowMainObject::createTempSlideItem() {
  // The panel's picture on its way is for the working copy before.
  panZoomTempItem_.reset();
  dropPanelAsk();
  auto project = SlideshowProject::currentProject();
  const int index = nCurrentSlideshowItemIndex();
  if (!project || index < 0 || index >= project->slideshowArray().size()) return;
  const SlideItemPtr& slide = project->slideshowArray().at(index);
  if (!slide) return;
  panZoomTempItem_ = slide->copy();
  // A slide's copy starts unturned; the working copy carries the stored
  // turns, so the pan-and-zoom panel shows them and its Set Start / Set End
  // Frame keep them instead of writing zero over them.
  panZoomTempItem_->setRotate_x_start(slide->rotate_x_start());
  panZoomTempItem_->setRotate_y_start(slide->rotate_y_start());
  panZoomTempItem_->setRotate_z_start(slide->rotate_z_start());
  panZoomTempItem_->setRotate_x_end(slide->rotate_x_end());
  panZoomTempItem_->setRotate_y_end(slide->rotate_y_end());
  panZoomTempItem_->setRotate_z_end(slide->rotate_z_end());
}

// ---- What the preview shows ----------------------------------------------------------

void SlideshowMainObject::presentPreview(bool again) {
  const PreviewState::Shows shows = preview_->shows();
  // Whatever is presented now replaces a colour sample: one still to come
  // is not shown. A sample on screen stays until its slide's still replaces it.
  endColorSample();
  const SlideItemPtr sampled = std::exchange(sampleOnScreen_, nullptr);
  // The slide the pan-and-zoom panel's picture on screen shows, if any.
  const SlideItemPtr panelShown = std::exchange(panelOnScreen_, nullptr);
  if (shows == PreviewState::Shows::Playing || shows == PreviewState::Shows::Road) {
    // Another picture takes the preview: no slide's still is shown, and
    // one still on its way is not wanted any more.
    stillSlide_.reset();
    ++stillGeneration_;
    return;
  }
  if (shows == PreviewState::Shows::Panel) {
    // The pan-and-zoom panel's picture of the selected slide: its working
    // copy as the panel edits it.
    if (SlideItemPtr working = panZoomTempItem()) {
      // The slide's still, or its panel picture, stands in until the
      // panel's picture comes.
      panelOnScreen_ = stillSlide_ ? stillSlide_ : panelShown;
      stillSlide_.reset();
      ++stillGeneration_;
      showCurrentItemEditingPanZoom(working);
      return;
    }
  }
  auto project = SlideshowProject::currentProject();
  const QList<SlideItemPtr> slides = project ? project->slideshowArray() : QList<SlideItemPtr>();
  const int index = preview_->selection();
  if (shows == PreviewState::Shows::Welcome || slides.isEmpty()) {
    stillSlide_.reset();
    ++stillGeneration_;
    showWelcomeScreen();
    return;
  }
  if (index >= 0 && index < slides.size()) {
    // The slide's colour sample stands in for its thumbnail.
    if (sampled && sampled == slides.at(index)) fetchStillPicture(sampled);
    else showStill(slides.at(index), again);
    return;
  }
  // Nothing selected: a slide still in the show stays; one that left it
  // (deleted, refused) is not shown any more.
  if (stillSlide_ && slides.contains(stillSlide_)) return;
  stillSlide_.reset();
  ++stillGeneration_;
  showImageInOpenGL(QImage());
}

void SlideshowMainObject::showCurrentItemPhoto(const SlideItemPtr& item) { showStill(item, false); }

void SlideshowMainObject::showStill(const SlideItemPtr& item, bool again) {
  if (!item) return;
  const bool same = item == stillSlide_;
  if (same && !again) return;  // shown, or its picture is on its way
  // The thumbnail (80 x 70) stands in until the picture is there; the
  // picture on screen stays until the thumbnail comes. A slide drawn again
  // keeps its picture meanwhile.
  fetchStillPicture(item, !same);
}

void SlideshowMainObject::fetchStillPicture(const SlideItemPtr& item, bool thumbnail) {
  stillSlide_ = item;
  stillFinished_ = false;
  stillPicture_ = QImage();
  ++stillGeneration_;
  stillStandIn_ = std::make_shared<StillStandIn>();
  if (thumbnail) loadStillThumbnail(item);
  else stillStandIn_->set(previousTextureObj_);
  if (item->iSItemReady()) {
    loadStillPicture(item);
    return;
  }
  // Its picture is written next; slidePicturesWrittenByImport() brings it
  // in. A slide no import will write keeps its thumbnail.
  moveItemToThreadArrayHead(item);
}

void SlideshowMainObject::loadStillThumbnail(const SlideItemPtr& item) {
  const quint64 generation = stillGeneration_;
  std::shared_ptr<StillStandIn> standIn = stillStandIn_;
  std::weak_ptr<int> alive = alive_;
  const QString path = item->strThumbFileName();
  if (path.isEmpty()) {
    // No thumbnail yet: a plain picture until the finished one comes.
    showImageInOpenGL(QImage());
    return;
  }
  askPreviewPicture(path, [this, alive, generation, standIn](const QImage& thumbnail, const QString&) {
    // Late for its still, or the finished picture came first: not shown. A
    // thumbnail that cannot be read shows as a plain picture.
    if (alive.expired() || generation != stillGeneration_ || stillFinished_) return;
    // A push or bounce under way moves it from now on; the still is shown
    // when the animation ends (or at once when none runs).
    standIn->set(thumbnail);
    showImageInOpenGL(thumbnail);
  });
}

void SlideshowMainObject::askPreviewPicture(const QString& path, PictureAsks::Answer answer) {
  if (previewAsk_) previewAsk_->drop();
  previewAsk_ = PictureAsks::newBatch();
  if (path.isEmpty()) return;
  if (!previewPictures_) previewPictures_ = std::make_unique<PictureAsks>(QStringLiteral("preview pictures"));
  DecodeOptions options;
  options.maxSide = drawnSide(previewPixelSize());
  previewPictures_->ask(previewAsk_, path, options, std::move(answer));
}

void SlideshowMainObject::loadStillPicture(const SlideItemPtr& item) {
  if (!stillLoader_) stillLoader_ = std::make_unique<SerialQueue>(QStringLiteral("still preview"));
  const quint64 generation = stillGeneration_;
  stillWanted_->store(generation);
  // The loader reads a copy: the slide may be edited on the main thread
  // meanwhile, and another project may open before it runs, whose files
  // it must not read in place of this one's.
  const SlideItemPtr copy = item->copyInFolder(SlideshowProject::openProjectContentsPath());
  const QVariantMap theme = currentThemeDict();
  const QSize size = previewPixelSize();
  std::shared_ptr<std::atomic<quint64>> wanted = stillWanted_;
  std::shared_ptr<StillStandIn> standIn = stillStandIn_;
  std::weak_ptr<int> alive = alive_;
  stillLoader_->async([this, alive, wanted, generation, copy, theme, size, standIn,
                       decodesEnd = stillDecodesEnd_.get_token()] {
    if (wanted->load() != generation) return;  // another still was asked for since
    const ReadingStopScope scope(decodesEnd);
    // Made no larger than the preview draws it (the push and bounce draw
    // it at the preview's size too): a slide's picture of any size costs
    // the preview's pixels here.
    QImage picture = SlidePicture::finishedPicture(*copy, theme, 0, drawnSide(size));
    if (wanted->load() != generation) return;
    QImage frame = composeStillFrame(size, picture);
    Dispatch::asyncMain([this, alive, generation, standIn, picture = std::move(picture), frame = std::move(frame)] {
      if (alive.expired() || generation != stillGeneration_) return;
      if (picture.isNull()) return;  // unreadable: the thumbnail stays
      stillFinished_ = true;
      stillPicture_ = picture;
      previousTextureObj_ = picture;
      standIn->set(picture);
      presentStill(frame);
    });
  });
}

void SlideshowMainObject::slidePicturesWrittenByImport(const SlideItemPtr& item) {
  // A turn pressed while it was written comes next, and its end shows the
  // turned still: the upright one is not shown for the moment between.
  const bool turnFollows = turnsWaiting_.count(item) % 4 != 0;
  if (item && item == stillSlide_ && !stillFinished_ && !turnFollows) loadStillPicture(item);
  // The pan-and-zoom panel waiting for this slide's picture asks for it now.
  auto project = SlideshowProject::currentProject();
  const int index = nCurrentSlideshowItemIndex();
  if (item && !turnFollows && preview_->shows() == PreviewState::Shows::Panel && project && index >= 0 &&
      index < project->slideshowArray().size() && project->slideshowArray().at(index) == item) {
    panelPictureStale();
    preview_->panelChanged();
  }
  turnWaitingSlide(item);
}

void SlideshowMainObject::showImageByUsingBlock(const QString& path) {
  const quint64 generation = stillGeneration_;
  std::weak_ptr<int> alive = alive_;
  askPreviewPicture(path, [this, alive, generation](const QImage& picture, const QString&) {
    if (alive.expired() || generation != stillGeneration_) return;
    showImageInOpenGL(picture);
  });
}

QSize SlideshowMainObject::previewPixelSize() const {
  auto project = SlideshowProject::currentProject();
  if (project && project->nWidthOpenGLView() > 0 && project->nHeightOpenGLView() > 0)
    return {project->nWidthOpenGLView(), project->nHeightOpenGLView()};
  return {1280, 720};
}

void SlideshowMainObject::presentStill(const QImage& frame) {
  const QSize size = previewPixelSize();
  g_screenRatio.store(static_cast<float>(size.width()) / static_cast<float>(size.height()));
  if (NSGLView* view = outlets_.opengGLView) view->showStillImage(frame);
}

void SlideshowMainObject::presentStillAnimation(int frames, std::function<QImage(QSize view, int index)> picture,
                                                std::shared_ptr<const StillStandIn> last) {
  const QSize size = previewPixelSize();
  g_screenRatio.store(static_cast<float>(size.width()) / static_cast<float>(size.height()));
  NSGLView* view = outlets_.opengGLView;
  if (!view) return;
  // The pictures, and the still the animation ends on, are composed on the
  // preview's drawing thread from the pictures the functions hold.
  view->showStillAnimation({frames, [size, picture = std::move(picture)](int index) { return picture(size, index); },
                            [size, last = std::move(last)] { return composeStillFrame(size, last->picture()); }});
}

void SlideshowMainObject::showImageInOpenGL(const QImage& picture) {
  showImageInOpenGLWithMove_One_Texture(picture);
  previousTextureObj_ = picture;
}

void SlideshowMainObject::showImageInOpenGLWithMove_One_Texture(const QImage& picture) {
  presentStill(composeStillFrame(previewPixelSize(), picture));
}

std::shared_ptr<const SlideshowMainObject::StillStandIn> SlideshowMainObject::animatedPicture(
    const SlideItemPtr& item) {
  // A slide that is not the still shown becomes it: its thumbnail, then its
  // finished picture (or the import's) are asked for, and the animation
  // moves each as it comes. Nothing is decoded on the GUI thread.
  if (item != stillSlide_) fetchStillPicture(item, true);
  return stillStandIn_;
}

void SlideshowMainObject::showItemPhotoWithMove(const SlideItemPtr& item, bool direction) {
  if (!item) return;
  const std::shared_ptr<const StillStandIn> picture = animatedPicture(item);
  const QList<double> movements = bounceMovements();
  presentStillAnimation(
      static_cast<int>(movements.size()),
      [picture, movements, direction](QSize view, int i) {
        return composeStillFrame(view, picture->picture(), bounceShift(movements.at(i), direction));
      },
      picture);
  // The animation ends on the picture it moved (composed with the
  // animation's pictures).
  previousTextureObj_ = picture->picture();
}

void SlideshowMainObject::showCurrentItemPhotoWithMove(const SlideItemPtr& item, bool direction) {
  if (!item) return;
  const QImage previous = previousTextureObj_;
  const std::shared_ptr<const StillStandIn> picture = animatedPicture(item);
  presentStillAnimation(
      kPushFrames,
      [picture, previous, direction](QSize view, int i) {
        return composePushFrame(view, picture->picture(), previous, static_cast<double>(i + 1) / kPushFrames,
                                direction);
      },
      picture);
  previousTextureObj_ = picture->picture();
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
    // The push moves the still shown out: it is drawn before the selection
    // changes, which then finds its slide shown.
    showCurrentItemPhotoWithMove(slides.at(index - 1), false);
    setNCurrentSlideshowItemIndex(index - 1);
  } else {
    if (index == last) {
      showItemPhotoWithMove(slides.at(last), false);
      return;
    }
    showCurrentItemPhotoWithMove(slides.at(index + 1), true);
    setNCurrentSlideshowItemIndex(index + 1);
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
      showCurrentItemPhotoWithMove(project->slideshowArray().first(), false);
      setNCurrentSlideshowItemIndex(0);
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
      showCurrentItemPhotoWithMove(project->slideshowArray().last(), true);
      setNCurrentSlideshowItemIndex(last);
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
  // The still is composed at the preview's size: again at the new one.
  preview_->refresh();
}

}  // namespace tessaly

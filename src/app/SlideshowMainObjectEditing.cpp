// Editing commands on the project's theme or on the selected slide: theme,
// timeline cell clicks and their pop-overs, transitions, pan and zoom,
// caption, rotation, colour adjustment and the wood-textured blank slide.

#include "app/SlideshowMainObject.h"

#include "app/AppConstants.h"
#include "app/ColorSampleWorker.h"
#include "app/PictureEditQueue.h"
#include "views/ViewsConstants.h"
#include "app/MainWindowPopovers.h"
#include "app/SlideStillRenderer.h"
#include "model/MediaFileNames.h"
#include "model/ModelConstants.h"
#include "model/SlidePicture.h"
#include "model/SlideshowProject.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/ReadingStopScope.h"
#include "platform/image/ImageConstants.h"
#include "platform/image/ImageWriter.h"
#include "platform/image/TexturePixels.h"
#include "render/NSGLView.h"
#include "render/QuartzUtils.h"
#include "render/RenderConstants.h"
#include "render/SlideshowDirector.h"
#include "views/panels/PanZoomObject.h"
#include "views/panels/PhotoDurationViewController.h"
#include "views/timeline/TimelineGeometry.h"
#include "views/panels/SlideThemeViewController.h"
#include "views/panels/TransitionSelectViewController.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace tessaly {

using namespace app;

namespace {

// The selected slide, or null when the index names none.
SlideItemPtr slideAt(int index) {
  auto project = SlideshowProject::mainProject();
  const auto& slides = project->slideshowArray();
  return index >= 0 && index < slides.size() ? slides[index] : nullptr;
}

}  // namespace

// ---- Theme ---------------------------------------------------------------------------------

void SlideshowMainObject::themeButtonClicked() {
  stop();
  if (popovers().isOpen(MainWindowPopovers::Theme) || !outlets_.mainWindow) return;
  // The top middle of the theme button; from the menu without one, the top
  // middle of the window's content.
  QPoint point(outlets_.mainWindow->width() / 2, 40);
  if (outlets_.themeButton) {
    const QRect button = outlets_.themeButton->geometry();
    const QPoint top = outlets_.themeButton->parentWidget()->mapTo(outlets_.mainWindow, button.topLeft());
    point = QPoint(top.x() + button.width() / 2, top.y());
  }
  popovers().open(MainWindowPopovers::Theme, new SlideThemeViewController(), point, 9);
}

void SlideshowMainObject::SlideshowThemeSelected(const Notification& note) {
  popovers().closeAndForget(MainWindowPopovers::Theme);
  stop();
  auto project = SlideshowProject::mainProject();
  auto themes = project->themeManger();
  const QVariantMap theme = note.object.toMap();
  if (theme.contains(model::kThemeID)) themes->setCurrentThemeID(theme.value(model::kThemeID).toInt());
  if (auto director = directorObject()) director->SlideshowThemeChanged(themes->currentThemeDict());
  for (const SlideItemPtr& slide : project->slideshowArray()) themes->setSlideItemFromCurrentTheme(*slide);
  project->setBIsDirty(true);
}

// ---- Cell clicks ---------------------------------------------------------------------------------

void SlideshowMainObject::notifyTimelineCellClicked(const Notification& note) {
  stop();
  // The preview's owner shows the project's own slide (not the working
  // copy): a slide still being imported gets its picture made next.
  setNCurrentSlideshowItemIndex(note.object.toInt());
}

QPoint SlideshowMainObject::timelinePopoverPoint(const QRectF& rectInContent) const {
  // The rectangle's horizontal middle, 18 points below its top; its top is
  // its largest y, as the document counts y upwards.
  const QPointF inDocument(rectInContent.center().x(), rectInContent.y() + rectInContent.height() - kTimelinePopoverDrop);
  const int height = outlets_.scrollContentView ? outlets_.scrollContentView->height() : kTimelineContentHeight;
  const QPoint point = TimelineGeometry::flipPoint(inDocument, height).toPoint();
  if (outlets_.scrollContentView && outlets_.mainWindow) return outlets_.scrollContentView->mapTo(outlets_.mainWindow, point);
  return point;
}

// The shared start of the two timeline pop-over clicks: stop, select the
// slide (the preview shows it). The slide, or null when the index names none.
static SlideItemPtr selectAndShow(SlideshowMainObject& controller, int index) {
  controller.stop();
  controller.setNCurrentSlideshowItemIndex(index);
  return slideAt(index);
}

void SlideshowMainObject::notifyTimelineCellTransitionClicked(const Notification& note) {
  SlideItemPtr slide = selectAndShow(*this, note.object.toInt());
  if (!slide) return;
  // A second click on a transition icon closes the picker.
  if (popovers().window(MainWindowPopovers::SetTransition)) {
    popovers().closeAndForget(MainWindowPopovers::SetTransition);
    return;
  }
  auto* picker = new TransitionSelectViewController();
  picker->selectTransitionInfo(slide->transitionInfo());
  popovers().open(MainWindowPopovers::SetTransition, picker, timelinePopoverPoint(slide->rectTransitionIcon()), 3);
}

void SlideshowMainObject::notifyTimelineCellDurationClicked(const Notification& note) {
  const int index = note.object.toInt();
  SlideItemPtr slide = selectAndShow(*this, index);
  if (!slide) return;
  if (popovers().window(MainWindowPopovers::SetDuration)) {
    popovers().closeAndForget(MainWindowPopovers::SetDuration);
    return;
  }
  openDurationPopover(index, slide);
}

void SlideshowMainObject::openDurationPopover(int index, const SlideItemPtr& slide) {
  const int height = outlets_.scrollContentView ? outlets_.scrollContentView->height() : kTimelineContentHeight;
  const QRectF anchor(index * kTimelineCellWidth, 0, kTimelinePhotoWidth, height);
  auto* panel = new PhotoDurationViewController();
  panel->setCurrentSlideItem(slide);
  popovers().open(MainWindowPopovers::SetDuration, panel, timelinePopoverPoint(anchor), 3);
}

// ---- Transitions ------------------------------------------------------------------------------------

void SlideshowMainObject::TransitionEffectSelected(const Notification& note) {
  popovers().closeAndForget(MainWindowPopovers::SetTransition);
  if (outlets_.mainWindow) outlets_.mainWindow->activateWindow();
  auto project = SlideshowProject::mainProject();
  SlideItemPtr current = slideAt(nCurrentSlideshowItemIndex());
  if (!current) return;
  // The slides a show draws are edited only while it does not play.
  stopPlaying();
  const QVariantMap transition = note.object.toMap();
  if (project->bApplyTransitionToAll()) {
    for (const SlideItemPtr& slide : project->slideshowArray()) slide->setTransitionInfo(transition);
  } else {
    current->setTransitionInfo(transition);
  }
  project->setBIsDirty(true);
  if (outlets_.scrollContentView) outlets_.scrollContentView->update();
}

// ---- Pan and zoom -----------------------------------------------------------------------------------------

void SlideshowMainObject::PanZoomValueChanged(const Notification& note) {
  // The panel shows its own picture and stores into the slide: a show
  // stops first (the panel then edits the slide it stopped on, whose
  // motion the stop's selection put into the controls; the change made is
  // put back into them below).
  const bool wasPlaying = m_bPlaying();
  stopPlaying();
  SlideItemPtr working = panZoomTempItem();
  if (!working) return;

  const QVariantMap change = note.object.toMap();
  const QString name = change.value(render::kDragName).toString();
  const double value = change.value(render::kDragValue).toDouble();
  auto project = SlideshowProject::mainProject();
  if (name == QLatin1String(views::kPanZoomScale)) {
    working->setZoomStart(value / 50.0);
    preview_->panelChanged();
  } else if (name == QLatin1String(views::kPanZoomRotate)) {
    working->setRotate_z_start(value);
    preview_->panelChanged();
  } else if (name == QLatin1String(render::kDragPan)) {
    // The drag moves the picture by its share of the reference screen; the
    // y axis points the other way.
    QPointF start = working->panStartPoint();
    start.rx() += change.value(render::kDragDeltaX).toDouble() / project->nScreenWidth();
    start.ry() -= change.value(render::kDragDeltaY).toDouble() / project->nScreenHeight();
    working->setPanStartPoint(start);
    preview_->panelChanged();
  } else if (name == QLatin1String(views::kPanZoomStart)) {
    PanZomSetFrameNotify(0);
  } else if (name == QLatin1String(views::kPanZoomEnd)) {
    PanZomSetFrameNotify(1);
  }
  if (wasPlaying) showPanZoomMotion();
}

void SlideshowMainObject::PanZomSetFrameNotify(int which) {
  SlideItemPtr working = panZoomTempItem();
  SlideItemPtr slide = slideAt(nCurrentSlideshowItemIndex());
  if (!working || !slide || (which != 0 && which != 1)) return;
  slide->setBPanZoomCustomized(true);
  if (which == 0) {
    slide->setPanStartPoint(working->panStartPoint());
    slide->setZoomStart(working->zoomStart());
    slide->setRotate_x_start(working->rotate_x_start());
    slide->setRotate_y_start(working->rotate_y_start());
    slide->setRotate_z_start(working->rotate_z_start());
  } else {
    slide->setPanEndPoint(working->panStartPoint());
    slide->setZoomEnd(working->zoomStart());
    slide->setRotate_x_end(working->rotate_x_start());
    slide->setRotate_y_end(working->rotate_y_start());
    slide->setRotate_z_end(working->rotate_z_start());
  }
  // The slide's new motion is kept like every other edit.
  SlideshowProject::mainProject()->setBIsDirty(true);
}

void SlideshowMainObject::showCurrentItemEditingPanZoom(const SlideItemPtr& item) {
  NSGLView* view = outlets_.opengGLView;
  if (!item || !view) return;
  const SlideItemPtr slide = slideAt(nCurrentSlideshowItemIndex());
  const bool held = item == panelPictureOf_ && stillRenderer_ && stillRenderer_->hasPicture(mainContext());
  // A preview grown since (the window maximised) shows it larger: it is
  // asked again at the new size, and the one held drawn meanwhile.
  if (!held || panelPictureSide_ < panelPictureSide()) askPanelPicture(item, slide);
  if (!held) return;
  // The still is drawn in the preview's share group: the view's lock keeps
  // the drawing thread from drawing meanwhile (it waits for a frame in
  // flight, never the other way round). Only the drawing happens here: the
  // picture was decoded on the still loader.
  if (!view->makeCurrent()) return;
  const QImage picture = stillRenderer_->render(item, previewPixelSize(), mainContext());
  view->doneCurrent();
  panelOnScreen_ = slide;
  panelPicture_ = picture;
  // An unreadable picture shows as a plain frame.
  if (picture.isNull()) showImageInOpenGLWithMove_One_Texture(QImage());
  else view->showStillImage(picture);
}

void SlideshowMainObject::askPanelPicture(const SlideItemPtr& working, const SlideItemPtr& slide) {
  const int side = panelPictureSide();
  if (panelAsk_ && panelAskOf_ == working && panelAskSide_ == side) return;  // on its way
  dropPanelAsk();
  if (!slide) return;
  // Until it comes, the slide's picture on screen (its still, or its panel
  // picture before an edit) stays; another slide's gives way to a plain
  // frame.
  if (panelOnScreen_ != slide) {
    showImageInOpenGLWithMove_One_Texture(QImage());
    panelOnScreen_ = slide;
    panelPicture_ = QImage();
  }
  if (!slide->iSItemReady()) {
    // Its picture is written next; slidePicturesWrittenByImport() asks again.
    moveItemToThreadArrayHead(slide);
    return;
  }
  if (!stillLoader_) stillLoader_ = std::make_unique<SerialQueue>(QStringLiteral("still preview"));
  auto batch = PictureAsks::newBatch();
  panelAsk_ = batch;
  panelAskOf_ = working;
  panelAskSide_ = side;
  // The loader reads a copy whose files are named in the open project's
  // folder, with the theme and editing mode of now: the slide may be edited
  // and another project opened before it runs.
  const SlideItemPtr copy = slide->copyInFolder(SlideshowProject::openProjectContentsPath());
  QVariantMap theme;
  int editingMode = 0;
  if (auto project = SlideshowProject::currentProject()) {
    if (project->themeManger()) theme = project->themeManger()->currentThemeDict();
    editingMode = project->nCurrentStatus();
  }
  std::weak_ptr<int> alive = alive_;
  stillLoader_->async([this, alive, batch, working, copy, theme, editingMode, side,
                       decodesEnd = stillDecodesEnd_.get_token()] {
    if (batch->dropped()) return;
    const ReadingStopScope scope(decodesEnd);
    // Made ready here for the upload, so the GUI thread only uploads it.
    TextureObject::Upload picture = TextureObject::prepareUpload(
        TexturePixels::fromImage(SlidePicture::finishedPicture(*copy, theme, editingMode, side), side, side));
    if (batch->dropped()) return;
    Dispatch::asyncMain([this, alive, batch, working, side, picture = std::move(picture)] {
      if (alive.expired() || batch->dropped()) return;
      panelPictureArrived(working, side, picture);
    });
  });
}

int SlideshowMainObject::panelPictureSide() const {
  // The panel's zoom goes up to twice the preview (its slider's top, 100,
  // is a zoom of 2): so large is the picture drawn then, within a texture's
  // bound. No larger, as the GUI thread uploads it.
  const QSize view = previewPixelSize();
  return std::min(image::kTextureMaxSide, 2 * std::max(view.width(), view.height()));
}

void SlideshowMainObject::panelPictureArrived(const SlideItemPtr& working, int side,
                                              const TextureObject::Upload& picture) {
  dropPanelAsk();
  NSGLView* view = outlets_.opengGLView;
  if (!view || working != panZoomTempItem_) return;
  if (!stillRenderer_) stillRenderer_ = std::make_unique<SlideStillRenderer>();
  if (!view->makeCurrent()) return;
  const bool set = stillRenderer_->setPicture(picture, mainContext());
  view->doneCurrent();
  if (!set) return;
  panelPictureOf_ = working;
  panelPictureSide_ = side;
  // Drawn in an event of its own: the upload and the drawing each hold the
  // GUI thread for as long as one of them takes, not both.
  std::weak_ptr<int> alive = alive_;
  Dispatch::asyncMain([this, alive, working] {
    if (alive.expired() || working != panZoomTempItem_ || working != panelPictureOf_) return;
    if (preview_->shows() == PreviewState::Shows::Panel) showCurrentItemEditingPanZoom(working);
  });
}

void SlideshowMainObject::dropPanelAsk() {
  if (panelAsk_) panelAsk_->drop();
  panelAsk_.reset();
  panelAskOf_.reset();
}

void SlideshowMainObject::panelPictureStale() {
  dropPanelAsk();
  panelPictureOf_.reset();
}

void SlideshowMainObject::showPanZoomMotion() {
  SlideItemPtr working = panZoomTempItem();
  if (!working || !outlets_.panZoomObj) return;
  outlets_.panZoomObj->showMotion(working->zoomStart(), working->rotate_z_start());
}

void SlideshowMainObject::panZoomPanelOpened() {
  showPanZoomMotion();
  preview_->panelOpened();
}

void SlideshowMainObject::panZoomPanelClosed() {
  // A picture on its way is not wanted; one that came stays for the panel's
  // next opening on the same working copy.
  dropPanelAsk();
  preview_->panelClosed();
}

// ---- Caption -------------------------------------------------------------------------------------------------

void SlideshowMainObject::EditSlideItemTextClicked() {
  if (SlideItemPtr slide = slideAt(nCurrentSlideshowItemIndex())) editSlideItemText(slide);
}

void SlideshowMainObject::editSlideItemText(const SlideItemPtr& item) {
  if (!item) return;
  // A sample caption drawn as a still; the slide is not changed.
  const QVariantMap font{{model::kFontColor, QColor(Qt::green)},
                         {model::kFontName, QString::fromLatin1(kSampleCaptionFont)},
                         {model::kFontText, QString::fromLatin1(kSampleCaptionText)},
                         {model::kFontSize, 60}};
  QImage canvas(previewPixelSize().isEmpty() ? QSize(1280, 720) : previewPixelSize(), QImage::Format_RGB32);
  canvas.fill(Qt::black);
  QPainter painter(&canvas);
  QFont qfont(font.value(model::kFontName).toString());
  qfont.setPixelSize(60);
  painter.setFont(qfont);
  painter.setPen(Qt::green);
  painter.drawText(canvas.rect(), Qt::AlignCenter | Qt::TextWordWrap, font.value(model::kFontText).toString());
  painter.end();
  preview_->roadShown();
  showImageInOpenGLWithMove_One_Texture(canvas);
}

void SlideshowMainObject::FontInfoChanged(const Notification& note) {
  stop();
  SlideItemPtr slide = slideAt(nCurrentSlideshowItemIndex());
  if (!slide) return;
  const QVariantMap caption = note.object.toMap();
  slide->setTextInfo(caption);
  // The panel's picture has the caption drawn in: it is asked again.
  if (SlideItemPtr working = panZoomTempItem()) working->setTextInfo(caption);
  panelPictureStale();
  preview_->slideChanged();
  SlideshowProject::mainProject()->setBIsDirty(true);
}

// ---- Rotation and colours --------------------------------------------------------------------------------------

void SlideshowMainObject::rotateImageButtonClicked() {
  // The turn shows the slide's still: a show stops first.
  stopPlaying();
  SlideItemPtr slide = slideAt(nCurrentSlideshowItemIndex());
  if (!slide) return;
  if (!slidePicturesWritten(*slide) && isInImportQueue(slide)) {
    // A slide still being imported has only its thumbnail: it turns once
    // the import has written its picture and background (made next), so
    // all three files turn together. Each press waits as its own quarter turn.
    moveItemToThreadArrayHead(slide);
    turnsWaiting_ << slide;
    return;
  }
  // Otherwise it turns after the edits asked before (a colour adjustment
  // being written turns coloured), or the person is told it could not (a
  // picture file is missing or unreadable).
  turnSlide(slide);
}

void SlideshowMainObject::turnWaitingSlide(const SlideItemPtr& item) {
  // Still being written: the end of its import turns it.
  if (isInImportQueue(item)) return;
  // One quarter turn per press made meanwhile; four make a whole turn,
  // which needs no rewrite of its pictures.
  const int turns = static_cast<int>(turnsWaiting_.removeAll(item) % 4);
  if (turns == 0) return;
  auto project = SlideshowProject::currentProject();
  if (!project || !project->slideshowArray().contains(item)) return;
  for (int i = 0; i < turns; ++i) turnSlide(item);
}

bool SlideshowMainObject::slidePicturesWritten(const SlideItem& slide) {
  for (const QString& path : {slide.fileName(), slide.strThumbFileName(), slide.backgroudImageFileName()}) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
  }
  return true;
}

PictureEditQueue& SlideshowMainObject::pictureEdits() {
  if (!pictureEdits_) {
    pictureEdits_ = std::make_unique<PictureEditQueue>([this](const PictureEditQueue::Finished& edit) {
      pictureEdited(edit.slide, edit.ok, edit.skipped, edit.failureTitle, edit.error, edit.lastOfSlide);
    });
  }
  return *pictureEdits_;
}

bool SlideshowMainObject::isEditingPictures() const { return pictureEdits_ && pictureEdits_->isEditing(); }

bool SlideshowMainObject::pictureEditsEnded() const { return !pictureEdits_ || pictureEdits_->isIdle(); }

void SlideshowMainObject::whenPictureEditsEnded(std::function<void()> then) {
  if (!pictureEdits_) {
    then();
    return;
  }
  pictureEdits_->whenIdle(std::move(then));
}

void SlideshowMainObject::turnSlide(const SlideItemPtr& slide) {
  pictureEdits().add(slide, SlideshowProject::openProjectContentsPath(), localized(kTextSlideNotRotated),
                     [](SlideItem& copy, QString* error) { return copy.rotateSlideItem(-90, error); });
}

void SlideshowMainObject::setColorToCurrentItem(const QVariantMap& adjustment) {
  SlideItemPtr slide = slideAt(nCurrentSlideshowItemIndex());
  if (!slide) return;
  // Three pictures are decoded, filtered and written on the worker; a turn
  // pressed meanwhile is queued behind them.
  pictureEdits().add(slide, SlideshowProject::openProjectContentsPath(), localized(kTextColorNotApplied),
                     [adjustment](SlideItem& copy, QString* error) {
    return copy.ApplyAdjustColor(adjustment, error);
  });
}

void SlideshowMainObject::pictureEdited(const SlideItemPtr& slide, bool ok, bool skipped, const QString& failureTitle,
                                        const QString& error, bool lastOfSlide) {
  if (!ok && !skipped) ShellPrompts::shared().alert(outlets_.mainWindow, failureTitle, error);
  if (!lastOfSlide) return;
  // The slide's files are as its last edit left them (or as before, when
  // one failed): the preview shows its still again in place of an
  // adjustment's sample (the selected slide only: a turn that waited for
  // the import may be of another). The timeline's thumbnails were told by
  // the rewrite itself.
  if (slide == slideAt(nCurrentSlideshowItemIndex())) {
    panelPictureStale();
    preview_->slideChanged();
  }
  if (outlets_.scrollContentView) outlets_.scrollContentView->update();
  turnWaitingSlide(slide);
}

void SlideshowMainObject::notifyToolboxButtonClicked(const Notification& note) {
  const QString tool = note.object.toString();
  // Every tool shows a picture of its own or edits the selected slide: a
  // show stops first, so the panel that opens next edits the slide it
  // stopped on. (This observer runs before the panels' own.)
  stopPlaying();
  if (tool == QLatin1String(views::kToolRotate)) rotateImageButtonClicked();
  // The panel itself hears the same notification and opens.
  if (tool == QLatin1String(views::kToolPanZoom)) panZoomPanelOpened();
}

void SlideshowMainObject::notifyColorAdjustChanged(const Notification& note) {
  stop();
  const QVariantMap adjustment = note.object.toMap();
  if (note.userInfo.value(views::kColorAction).toString() == QLatin1String(views::kColorActionOK)) {
    // The picture is rewritten with the colours and shown as the slide's
    // still; a sample filtered again on top of it would show them twice,
    // and one still on its way would show them before they are written.
    endColorSample();
    setColorToCurrentItem(adjustment);
    return;
  }
  showColorSample(adjustment);
}

// ---- Colour samples ---------------------------------------------------------------------------------------------

void SlideshowMainObject::showColorSample(const QVariantMap& adjustment) {
  SlideItemPtr slide = slideAt(nCurrentSlideshowItemIndex());
  if (!slide) return;
  if (colorSampleSlide_ != slide || preview_->shows() != PreviewState::Shows::Road) {
    // The preview's owner is told first: its present ends any sample
    // before this one. What is shown stays until the first sample comes.
    preview_->roadShown();
    colorSampleSlide_ = slide;
    colorSampleFirst_ = colorSampleAsked_ + 1;
  }
  if (!colorSamples_) {
    std::weak_ptr<int> alive = alive_;
    colorSamples_ = std::make_unique<ColorSampleWorker>([this, alive](ColorSampleWorker::Sample sample) {
      Dispatch::asyncMain([this, alive, sample = std::move(sample)] {
        if (!alive.expired()) colorSampleMade(sample.generation, sample.picture, sample.frame);
      });
    });
  }
  colorSamples_->ask({++colorSampleAsked_, slide->fileName(), previewPixelSize(), adjustment});
}

void SlideshowMainObject::colorSampleMade(quint64 generation, const QImage& picture, const QImage& frame) {
  // A sample asked before the one on show began (another slide, an ended
  // sample), or older than one shown, is not shown.
  if (!colorSampleSlide_ || generation < colorSampleFirst_ || generation <= colorSampleShown_) {
    ++colorSamplesDropped_;
    return;
  }
  if (picture.isNull()) {
    // Unreadable: the slide's still shows again.
    endColorSample();
    preview_->roadEnded();
    return;
  }
  colorSampleShown_ = generation;
  sampleOnScreen_ = colorSampleSlide_;
  previousTextureObj_ = picture;
  presentStill(frame);
}

void SlideshowMainObject::endColorSample() {
  colorSampleSlide_.reset();
  colorSampleFirst_ = colorSampleAsked_ + 1;
  if (colorSamples_) colorSamples_->dropWaiting();
}

void SlideshowMainObject::colorAdjustPanelClosed() {
  if (tornDown_) return;
  // The picture kept for the samples is let go of; a sample on show (not
  // applied: OK ends it first) gives way to the slide's still.
  if (colorSamples_) colorSamples_->release();
  if (!colorSampleSlide_) return;
  endColorSample();
  preview_->roadEnded();
}

int SlideshowMainObject::colorSampleDecodes() const { return colorSamples_ ? colorSamples_->decodes() : 0; }

// ---- Blank slide ----------------------------------------------------------------------------------------------------

void SlideshowMainObject::AddBlankImageButtonClicked() {
  auto project = SlideshowProject::mainProject();
  const QString folder = project->strMacProjectBundleContentsPath();
  if (folder.isEmpty()) return;
  QImage picture(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  // Wood brown under the pattern, in case its picture is not installed.
  picture.fill(QColor(kBlankSlideFallbackColour));
  QPainter painter(&picture);
  painter.fillRect(picture.rect(), GetCGPatternNamed(QString::fromLatin1(kBlankSlidePattern)));
  painter.end();
  const QString name = uniqueTimestampedName(folder, QString::fromLatin1(kBlankSlidePrefix), QStringLiteral(".jpg"));
  const QString path = folder + "/" + name;
  QString error;
  if (!ImageWriter::writeJpeg(picture, path, 0.9, &error)) {
    ShellPrompts::shared().alert(outlets_.mainWindow, localized(kTextBlankSlideNotMade), error);
    return;
  }
  QString refusal;
  if (!addImageToProjectAt(QUrl::fromLocalFile(path), false, std::nullopt, nullptr, nullptr, &refusal) &&
      !refusal.isEmpty()) {
    QFile::remove(path);
    ShellPrompts::shared().alert(outlets_.mainWindow, localized(kTextBlankSlideNotMade), refusal);
  }
}

}  // namespace tessaly

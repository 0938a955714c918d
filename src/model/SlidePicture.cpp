/*
 * Builds the pictures a slide is drawn from and hands them to process-wide hooks. readPicture
 * decodes a slide's photo, optionally bounded on its longer side, and reports each read to an
 * observer; finishedPicture burns in the caption, applies the theme's filter and calls the
 * decorator; picturePixels fits the result into texture pixels using the open project's theme and
 * editing mode. The texture maker, the decorator and the read observer live in function-local
 * statics behind one mutex: each user copies the hook under the lock and calls the copy after
 * releasing it. Text and background pictures are read from their files unchanged.
 */
#include "model/SlidePicture.h"

#include "model/ModelConstants.h"
#include "model/SlideItem.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowThemeManager.h"
#include "platform/image/ImageDecoder.h"
#include "platform/image/ImageFilters.h"
#include "platform/image/PictureDecodeRoute.h"

#include <QColor>

#include <mutex>

namespace tessaly {

using namespace model;

namespace {

// The hooks are installed once at start-up; the lock only keeps a late
// install from tearing a copy being taken on a loader thread.
std::mutex& hookMutex() {
  // A function-local static, so the mutex exists before the first setter or reader uses it,
  // whatever order static objects in other files are built in.
  static std::mutex m;
  return m;
}
// Stays an empty std::function until setTextureMaker runs; every caller tests it before calling.
SlidePicture::TextureMaker& textureMakerSlot() {
  static SlidePicture::TextureMaker maker;
  return maker;
}
SlidePicture::PhotoDecorator& decoratorSlot() {
  static SlidePicture::PhotoDecorator decorator;
  return decorator;
}

SlidePicture::PictureReadObserver& readObserverSlot() {
  static SlidePicture::PictureReadObserver observer;
  return observer;
}

// maxSide 0 asks the decoder for the full size. An empty path answers an empty result at once,
// without telling the observer.
ImageResult readPicture(const QString& path, int maxSide = 0) {
  if (path.isEmpty()) return {};
  // The observer is copied under the lock and called after it is released, so it never runs with
  // the non-recursive hook mutex held and could even install hooks itself.
  SlidePicture::PictureReadObserver observer;
  {
    std::lock_guard lock(hookMutex());
    observer = readObserverSlot();
  }
  if (observer) observer(path);
  DecodeOptions options;
  options.maxSide = maxSide;
  ImageResult result = PictureDecodeRoute::decodeFile(path, options);
  // When the decoder reports no source size, the decoded image's own size is used, so later layout
  // in photo pixels always has a size to work with.
  if (!result.sourceSize.isValid()) result.sourceSize = result.image.size();
  return result;
}

// An empty path gives empty pixels without touching the file system.
TexturePixels pixelsOfFile(const QString& path) {
  if (path.isEmpty()) return {};
  return TexturePixels::fromFile(path);
}

}  // namespace

void SlidePicture::setTextureMaker(TextureMaker maker) {
  std::lock_guard lock(hookMutex());
  textureMakerSlot() = std::move(maker);
}

void SlidePicture::setPhotoDecorator(PhotoDecorator decorator) {
  std::lock_guard lock(hookMutex());
  decoratorSlot() = std::move(decorator);
}

void SlidePicture::setPictureReadObserver(PictureReadObserver observer) {
  std::lock_guard lock(hookMutex());
  readObserverSlot() = std::move(observer);
}

std::shared_ptr<TextureObject> SlidePicture::makeTexture(const TexturePixels& pixels) {
  TextureMaker maker;
  {
    std::lock_guard lock(hookMutex());
    maker = textureMakerSlot();
  }
  // With no maker installed this answers null, and the SlideItem load methods then answer false.
  return maker ? maker(pixels) : nullptr;
}

CaptionStyle SlidePicture::captionStyle(const QVariantMap& textInfo) {
  CaptionStyle style;
  style.text = textInfo.value(kFontText).toString();
  style.fontName = textInfo.value(kFontName, QString(kDefaultCaptionFontName)).toString();
  style.fontSize = textInfo.value(kFontSize, kDefaultCaptionFontSize).toInt();
  // A colour entry that is missing, cannot convert to QColor or converts to an invalid colour
  // yields green; for example an absent "FontColor" gives an invalid QVariant, canConvert fails,
  // and the caption is green.
  const QVariant colour = textInfo.value(kFontColor);
  style.color = colour.canConvert<QColor>() && colour.value<QColor>().isValid() ? colour.value<QColor>()
                                                                                : QColor(Qt::green);
  // Missing offsets and angle come out as 0, since toInt on an invalid QVariant answers 0.
  style.offsetX = textInfo.value(kFontPositionOffsetX).toInt();
  style.offsetY = textInfo.value(kFontPositionOffsetY).toInt();
  style.angle = textInfo.value(kFontAngle).toInt();
  return style;
}

QImage SlidePicture::slideImageAfterTextInfo(const SlideItem& slide, bool outline,
                                             CaptionLayout* layout) {
  // No maxSide here, so the photo is decoded at full size.
  const QImage photo = readPicture(slide.fileName()).image;
  if (photo.isNull()) return {};
  return CaptionRenderer::render(photo, captionStyle(slide.textInfo()), outline, layout);
}

QImage SlidePicture::applyPhotoFilter(const QImage& picture, const QString& filter) {
  // Any other name, including an empty one when the theme has no filter, returns the picture
  // unchanged.
  if (filter == QLatin1String(kFilterGrayscale)) return ImageFilters::grayscale(picture);
  if (filter == QLatin1String(kFilterSepiaTone)) return ImageFilters::sepiaTone(picture);
  return picture;
}

QImage SlidePicture::finishedPicture(const SlideItem& slide, const QVariantMap& theme, int editingMode,
                                     int maxSide) {
  const QVariantMap textInfo = slide.textInfo();
  // The photo is decoded no larger than it is shown (a JPEG at a reduced
  // scale, several times faster than in full, and never a whole photo of
  // many megapixels held for a small picture). A caption's size and place
  // and a theme's frame are laid out in the photo's own pixels
  // (sourceSize) and drawn scaled with it.
  const ImageResult photo = readPicture(slide.fileName(), maxSide);
  // A missing or undecodable photo stops here, before any caption, filter or theme work.
  if (photo.image.isNull()) return {};
  QImage picture = photo.image;
  // Editing mode equal to kStatusCaptionEditing turns on the outline; sourceSize lets the renderer
  // lay the caption out in the photo's own pixels even when the photo was decoded smaller.
  if (!textInfo.value(kFontText).toString().isEmpty())
    picture = CaptionRenderer::render(picture, captionStyle(textInfo), editingMode == kStatusCaptionEditing, nullptr,
                                      photo.sourceSize);
  // The filter comes after the caption, so the caption is filtered too.
  picture = applyPhotoFilter(picture, theme.value(kThemePhotoFilter).toString());
  if (SlideshowThemeManager::bNeedApplyTheme(theme)) {
    // Copied under the lock and called outside it, as in readPicture, since decorating may take
    // long.
    PhotoDecorator decorate;
    {
      std::lock_guard lock(hookMutex());
      decorate = decoratorSlot();
    }
    if (decorate) {
      const QImage decorated = decorate(picture, theme, photo.sourceSize);
      // A null result from the decorator keeps the filtered, undecorated picture.
      if (!decorated.isNull()) picture = decorated;
    }
  }
  return picture;
}

TexturePixels SlidePicture::picturePixels(const SlideItem& slide, int maxSide) {
  // Without an open project the theme stays empty and editing mode 0, so no caption outline is
  // drawn.
  QVariantMap theme;
  int editingMode = 0;
  if (const auto project = SlideshowProject::currentProject()) {
    if (const auto themes = project->themeManger()) theme = themes->currentThemeDict();
    editingMode = project->nCurrentStatus();
  }
  // The same maxSide bounds both the decode and the fit, so with the default 2048 the photo is
  // never decoded larger than the texture can hold.
  return TexturePixels::fromImage(finishedPicture(slide, theme, editingMode, maxSide), maxSide, maxSide);
}

TexturePixels SlidePicture::textPixels(const SlideItem& slide) {
  return pixelsOfFile(slide.textImageFileName());
}

TexturePixels SlidePicture::backgroundPixels(const SlideItem& slide) {
  return pixelsOfFile(slide.backgroudImageFileName());
}

}  // namespace tessaly

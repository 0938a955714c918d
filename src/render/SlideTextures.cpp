/*
 * Builds a slide's textures. The photo file is decoded, the caption is burnt in when the slide's
 * text info names text, then the theme's photo filter and decoration are applied; loadTextureobj
 * uploads the result into a new texture that it hands to the slide. loadStringTextureObj
 * separately loads the slide's pre-rendered text picture. Both load functions release the slide's
 * previous texture first.
 */
#include "render/SlideTextures.h"

#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowThemeManager.h"
#include "platform/image/CaptionRenderer.h"
#include "platform/image/ImageDecoder.h"
#include "platform/image/ImageFilters.h"
#include "render/TextureObject.h"
#include "render/ThemeDecoration.h"

namespace tessaly {

namespace {
constexpr char kSepiaFilter[] = "CISepiaTone";
constexpr int kCaptionEditingMode = 2;
}  // namespace

// Absent font size keeps the style's default size, and an invalid or absent colour keeps the
// default colour.
QImage slideImageAfterTextInfo(const SlideItem& slide, bool outline) {
  const ImageResult decoded = ImageDecoder::decodeFile(slide.fileName());
  if (!decoded.ok()) return {};
  const QVariantMap info = slide.textInfo();
  CaptionStyle style;
  style.text = info.value(model::kFontText).toString();
  style.fontName = info.value(model::kFontName).toString();
  style.fontSize = info.value(model::kFontSize, style.fontSize).toInt();
  const QColor color = info.value(model::kFontColor).value<QColor>();
  if (color.isValid()) style.color = color;
  style.offsetX = info.value(model::kFontPositionOffsetX).toInt();
  style.offsetY = info.value(model::kFontPositionOffsetY).toInt();
  style.angle = info.value(model::kFontAngle).toInt();
  return CaptionRenderer::render(decoded.image, style, outline);
}

TexturePixels slidePicturePixels(const SlideItem& slide, const QVariantMap& theme, bool outline) {
  QImage picture;
  // Only non-empty caption text takes the caption route; otherwise the photo is decoded plainly.
  if (!slide.textInfo().value(model::kFontText).toString().isEmpty()) {
    picture = slideImageAfterTextInfo(slide, outline);
  } else {
    const ImageResult decoded = ImageDecoder::decodeFile(slide.fileName());
    if (decoded.ok()) picture = decoded.image;
  }
  // A failed decode stops here, before any filter or theme, giving empty pixels.
  if (picture.isNull()) return {};
  // The filter comes after the caption, so the caption is filtered too.
  const QString filter = theme.value(model::kThemePhotoFilter).toString();
  // A filter name matching neither leaves the picture unfiltered.
  if (filter == model::kFilterGrayscale)
    picture = ImageFilters::grayscale(picture);
  else if (filter == kSepiaFilter)
    picture = ImageFilters::sepiaTone(picture);
  if (SlideshowThemeManager::bNeedApplyTheme(theme)) picture = applyTheme(picture, theme);
  return TexturePixels::fromImage(picture);
}

void loadTextureobj(SlideItem& slide) {
  // Released before decoding, so a missing file leaves the slide with a new empty texture, never
  // its old picture.
  slide.releaseTextureObj();
  QVariantMap theme;
  bool outline = false;
  // Without a main project the theme stays empty and the caption is not outlined.
  if (auto project = SlideshowProject::mainProject()) {
    if (project->themeManger()) theme = project->themeManger()->currentThemeDict();
    outline = project->nCurrentStatus() == kCaptionEditingMode;
  }
  auto texture = std::make_shared<TextureObject>();
  texture->LoadTexturePixels(slidePicturePixels(slide, theme, outline));
  slide.setTextureObj(std::move(texture));
}

void loadStringTextureObj(SlideItem& slide) {
  slide.releaseStringTextureObj();
  const QString path = slide.textImageFileName();
  // With no text picture named, the slide is left without one after the release above.
  if (path.isEmpty()) return;
  auto texture = std::make_shared<TextureObject>();
  texture->LoadImage(path);
  slide.setTextTextureObj(std::move(texture));
}

}  // namespace tessaly

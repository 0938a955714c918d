#pragma once
// The pictures a slide is drawn from, built for the renderer:
//   - the finished picture: the slide's photo with its caption burnt in,
//     then the theme's photo filter ("PhotoFilter": "Grayscale" or
//     "CISepiaTone"; the caption is filtered too), then the theme's frame and
//     shadow when the theme has them;
//   - the text picture (textImageFileName) and the blurred background
//     (backgroudImageFileName), as they are stored.
// Each comes as TexturePixels (platform/image/TexturePixels.h: premultiplied
// RGBA, bottom row first, at most 2048 pixels a side); the renderer turns
// pixels into a TextureObject. SlideItem::loadTextureobj() and its kin
// (SlideItemPicture.cpp) use these builders and the texture maker below.
//
// Hooks the renderer installs once at start-up, before any show plays
// (process-wide; installing is not meant to race with loads):
//   - the texture maker, called on the thread that loads (the slide loader's
//     thread or the main thread) with a GL context of the share group
//     current; it uploads the pixels into a new TextureObject. Empty pixels
//     (no picture) are passed on too: the maker answers a texture of size 0.
//     Without a maker the load operations build nothing and answer false.
//   - the photo decorator (the theme's frame and shadow): takes the filtered
//     picture (W x H, top row first, Format_RGB32 or ARGB32 premultiplied),
//     the current theme dictionary and the photo's own size (the picture may
//     be the photo decoded smaller: the decoration is laid out in the
//     photo's pixels and scaled with it); answers the decorated picture, top
//     row first, premultiplied (the decoration may add transparent margins).
//     It is called only when SlideshowThemeManager::bNeedApplyTheme(theme)
//     says so; without a decorator the picture stays undecorated.
//
// Thread safety: the builders read only the slide, the current project's
// theme dictionary and editing mode, and files; any thread.

#include "platform/image/CaptionRenderer.h"
#include "platform/image/TexturePixels.h"

#include <QImage>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace tessaly {

class SlideItem;
class TextureObject;

class SlidePicture {
 public:
  using TextureMaker = std::function<std::shared_ptr<TextureObject>(const TexturePixels&)>;
  using PhotoDecorator =
      std::function<QImage(const QImage& picture, const QVariantMap& theme, QSize photoSize)>;

  static void setTextureMaker(TextureMaker maker);
  static void setPhotoDecorator(PhotoDecorator decorator);
  // Tests: told, on the reading thread, of every slide picture file read
  // for a finished picture (null: no one), so they can see which thread
  // decodes it.
  using PictureReadObserver = std::function<void(const QString& path)>;
  static void setPictureReadObserver(PictureReadObserver observer);
  // Uploads through the installed maker; null without one.
  static std::shared_ptr<TextureObject> makeTexture(const TexturePixels& pixels);

  // The slide's caption settings (textInfo) as a caption style: "Text",
  // "FontName", "FontSize", "FontColor", "FontPositionOffsetX",
  // "FontPositionOffsetY", "FontAngle"; missing entries take the caption
  // defaults ("Vandera", 80, green, offsets and angle 0).
  static CaptionStyle captionStyle(const QVariantMap& textInfo);

  // The photo at the slide's picture file over black with the caption drawn
  // in; outline draws the dashed positioning border. Null when the picture
  // file is missing or unreadable.
  static QImage slideImageAfterTextInfo(const SlideItem& slide, bool outline,
                                        CaptionLayout* layout = nullptr);

  // The finished picture for an explicit theme and editing mode (2 outlines
  // the caption): the photo, with the caption when "Text" is not empty, then
  // the filter, then the decoration. Null when the picture is missing.
  // With maxSide > 0 the photo is decoded no larger than maxSide on its
  // longer side, and the caption and decoration, laid out in the photo's
  // own pixels, are scaled with it: the picture is the full-size one
  // resampled (a decoration's margins may take it past maxSide by as much
  // as they are wide). With 0 it is at the photo's full size.
  static QImage finishedPicture(const SlideItem& slide, const QVariantMap& theme, int editingMode, int maxSide = 0);
  // The same with the open project's current theme and editing mode, as
  // texture pixels fitted inside maxSide x maxSide (empty when the picture is
  // missing).
  static TexturePixels picturePixels(const SlideItem& slide, int maxSide = 2048);
  // The text picture and the background picture files as they are; empty
  // when the slide names none or it cannot be read.
  static TexturePixels textPixels(const SlideItem& slide);
  static TexturePixels backgroundPixels(const SlideItem& slide);

  // The theme's photo filter applied to a picture.
  static QImage applyPhotoFilter(const QImage& picture, const QString& filter);
};

}  // namespace tessaly

// The picture side of SlideItem: texture loads. The pictures themselves are
// built by SlidePicture.

#include "model/ModelConstants.h"
#include "model/SlideItem.h"
#include "model/SlidePicture.h"
#include "model/SlideshowProject.h"

namespace tessaly {

using namespace model;

bool SlideItem::loadTextureobj() {
  releaseTextureObj();
  const TexturePixels pixels = SlidePicture::picturePixels(*this);
  // A missing picture still gets a texture, of size 0, as callers expect a
  // texture object after a load; iSItemReady() tells them when to wait.
  setTextureObj(SlidePicture::makeTexture(pixels));
  return !pixels.isEmpty() && textureObj() != nullptr;
}

bool SlideItem::loadStringTextureObj() {
  releaseStringTextureObj();
  if (textImageFileName().isEmpty()) return false;
  const TexturePixels pixels = SlidePicture::textPixels(*this);
  setTextTextureObj(SlidePicture::makeTexture(pixels));
  return !pixels.isEmpty() && textTextureObj() != nullptr;
}

bool SlideItem::loadBackgroundTextureObj() {
  releaseBackgroundTextureObj();
  const TexturePixels pixels = SlidePicture::backgroundPixels(*this);
  setBackgroundTextureObj(SlidePicture::makeTexture(pixels));
  return !pixels.isEmpty() && backgroundTextureObj() != nullptr;
}

QImage SlideItem::slideImageAfterTextInfo() const {
  const auto project = SlideshowProject::currentProject();
  const bool outline = project && project->nCurrentStatus() == kStatusCaptionEditing;
  return SlidePicture::slideImageAfterTextInfo(*this, outline);
}

}  // namespace tessaly

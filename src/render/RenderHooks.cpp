/*
 * Registers two model callbacks at start-up: one uploads decoded slide pixels into a new shared
 * TextureObject, and one passes a photo, the theme and the photo size to the theme decoration.
 */
#include "render/RenderHooks.h"

#include "model/SlidePicture.h"
#include "render/TextureObject.h"
#include "render/ThemeDecoration.h"

namespace tessaly {

void installSlidePictureHooks() {
  SlidePicture::setTextureMaker([](const TexturePixels& pixels) {
    auto texture = std::make_shared<TextureObject>();
    texture->LoadTexturePixels(pixels);
    return texture;
  });
  SlidePicture::setPhotoDecorator(
      [](const QImage& picture, const QVariantMap& theme, QSize photoSize) {
        return applyTheme(picture, theme, photoSize);
      });
}

}  // namespace tessaly

#pragma once
// A 2D OpenGL texture made from a picture.
//
// Pictures are stored premultiplied RGBA, bottom row first (row 0 of the
// texture is the picture's bottom row), scaled down to at most maxWidth x
// maxHeight (2048 x 2048) with their aspect kept. Loads run on any thread
// with a context current; the texture is usable in every context of that
// share group. Destruction deletes the texture, which needs a context of the
// share group current on the destroying thread (without one the name is
// left to the share group).

#include "platform/image/TexturePixels.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>

namespace tessaly {

class TextureObject {
 public:
  TextureObject() = default;
  ~TextureObject();
  TextureObject(const TextureObject&) = delete;
  TextureObject& operator=(const TextureObject&) = delete;

  // Loads the first picture of an image file. False only when the file
  // cannot be opened as an image source; a file whose picture does not
  // decode leaves no texture and sizes 0, and answers true.
  bool LoadImage(const QString& path);
  // The same from encoded image bytes.
  bool LoadImageFromData(const QByteArray& bytes);
  // Loads a picture already in memory; always true.
  bool LoadCIImage(const QImage& image);
  // Uploads pixels prepared elsewhere (any thread may prepare them); always
  // true. Empty pixels leave no texture and sizes 0.
  bool LoadTexturePixels(const TexturePixels& pixels);
  // The same in two steps, so a thread that must not take long (the GUI
  // thread) only uploads: the pixels in the order the texture stores them
  // (blue, green, red, alpha), made on any thread, then uploaded.
  struct Upload {
    TexturePixels pixels;  // rgba holds them in B, G, R, A order
    bool opaque = false;
  };
  static Upload prepareUpload(const TexturePixels& pixels);
  bool LoadUpload(const Upload& upload);
  // Loads a grey mask picture at its own size, as a luminance texture, for
  // the mask transition. False when the file does not decode or is not a
  // grey or RGB picture.
  bool LoadImage_mask(const QString& path);

  std::uint32_t textureID() const { return textureID_; }
  void setTextureID(std::uint32_t id) { textureID_ = id; }
  std::int16_t textWidth() const { return textWidth_; }
  void setTextWidth(std::int16_t w) { textWidth_ = w; }
  std::int16_t textHeight() const { return textHeight_; }
  void setTextHeight(std::int16_t h) { textHeight_ = h; }
  float textRatio() const { return textRatio_; }
  void setTextRatio(float r) { textRatio_ = r; }

  // Every pixel of the picture has full alpha: drawn over anything with
  // (source alpha, one minus source alpha) blending it gives its own colour,
  // so it may be drawn without blending. False for masks and empty textures.
  bool opaque() const { return opaque_; }
  int maxWidth() const { return maxWidth_; }
  int maxHeight() const { return maxHeight_; }

 private:
  void deleteTexture();

  std::uint32_t textureID_ = 0;
  std::int16_t textWidth_ = 0;
  std::int16_t textHeight_ = 0;
  float textRatio_ = 0.0f;
  bool opaque_ = false;
  int maxWidth_ = 2048;
  int maxHeight_ = 2048;
};

}  // namespace tessaly

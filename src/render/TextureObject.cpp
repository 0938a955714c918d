#include "render/TextureObject.h"

#include "platform/gl/GLContext.h"
#include "platform/image/PictureDecodeRoute.h"
#include "render/GLHeaders.h"
#include "render/TextureUploadGate.h"

#include <QFile>

namespace tessaly {

namespace {

void setSampling() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

bool allAlphaFull(const QByteArray& rgba, std::size_t pixels) {
  const auto* p = reinterpret_cast<const unsigned char*>(rgba.constData());
  unsigned char all = 0xff;
  for (std::size_t i = 0; i < pixels; ++i) all &= p[i * 4 + 3];
  return all == 0xff;
}

// Textures are handed to GL as blue, green, red, alpha so that they are
// stored that way: the software renderer draws plain textured quads from
// such textures into such targets on a much faster path.
QByteArray bgraCopy(const QByteArray& rgba, std::size_t pixels) {
  QByteArray bgra(qsizetype(pixels * 4), Qt::Uninitialized);
  const auto* in = reinterpret_cast<const unsigned char*>(rgba.constData());
  auto* out = reinterpret_cast<unsigned char*>(bgra.data());
  for (std::size_t i = 0; i < pixels * 4; i += 4) {
    out[i] = in[i + 2];
    out[i + 1] = in[i + 1];
    out[i + 2] = in[i];
    out[i + 3] = in[i + 3];
  }
  return bgra;
}

void drainErrors() {
  // Upload errors are not reported to callers; clear them so they are not
  // blamed on the next GL call.
  for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

}  // namespace

TextureObject::~TextureObject() { deleteTexture(); }

void TextureObject::deleteTexture() {
  if (textureID_ != 0 && GLContext::isAnyCurrent()) {
    const GLuint name = textureID_;
    glDeleteTextures(1, &name);
  }
  textureID_ = 0;
  opaque_ = false;
}

bool TextureObject::LoadTexturePixels(const TexturePixels& pixels) { return LoadUpload(prepareUpload(pixels)); }

TextureObject::Upload TextureObject::prepareUpload(const TexturePixels& pixels) {
  if (pixels.isEmpty() || pixels.rgba.size() < qsizetype(pixels.width) * pixels.height * 4) return {};
  const std::size_t count = std::size_t(pixels.width) * std::size_t(pixels.height);
  Upload upload;
  upload.pixels.width = pixels.width;
  upload.pixels.height = pixels.height;
  upload.pixels.rgba = bgraCopy(pixels.rgba, count);
  upload.opaque = allAlphaFull(pixels.rgba, count);
  return upload;
}

bool TextureObject::LoadUpload(const Upload& upload) {
  deleteTexture();
  textWidth_ = textHeight_ = 0;
  textRatio_ = 0.0f;
  opaque_ = false;
  const TexturePixels& pixels = upload.pixels;
  if (pixels.isEmpty() || pixels.rgba.size() < qsizetype(pixels.width) * pixels.height * 4) return true;
  textWidth_ = static_cast<std::int16_t>(pixels.width);
  textHeight_ = static_cast<std::int16_t>(pixels.height);
  textRatio_ = pixels.ratio();
  opaque_ = upload.opaque;

  const QByteArray& bgra = pixels.rgba;
  const TextureUploadGate::Hold turn = TextureUploadGate::forUpload();
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  setSampling();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pixels.width, pixels.height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
               bgra.constData());
  textureID_ = name;
  drainErrors();
  return true;
}

bool TextureObject::LoadImage(const QString& path) {
  deleteTexture();
  // Only a file that cannot be opened at all is a failure; one that does not
  // decode leaves an empty texture, like a missing picture.
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return false;
  file.close();
  return LoadTexturePixels(TexturePixels::fromFile(path));
}

bool TextureObject::LoadImageFromData(const QByteArray& bytes) {
  deleteTexture();
  if (bytes.isEmpty()) return false;
  return LoadTexturePixels(TexturePixels::fromData(bytes));
}

bool TextureObject::LoadCIImage(const QImage& image) {
  return LoadTexturePixels(TexturePixels::fromImage(image, maxWidth_, maxHeight_));
}

bool TextureObject::LoadImage_mask(const QString& path) {
  // Decoded as any picture is (in a decode helper), 32-bit RGB; the mask's
  // grey value is all the wipe reads.
  QImage image = PictureDecodeRoute::decodeFile(path).image;
  if (image.isNull()) return false;
  image = image.convertToFormat(QImage::Format_Grayscale8);
  // Replacing a mask frees the old one (the object is reused for every run).
  deleteTexture();
  textWidth_ = static_cast<std::int16_t>(image.width());
  textHeight_ = static_cast<std::int16_t>(image.height());
  textRatio_ = static_cast<float>(image.width()) / static_cast<float>(image.height());
  opaque_ = false;

  const TextureUploadGate::Hold turn = TextureUploadGate::forUpload();
  GLuint name = 0;
  glEnable(GL_TEXTURE_2D);
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  setSampling();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(image.bytesPerLine()));
  glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, image.width(), image.height(), 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
               image.constBits());
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  textureID_ = name;
  drainErrors();
  return true;
}

}  // namespace tessaly

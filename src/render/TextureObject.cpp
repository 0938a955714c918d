#include "render/TextureObject.h"

#include "platform/gl/GLContext.h"
#include "render/GLHeaders.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace tessaly {

namespace {

void setSampling() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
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
}

void TextureObject::fitToLimits(int w, int h, int maxWidth, int maxHeight, int* outW, int* outH) {
  *outW = w;
  *outH = h;
  if (w <= 0 || h <= 0) return;
  if (w > maxWidth || h > maxHeight) {
    if (w > h) {
      *outW = maxWidth;
      *outH = static_cast<int>(static_cast<long long>(h) * maxWidth / w);
    } else {
      *outH = maxHeight;
      *outW = static_cast<int>(static_cast<long long>(w) * maxHeight / h);
    }
    if (*outW < 1) *outW = 1;
    if (*outH < 1) *outH = 1;
  }
}

bool TextureObject::uploadPicture(QImage image) {
  textWidth_ = textHeight_ = 0;
  textRatio_ = 0.0f;
  if (image.isNull()) return true;
  int w = 0, h = 0;
  fitToLimits(image.width(), image.height(), maxWidth_, maxHeight_, &w, &h);
  if (w != image.width() || h != image.height())
    image = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // Premultiplied RGBA bytes, the picture's bottom row first.
  image = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied).mirrored(false, true);
  textWidth_ = static_cast<std::int16_t>(w);
  textHeight_ = static_cast<std::int16_t>(h);
  textRatio_ = static_cast<float>(w) / static_cast<float>(h);

  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  setSampling();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(image.bytesPerLine() / 4));
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.constBits());
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  textureID_ = name;
  drainErrors();
  return true;
}

bool TextureObject::LoadImage(const QString& path) {
  deleteTexture();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  QImageReader reader(&file);
  if (!reader.canRead()) return false;
  // Decode straight at the upload size where the format can (JPEG scales
  // while decoding), so a big photo never lives in memory at full size.
  const QSize full = reader.size();
  if (full.isValid()) {
    int w = 0, h = 0;
    fitToLimits(full.width(), full.height(), maxWidth_, maxHeight_, &w, &h);
    if (w != full.width() || h != full.height()) reader.setScaledSize(QSize(w, h));
  }
  return uploadPicture(reader.read());
}

bool TextureObject::LoadImageFromData(const QByteArray& bytes) {
  deleteTexture();
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  if (!reader.canRead()) return false;
  return uploadPicture(reader.read());
}

bool TextureObject::LoadCIImage(const QImage& image) {
  deleteTexture();
  uploadPicture(image);
  return true;
}

bool TextureObject::LoadImage_mask(const QString& path) {
  QImageReader reader(path);
  QImage image = reader.read();
  if (image.isNull()) return false;
  const bool greyOrRgb = image.isGrayscale() || !image.hasAlphaChannel() || image.depth() == 32;
  if (!greyOrRgb || image.depth() < 8 || image.depth() > 32) return false;
  // The mask's grey value is all the wipe reads.
  image = image.convertToFormat(QImage::Format_Grayscale8);
  // Replacing a mask frees the old one (the object is reused for every run).
  deleteTexture();
  textWidth_ = static_cast<std::int16_t>(image.width());
  textHeight_ = static_cast<std::int16_t>(image.height());
  textRatio_ = static_cast<float>(image.width()) / static_cast<float>(image.height());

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

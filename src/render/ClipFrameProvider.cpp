/*
 * Turns clip and composition slides into a texture that slide drawing can use. frameForSlide picks
 * the path from the slide's dynamic type. For a clip slide, it loads the requested frame and
 * uploads the picture into a texture cached on the slide, reallocating only when the size changes
 * and re-uploading only when the picture's generation changes. For a composition slide, the
 * renderer renders the given time and its texture is handed back. installSlidePictureSources
 * registers one provider and a factory that builds PBufferRenderers as the composition renderers.
 */
#include "render/ClipFrameProvider.h"

#include "model/QuartzSlideItem.h"
#include "model/VideoOrientation.h"
#include "model/VideoSlideItem.h"
#include "platform/media/ClipReader.h"
#include "render/GLHeaders.h"
#include "render/PBufferRenderer.h"
#include "render/TextureObject.h"
#include "render/TextureUploadGate.h"

namespace tessaly {

namespace {

// A texture of the picture's size, filled with the picture (the clip's
// A, R, G, B bytes as they are: the clip program reads them in that order).
std::shared_ptr<TextureObject> makeClipTexture(const ClipFrame& picture) {
  // The hold lives until the function returns, so generation, parameters and upload all run under
  // it.
  const TextureUploadGate::Hold turn = TextureUploadGate::forUpload();
  GLuint name = 0;
  glGenTextures(1, &name);
  // A zero name means generation failed; clipFrame then answers an empty frame.
  if (name == 0) return nullptr;
  glBindTexture(GL_TEXTURE_2D, name);
  // With a linear minifying filter, level 0 alone makes the texture complete, so no mipmaps are
  // needed.
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Rows of 4-byte pixels are always a multiple of 4 bytes, so this alignment never adds padding.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture.width, picture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               picture.pixels);
  glBindTexture(GL_TEXTURE_2D, 0);
  auto texture = std::make_shared<TextureObject>();
  texture->setTextureID(name);
  // clipFrame compares against these stored sizes to decide whether the texture can be reused.
  texture->setTextWidth(static_cast<std::int16_t>(picture.width));
  texture->setTextHeight(static_cast<std::int16_t>(picture.height));
  return texture;
}

SlideFrame clipFrame(VideoSlideItem& slide, quint64 frame) {
  // Must run before currentPicture so the picture answered reflects `frame`.
  slide.LoadOneFrameToOpenGLTexture(frame);
  const VideoSlideItem::Picture picture = slide.currentPicture();
  if (!picture.frame || picture.frame->isNull()) return {};
  // Uploaded straight from the slot the stream lent it, held until then.
  const ClipFrame& bytes = *picture.frame;
  std::shared_ptr<TextureObject> texture = slide.videoTexture();
  // glTexSubImage2D cannot resize, so a 1280x720 texture meeting a 1920x1080 picture is replaced
  // by a new one.
  if (!texture || texture->textWidth() != bytes.width || texture->textHeight() != bytes.height) {
    texture = makeClipTexture(bytes);
    if (!texture) return {};
    // Storing the generation with the texture lets the next call with the same generation skip any
    // upload.
    slide.setVideoTexture(texture, picture.generation);
  } else if (slide.videoTextureGeneration() != picture.generation) {
    const TextureUploadGate::Hold turn = TextureUploadGate::forUpload();
    glBindTexture(GL_TEXTURE_2D, texture->textureID());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, bytes.width, bytes.height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    slide.setVideoTexture(texture, picture.generation);
  }
  SlideFrame out;
  out.texture = texture->textureID();
  out.width = bytes.width;
  out.height = bytes.height;
  const int orientation = slide.videoOrientation();
  out.orientation = orientation == kVideoOrientationNone ? 3 : orientation;
  // Only the clip path sets this; compositionFrame leaves it at the struct's default.
  out.clipFrame = true;
  return out;
}

// A slide without a renderer gives an empty frame; otherwise the renderer draws `seconds` first,
// so the texture read afterwards holds that time.
SlideFrame compositionFrame(QuartzSlideItem& slide, double seconds) {
  const auto renderer = slide.myQuartzBufferRender();
  if (!renderer) return {};
  renderer->updateTextureForTime(seconds);
  SlideFrame out;
  out.texture = renderer->texture();
  out.width = renderer->width();
  out.height = renderer->height();
  return out;
}

}  // namespace

// Clip slides use the frame index and composition slides the time; any other slide type gets an
// empty frame.
SlideFrame ClipFrameProvider::frameForSlide(SlideItem& slide, quint64 frame, double seconds) {
  if (auto* clip = dynamic_cast<VideoSlideItem*>(&slide)) return clipFrame(*clip, frame);
  if (auto* composition = dynamic_cast<QuartzSlideItem*>(&slide)) return compositionFrame(*composition, seconds);
  return {};
}

void installSlidePictureSources() {
  // Static, so the pointer handed to setSlideFrameProvider stays valid for the program's life; a
  // repeat call registers the same object again.
  static ClipFrameProvider provider;
  setSlideFrameProvider(&provider);
  setQuartzRendererMaker([](const QString& compositionPath, std::uint32_t target, std::uint32_t width,
                            std::uint32_t height, GLContext* context, const QString& moviePath) {
    return std::static_pointer_cast<QuartzCompositionRenderer>(
        PBufferRenderer::create(compositionPath, target, width, height, context, moviePath));
  });
}

}  // namespace tessaly

#pragma once
// A slide whose picture a composition renders each frame (item type 2):
// either a composition file the user chose, or a movie played through the
// application's own movie composition. The slide owns its renderer, from
// which slide drawing takes one texture per frame.
//
// The renderer belongs to the rendering subsystem; the slide reaches it
// through QuartzCompositionRenderer and the maker the renderer installs at
// start-up (setQuartzRendererMaker). Without a maker, or when the renderer
// cannot be made, the slide has none and draws nothing of its own.
//
// Threads: made on the main thread; the renderer is used on the drawing
// thread. Only the photo keys are stored: after a reload the slide keeps its
// type, durations and thumbnail but has no renderer.

#include "model/SlideItem.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace tessaly {

class GLContext;

class QuartzCompositionRenderer {
 public:
  virtual ~QuartzCompositionRenderer() = default;
  // Renders the composition at `seconds` into the renderer's texture; true
  // without doing anything once stopped.
  virtual bool updateTextureForTime(double seconds) = 0;
  // Ends rendering for good.
  virtual void stop() = 0;
  // Seconds over which the "percentDone" input runs from 0 to 1.
  virtual float duration() const = 0;
  virtual void setDuration(float seconds) = 0;
  // The texture the rendering lands in (premultiplied RGBA, drawn like a
  // frame buffer's picture) and its size in pixels.
  virtual std::uint32_t texture() const = 0;
  virtual int width() const = 0;
  virtual int height() const = 0;
};

// Makes a renderer for (composition path, texture target, width, height,
// context to share with, movie path); nullptr when it cannot be made.
using QuartzRendererMaker = std::function<std::shared_ptr<QuartzCompositionRenderer>(
    const QString& compositionPath, std::uint32_t target, std::uint32_t width, std::uint32_t height,
    GLContext* context, const QString& moviePath)>;
void setQuartzRendererMaker(QuartzRendererMaker maker);

class QuartzSlideItem : public SlideItem {
 public:
  // The two-dimensional texture target the slide asks its renderer for.
  static constexpr std::uint32_t kTexture2D = 0x0DE1;

  QuartzSlideItem();  // photo defaults, then type 2
  ~QuartzSlideItem() override;

  QString archiveClassName() const override;
  QStringList archiveClassHierarchy() const override;
  std::shared_ptr<SlideItem> copy() const override;
  bool iSItemReady() const override { return true; }
  bool iSItemReadyIn(const QString&) const override { return true; }
  QString strVideoFilePath() const override;

  // Makes the renderer sharing objects with `context`: a movie slide takes
  // the movie's length less the transition as photo time (whole seconds;
  // a movie shorter than the transition keeps its length and loses the
  // transition) and its picture size; a composition slide renders at
  // 1280 x 720. The renderer's duration is the photo time. Always true; the
  // slide simply has no renderer when none could be made.
  bool openComposition(GLContext* context);
  void stop();

  QString strQuartzFilePath() const;
  void setStrQuartzFilePath(const QString& path);
  void setStrVideoFilePath(const QString& path);
  bool bVideoItem() const;
  void setBVideoItem(bool movie);
  std::shared_ptr<QuartzCompositionRenderer> myQuartzBufferRender() const;

 private:
  mutable std::mutex mutex_;
  QString strQuartzFilePath_;
  QString strVideoFilePath_;
  bool bVideoItem_ = false;
  std::shared_ptr<QuartzCompositionRenderer> renderer_;
};

}  // namespace tessaly

#pragma once
// The preview's renderer: sets the frame rate and compiles the shared
// programs when the preview's context is ready, creates the one director,
// keeps the picture letterboxed to 16:9 inside the view, and lets the
// director draw one frame per display tick while the preview plays.
//
// Threads: the thread drawing the preview at the moment (the GUI thread or
// the preview's drawing thread), with the preview's context current.

#include <QtGlobal>

#include <cstdint>
#include <memory>

namespace tessaly {

class GLContext;
class PreviewMainObject;
class SlideshowDirector;
class TextureObject;

// The 16:9 viewport inside a view of w x h pixels: full height when the view
// is wider than 16:9 (an exact 16:9 view too), otherwise full width;
// centred, offsets rounded down.
struct PreviewViewport {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
PreviewViewport fitPreviewViewport(quint32 w, quint32 h);

class OpenGLRenderObject {
 public:
  // With the preview's context current: frame rate 30, the seven shared
  // programs, the slide-picture hooks and the clip and composition pictures, depth test and face culling, cleared
  // to black. `defaultFBOName` is the framebuffer the preview draws into.
  explicit OpenGLRenderObject(std::uint32_t defaultFBOName);
  ~OpenGLRenderObject();
  OpenGLRenderObject(const OpenGLRenderObject&) = delete;
  OpenGLRenderObject& operator=(const OpenGLRenderObject&) = delete;

  bool loadShaders();
  // Refreshes the main window for the open project and creates the
  // director (status 0), sharing objects with mainContext().
  void createTestProject();

  // Fits the 16:9 viewport into w x h, sets it, and records it (and the
  // view's size) on the open project; g_screenRatio follows it.
  void resizeWithWidth(quint32 w, quint32 h);
  // Draws and advances one frame, unless an export has the director (a
  // converter installed, or the project encoding), the preview is not
  // `playing` (as the controller said at the tick), there is no director or
  // it is stopped. True when it drew.
  bool render(bool playing);
  // Draws `picture` (may be null: black only) fitted into the 16:9 viewport
  // over black, for the stills shown while the preview does not play.
  void drawStill(const TextureObject* picture);

  std::shared_ptr<SlideshowDirector> director() const { return director_; }
  void setDirector(std::shared_ptr<SlideshowDirector> director) { director_ = std::move(director); }
  PreviewMainObject* mainObj() const { return mainObj_; }
  void setMainObj(PreviewMainObject* main) { mainObj_ = main; }
  GLContext* mainContext() const { return mainContext_; }
  void setMainContext(GLContext* context) { mainContext_ = context; }
  // The framebuffer the preview draws into (a widget's own changes on resize).
  void setDefaultFBOName(std::uint32_t name) { defaultFBOName_ = name; }
  std::uint32_t defaultFBOName() const { return defaultFBOName_; }
  quint32 viewWidth() const { return viewWidth_; }
  quint32 viewHeight() const { return viewHeight_; }

 private:
  std::uint32_t defaultFBOName_ = 0;
  quint32 viewWidth_ = 100;
  quint32 viewHeight_ = 100;
  std::shared_ptr<SlideshowDirector> director_;
  PreviewMainObject* mainObj_ = nullptr;
  GLContext* mainContext_ = nullptr;
};

}  // namespace tessaly

#pragma once
// What the preview asks of the main window controller. The application
// shell's controller implements it and is handed to the view (NSGLView)
// before the view is first shown.
//
// Threads: every call comes from the GUI thread.

#include <memory>

namespace tessaly {

class DisplayLink;
class NSGLView;
class SlideshowDirector;

class PreviewMainObject {
 public:
  virtual ~PreviewMainObject() = default;

  // True while the preview plays; read at every display tick.
  virtual bool m_bPlaying() const = 0;
  // The one director, handed over when the view has prepared its context.
  virtual void setDirector(std::shared_ptr<SlideshowDirector> director) = 0;
  virtual void setOpengGLView(NSGLView* view) = 0;
  // The view's display link (owned by the view), handed over once.
  virtual void setDisplayLink(DisplayLink* link) = 0;
  // Shows the welcome picture in the view (NSGLView::showStillImage).
  virtual void clearOpenGLWindow() = 0;
  // Refreshes the main window for the open project.
  virtual void refreshUIForOpenProject() = 0;
};

}  // namespace tessaly

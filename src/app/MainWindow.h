#pragma once
// The application's one main window: the preview, the play controls, the
// timeline and the menus, wired to the main window controller. Closing it
// (the close box, File > Quit, Ctrl+Q, the desktop's quit) quits the
// application, whatever runs then, once the delegate agrees.

#include <QMainWindow>

#include <memory>

class QObject;

namespace tessaly {

class AppDelegate;
class ColorAdjustObject;
class PanZoomObject;
class SlideFontEditorObject;
class ToolboxObject;
class ImageBrowserObject;
class SlideshowMainObject;
class SlideshowWindowControllerObj;
class WindowCloseRequests;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // Builds the widgets and hands them to `controller` (not owned) as its
  // outlets; the menu's project commands go to `delegate`.
  MainWindow(SlideshowMainObject* controller, AppDelegate* delegate, QWidget* parent = nullptr);
  ~MainWindow() override;

 // Set-up once the window is built: fills the media browser, places the
  // views and builds the side bar. Called once by the delegate's set-up.
  void awakeFromNib();

  // Owned by the window.
  SlideshowWindowControllerObj* windowController() const { return layout_; }
  ImageBrowserObject* imageBrowser() const { return imageBrowser_; }
  // The floating tool windows' owners, set up by awakeFromNib.
  ToolboxObject* toolboxObj() const { return toolbox_; }
  ColorAdjustObject* colorAdjustObj() const { return colorAdjust_; }
  // The caption and pan-and-zoom panels' owners, also the controller's.
  SlideFontEditorObject* fontEditorObj() const { return fontEditor_; }
  PanZoomObject* panZoomObj() const { return panZoom_; }

 protected:
  // The quit key while a modal window is up (a run's progress, a burn),
  // which blocks the menu's shortcut, application-wide as it is; the
  // moving keys on a focused control that uses them itself (a slider, a
  // list, a field), which the window's slide keys would otherwise take.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildMenus(SlideshowMainObject* controller, AppDelegate* delegate);

  SlideshowWindowControllerObj* layout_ = nullptr;
  ImageBrowserObject* imageBrowser_ = nullptr;
  ToolboxObject* toolbox_ = nullptr;
  ColorAdjustObject* colorAdjust_ = nullptr;
  SlideFontEditorObject* fontEditor_ = nullptr;
  PanZoomObject* panZoom_ = nullptr;
  AppDelegate* delegate_ = nullptr;
  // The close box while a modal window (a run's progress) blocks this one.
  std::unique_ptr<WindowCloseRequests> closeRequests_;
  bool awake_ = false;
  bool closing_ = false;  // a close is asking the delegate
  // The layout object's answer to a close: asks the delegate whether the
  // application may quit now (a disc being burned may keep it); if so the
  // window closes and the application ends: every event loop, a run's modal
  // progress included, returns, and the delegate cancels and waits for
  // what still runs.
  bool terminate();
};

}  // namespace tessaly

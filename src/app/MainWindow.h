#pragma once
// The application's one main window: the preview, the play controls, the
// timeline and the menus, wired to the main window controller. Closing it
// quits the application.

#include <QMainWindow>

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

 private:
  void buildMenus(SlideshowMainObject* controller, AppDelegate* delegate);

  SlideshowWindowControllerObj* layout_ = nullptr;
  ImageBrowserObject* imageBrowser_ = nullptr;
  ToolboxObject* toolbox_ = nullptr;
  ColorAdjustObject* colorAdjust_ = nullptr;
  SlideFontEditorObject* fontEditor_ = nullptr;
  PanZoomObject* panZoom_ = nullptr;
  bool awake_ = false;
};

}  // namespace tessaly

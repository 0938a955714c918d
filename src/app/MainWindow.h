#pragma once
// The application's one main window: the preview, the play controls, the
// timeline and the menus, wired to the main window controller. Closing it
// quits the application.

#include <QMainWindow>

class QObject;

namespace tessaly {

class AppDelegate;
class SlideshowMainObject;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // Builds the widgets and hands them to `controller` (not owned) as its
  // outlets; the menu's project commands go to `delegate`.
  MainWindow(SlideshowMainObject* controller, AppDelegate* delegate, QWidget* parent = nullptr);

 private:
  void buildMenus(SlideshowMainObject* controller, AppDelegate* delegate);
};

}  // namespace tessaly

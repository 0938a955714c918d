#pragma once
// The main window's layout object: places the preview, the media browser and
// the timeline in the window, swaps the OpenGL preview for a clip player and
// back, builds the side bar with its six tabs, follows full screen, announces
// size changes ("NOTIFY_WINDOW_SIZE_CHANGED", no object, no user
// information) and quits the application when the main window is closed.
//
// It watches the main window, its two split panels and the splitter through
// event filters and signals; the window delegate operations below are also
// public so the controller and tests can drive them directly.
//
// Owns nothing it is given: the widgets belong to the main window. Main
// thread only.

#include "app/AppConstants.h"
#include "controls/SDSideBar.h"

#include <QObject>
#include <QPixmap>
#include <QPointer>

#include <array>
#include <functional>

class QSplitter;

namespace tessaly {

class SlideshowWindowControllerObj : public QObject, public SDSideBarDelegate {
  Q_OBJECT
 public:
  // The window's widgets (the nib's outlets). Any may be null in a test; the
  // operations then skip what they cannot reach.
  struct Outlets {
    QWidget* mainWindow = nullptr;
    QWidget* contentView = nullptr;  // the window's content, where the timeline goes
    QWidget* timelineView = nullptr;
    QWidget* timelinePanel = nullptr;
    QWidget* openGLView = nullptr;
    QWidget* leftPanelView = nullptr;   // the split view's first half: the preview
    QWidget* rightPanelView = nullptr;  // its second half: the media browser
    QWidget* splitRightView = nullptr;
    QWidget* mediaBrowserView = nullptr;
    QWidget* toolbarView = nullptr;
    QSplitter* splitView = nullptr;
    SDSideBar* sideBarDefault = nullptr;
  };

  // The media browser's six views, in side bar row order: photos, videos,
  // music, themes, DVD menus, options.
  using MediaBrowserOperation = std::function<void()>;
  using MediaBrowserOperations = std::array<MediaBrowserOperation, 6>;

  explicit SlideshowWindowControllerObj(QObject* parent = nullptr);
  ~SlideshowWindowControllerObj() override;

  void setOutlets(const Outlets& outlets);
  const Outlets& outlets() const { return o_; }
  void setMediaBrowserOperations(MediaBrowserOperations operations) { mediaBrowserObj_ = std::move(operations); }
  // What closing the main window does: asks the application to terminate;
  // false when it refuses (the window then stays open). By default
  // QCoreApplication::quit, and true.
  void setTerminateHandler(std::function<bool()> terminate) { terminate_ = std::move(terminate); }

  // Set-up, called once the outlets are set: clears the full-screen flag and
  // the timeline window, sets the media browser width to 350, places the
  // views, builds the side bar and starts watching the window.
  void awakeFromNib();
  // Puts the timeline into the window's content, the preview into the left
  // panel and the media browser into the right panel, each filling it; does
  // nothing in full screen.
  void positionSubView();
  void setupSideBar();
  // The side bar's selection marker: a 12 x 22 picture of an arrow pointing
  // left, filled with the control colour and stroked dark grey.
  static QPixmap buildSelectionImage();
  // A side bar tab's picture when on (`on`) or off: the resource picture of
  // that name from resources/icons/ when installed, else the tab's
  // freedesktop icon from the icon theme (blue when on, white when off),
  // else the tab's initial in a rounded square.
  static QPixmap sideBarPicture(const app::SideBarTab& tab, bool on);

  // Window delegate.
  void windowDidResize();
  void windowWillEnterFullScreen();
  void windowDidEnterFullScreen();
  void windowWillExitFullScreen();
  void windowDidExitFullScreen();
  // Asks the application to terminate (the terminate handler); true when the
  // window may close.
  bool windowShouldClose();
  // Split view delegate.
  void splitViewDidResizeSubviews();
  // Side bar delegate: rows 0-5 switch the media browser; others do nothing.
  void sideBar(SDSideBar* sideBar, qint64 didSelectButton) override;

  // Toggles the main window's full screen.
  void toggleFullScreenClicked();

  // Shows the preview again in the left panel when it is hidden.
  void showOpenGLView();

  bool bFullScreen() const { return bFullScreen_; }
  bool bSubViewAdded() const { return bSubViewAdded_; }
  int nMediaBrowserContainerWidth() const { return nMediaBrowserContainerWidth_; }
  // A separate timeline window (none at start); closed when full screen ends.
  QWidget* timelineWindowController() const { return timelineWindowController_; }
  void setTimelineWindowController(QWidget* window) { timelineWindowController_ = window; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  static void postWindowSizeChanged();
  static void fillPanel(QWidget* panel);

  Outlets o_;
  MediaBrowserOperations mediaBrowserObj_;
  std::function<bool()> terminate_;
  QPointer<QWidget> timelineWindowController_;
  bool bFullScreen_ = false;
  bool bSubViewAdded_ = false;
  int nMediaBrowserContainerWidth_ = 350;
  bool watching_ = false;
};

}  // namespace tessaly

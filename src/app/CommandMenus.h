#pragma once
// The main window's menus and buttons for the controller's editing, music,
// share and window commands. Each item carries the tag the controller's
// validateMenuItem() reads, and is enabled or not each time its menu opens.
//
// Main thread only.

class QMainWindow;
class QWidget;

namespace tessaly {

class SlideshowMainObject;

// Adds the "Edit", "View", "Music" and "Share" menus to `window`'s menu bar
// and the options and web-page items to its "Help" menu; their commands go
// to `controller` (not owned, outlives the window). "View" holds the
// timeline's ruler mode and zoom (Ctrl++, Ctrl+-), selecting the first and
// last slide (Ctrl+Home, Ctrl+End), the toolbox and full screen (F11). The
// Delete key deletes the selected slide while the timeline has the focus.
// Items with shortcuts check their rule when they fire, so a shortcut works
// whatever the menu showed when it was last opened.
void addCommandMenus(QMainWindow* window, SlideshowMainObject* controller);

// Menu item tags: 2000-2002 need a current slide; 3000 and above a current
// photo (not a clip); below 3000 always on.
inline constexpr int kTagDeleteSlide = 2000;
inline constexpr int kTagArrangeSlides = 2001;
inline constexpr int kTagSlideSound = 2002;
inline constexpr int kTagRotate = 3000;
inline constexpr int kTagColorAdjust = 3001;
inline constexpr int kTagCaption = 3002;
inline constexpr int kTagPanZoom = 3003;

}  // namespace tessaly

#pragma once
// Where the floating windows (the toolbox and the panels it opens: colour
// adjustment, caption, pan and zoom) open: beside the main window, whole on
// its screen. Left to the window manager they open wherever it finds room,
// often at the screen's corner, away from the window they edit.
//
// Main thread only.

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace tessaly {

// Where a window's frame of `frameSize` goes beside `mainFrame`: just right
// of it, near its top; inside its right edge when the screen has no room
// there (a maximised window). Always inside `available`, so the title bar
// is on screen.
QPoint panelPlacement(const QRect& mainFrame, const QSize& frameSize, const QRect& available);

// Before `panel` (a top-level window) shows: puts it beside `anchor`'s
// window on its first opening (`placed` false), and again when the place
// it kept is no longer whole on the main window's screen; otherwise a place
// the person moved it to is kept. Nothing happens while the main window is
// hidden.
void placeBesideMainWindow(QWidget* panel, const QWidget* anchor, bool& placed);

}  // namespace tessaly

#pragma once
// Where the floating windows (the toolbox and the panels it opens: colour
// adjustment, caption, pan and zoom) open: beside the main window, whole on
// its screen, clear of one another and of the main window's parts a person
// keeps using (the side bar's tabs, the toolbars, the timeline). Left to the
// window manager they open wherever it finds room, often at the screen's
// corner, away from the window they edit, or all on one spot.
//
// Main thread only.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace tessaly {

// What a floating window opening beside the main window has to keep clear of.
struct PanelRoom {
  QRect mainFrame;         // the main window's frame
  QRect available;         // its screen's available area
  QList<QRect> open;       // frames of the floating windows already open
  QList<QRect> keepClear;  // parts of the main window never covered
  int titleBar = 24;       // the cascade's step when nothing else is free
};

// Where a window's frame of `frameSize` goes: the first free spot in a
// column just right of the main window, near its top, then lower in that
// column (below the windows open there) and in further columns; then left of
// the main window; then over it, inside its right edge and left of the parts
// kept clear (a maximised window). Each spot is whole inside `available`, so
// the title bar is on screen. When no spot is free, the spot right of the main
// window (or inside its right edge) cascaded by a title bar's height per
// window already there.
QPoint panelPlacement(const PanelRoom& room, const QSize& frameSize);

// Marks a part of the main window the floating windows never open over.
void keepFloatingWindowsClearOf(QWidget* part);

// Where a floating window was last put, to tell it from a place a person
// dragged it to.
struct PanelPlace {
  bool placed = false;
  QPoint at;
};

// Before `panel` (a top-level window) shows: puts it beside `anchor`'s
// window, clear of the other floating windows open, whenever it still stands
// where it was put (or never was); a place the person moved it to is kept
// while it is whole on any one screen and clear of the parts kept clear. The panel stays above the main window (its transient child), so a
// click in the main window does not hide it. Nothing happens while the main
// window is hidden or the panel shows.
void placeBesideMainWindow(QWidget* panel, const QWidget* anchor, PanelPlace& place);

}  // namespace tessaly

#pragma once
// A top-level window's frame (its contents with the window manager's
// decorations) before and after the window manager has given it one, for
// placing windows by their frames.
//
// Main thread only.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace tessaly {

// The frame `window` has once shown: its own when it was shown before; else
// its size with the decorations `like` (a shown window) has.
QSize expectedFrameSize(const QWidget* window, const QWidget* like);

// `at` moved so that a frame of `frame` lies whole inside `available` (its
// top-left corner kept inside when the frame is larger).
QPoint wholeInside(QPoint at, const QSize& frame, const QRect& available);

// Whether `frame` lies whole inside the available area of one of the
// desktop's screens (any of them, not only the main window's).
bool wholeOnAScreen(const QRect& frame);

// Tests stand in screens' available areas for the desktop's (a virtual
// display has one screen); an empty list gives the desktop's back.
void setScreenAreasForTesting(const QList<QRect>& available);

}  // namespace tessaly

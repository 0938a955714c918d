#pragma once
// How wide a window must be for the window manager to show its whole title,
// and the message boxes made that wide.
//
// A message box sizes itself by its text; its title (often only the
// application's name) goes into a title bar that also holds the frame's
// buttons, and a box narrower than both has its title cut ("Tes... dori").
// The title bar belongs to the window manager, whose font and buttons the
// application cannot read: the width is an estimate, the title in the
// desktop's title-bar font (bold, as most window managers draw it) and room
// for a window menu and three buttons beside it.
//
// Main thread only.

#include <QString>

class QMessageBox;
class QWidget;

namespace tessaly {

// The title the window system shows for `window`: its own, or the
// application's name when it has none (as Qt names such a window).
QString shownWindowTitle(const QWidget* window);

// The width, in device-independent pixels, of a window whose title bar
// shows `title` whole.
int titleBarWidth(const QString& title);

// Makes `box`, about to be shown, at least as wide as its title bar needs
// (never wider than a message box may grow on its screen). Again at each
// show; its text and buttons keep their places.
void fitMessageBoxToTitle(QMessageBox* box);

// From now on every message box of the application is fitted so as it is
// shown (an event filter on the application object, which owns it). Once is
// enough; later calls do nothing.
void fitMessageBoxesToTitles();

}  // namespace tessaly

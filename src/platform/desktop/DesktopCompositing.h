#pragma once
// What the desktop does with top-level windows that are partly transparent.

namespace tessaly {

// Whether a compositor draws the transparent parts of top-level windows.
// Without one, such windows show black where they are transparent, so shaped
// windows (pop-over bubbles) cut themselves out with a window mask instead.
// Main thread only; needs a QGuiApplication.
bool desktopCompositesWindows();

}  // namespace tessaly

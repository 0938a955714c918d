/*
 * Tells whether the desktop composites windows from the platform Qt runs on. Wayland always counts
 * as compositing. X11 counts only when some client owns the compositing-manager selection for the
 * screen that DISPLAY names. Any other platform counts as not compositing.
 */
#include "platform/desktop/DesktopCompositing.h"

#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace tessaly {

namespace {

// On X11 a compositing manager owns the selection "_NET_WM_CM_S<screen>".
bool x11CompositorRunning() {
  // This is null without an application or off X11, and either case answers that no compositor
  // runs.
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return false;
  xcb_connection_t* connection = x11->connection();
  int screen = 0;
  if (const char* display = std::getenv("DISPLAY")) {
    // ":0.1" names screen 1; most displays have only screen 0.
    const QByteArray name(display);
    const int dot = name.lastIndexOf('.');
    // The dot must come after the last colon, so ":0" keeps screen 0 while ":0.1" gives 1; text
    // after the dot that is not a number also gives 0.
    if (dot > name.lastIndexOf(':')) screen = name.mid(dot + 1).toInt();
  }
  const QByteArray atomName = "_NET_WM_CM_S" + QByteArray::number(screen);
  // With only_if_exists set to 1, an atom that no client has made yet comes back as XCB_ATOM_NONE
  // rather than being created, and nobody can own it then.
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(atomName.size()), atomName.constData()),
      nullptr);
  if (!atom) return false;
  const xcb_atom_t selection = atom->atom;
  std::free(atom);
  if (selection == XCB_ATOM_NONE) return false;
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
  if (!owner) return false;
  const bool running = owner->owner != XCB_WINDOW_NONE;
  std::free(owner);
  return running;
}

}  // namespace

bool desktopCompositesWindows() {
  const QString platform = QGuiApplication::platformName();
  if (platform.startsWith("wayland")) return true;
  if (platform == "xcb") return x11CompositorRunning();
  return false;
}

}  // namespace tessaly

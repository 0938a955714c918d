/*
 * Catches the window manager's X11 close request (the WM_DELETE_WINDOW client message) for one
 * watched window while a different modal window blocks it, and runs a callback for it later from
 * the event loop. The constructor looks up the two atoms over Qt's xcb connection and installs the
 * object as a native event filter only when both exist. The destructor removes the filter. Every
 * other event passes through untouched.
 */
#include "platform/desktop/WindowCloseRequests.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace tessaly {

namespace {

// With only_if_exists set to 1 the atom is never created: a missing name, or a failed reply, gives
// XCB_ATOM_NONE. The reply is malloc'd by xcb, so it is released with free.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  if (!reply) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

}  // namespace

WindowCloseRequests::WindowCloseRequests(std::function<QWindow*()> window, std::function<void()> blockedClose)
    : window_(std::move(window)), blockedClose_(std::move(blockedClose)) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  // Not on X11 (or no connection): no filter is installed, so no request is ever heard here.
  if (!x11 || !x11->connection()) return;
  protocolsAtom_ = internAtom(x11->connection(), "WM_PROTOCOLS");
  deleteAtom_ = internAtom(x11->connection(), "WM_DELETE_WINDOW");
  if (protocolsAtom_ != XCB_ATOM_NONE && deleteAtom_ != XCB_ATOM_NONE) qGuiApp->installNativeEventFilter(this);
}

WindowCloseRequests::~WindowCloseRequests() {
  if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
}

bool WindowCloseRequests::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit marks events sent by another client (as the window manager sends this one), so it
  // is masked off before comparing.
  if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
  const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
  // A protocol message carries 32-bit words, and the first word names the protocol asked for.
  if (client->format != 32 || client->type != protocolsAtom_ || client->data.data32[0] != deleteAtom_) return false;
  QWindow* window = window_ ? window_() : nullptr;
  // The callback may answer null before the window exists, and requests for other windows go on to
  // Qt.
  if (!window || client->window != window->winId()) return false;
  // An unblocked window hears its close request from Qt as usual.
  QWindow* modal = QGuiApplication::modalWindow();
  if (!modal || modal == window) return false;
  // Run from the event loop, not inside the native event's dispatch.
  QTimer::singleShot(0, qGuiApp, blockedClose_);
  // True swallows the event, so Qt never sees it.
  return true;
}

}  // namespace tessaly

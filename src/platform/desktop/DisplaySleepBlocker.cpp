/*
 * Holds one screen-saver inhibition from construction until release() or destruction, keeping the
 * cookie the service returned so the same inhibition can be lifted. Every failure on the way
 * leaves the blocker not held.
 */
#include "platform/desktop/DisplaySleepBlocker.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>

namespace tessaly {

namespace {

constexpr char kService[] = "org.freedesktop.ScreenSaver";
constexpr char kPath[] = "/org/freedesktop/ScreenSaver";
constexpr char kInterface[] = "org.freedesktop.ScreenSaver";
// This bounds how long the constructor's Inhibit call may hold up the main thread.
constexpr int kCallTimeoutMs = 2000;

}  // namespace

DisplaySleepBlocker::DisplaySleepBlocker(const QString& applicationName, const QString& reason) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return;
  // Asking first keeps a missing service from being started (or waited for).
  if (!bus.interface()->isServiceRegistered(kService).value()) return;
  QDBusInterface saver(kService, kPath, kInterface, bus);
  if (!saver.isValid()) return;
  saver.setTimeout(kCallTimeoutMs);
  // The reply carries the cookie that UnInhibit must be given to lift this inhibition.
  QDBusReply<unsigned> reply = saver.call("Inhibit", applicationName, reason);
  if (!reply.isValid()) return;
  cookie_ = reply.value();
  held_ = true;
}

DisplaySleepBlocker::~DisplaySleepBlocker() { release(); }

void DisplaySleepBlocker::release() {
  if (!held_) return;
  // This is cleared before any call, so a failed release is not tried again and the destructor
  // after an explicit release() does nothing.
  held_ = false;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusInterface saver(kService, kPath, kInterface, bus);
  if (!saver.isValid()) return;
  saver.setTimeout(kCallTimeoutMs);
  // NoBlock sends the call without waiting for its reply, so releasing never stalls on the bus.
  saver.call(QDBus::NoBlock, "UnInhibit", cookie_);
}

}  // namespace tessaly

#pragma once
// Keeps the display from sleeping while held: an inhibition of the desktop's
// screen saver (org.freedesktop.ScreenSaver on the session bus), released
// when the blocker goes away. Where no session bus or screen-saver service
// answers, the blocker holds nothing and says so; nothing else changes.
//
// Threads: make, query and destroy on one thread (the main thread); the
// D-Bus calls wait at most a short time for an answer.

#include <QString>

namespace tessaly {

class DisplaySleepBlocker {
 public:
  // Asks the screen saver to stay off for `applicationName` with `reason`.
  DisplaySleepBlocker(const QString& applicationName, const QString& reason);
  ~DisplaySleepBlocker();
  DisplaySleepBlocker(const DisplaySleepBlocker&) = delete;
  DisplaySleepBlocker& operator=(const DisplaySleepBlocker&) = delete;

  // True while an inhibition is held.
  bool isHeld() const { return held_; }
  // Releases the inhibition now (the destructor does it otherwise).
  void release();

 private:
  bool held_ = false;
  unsigned cookie_ = 0;
};

}  // namespace tessaly

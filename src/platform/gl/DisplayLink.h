#pragma once
// A steady tick on the GUI thread for drawing a live preview, standing in
// for a display's refresh callback: the callback runs once per refresh
// period (60 times a second unless told otherwise) while the link runs.
// What a tick draws, and how it keeps in step with the clock, is the
// callback's business.
//
// Threads: create, start, stop and destroy on the GUI thread; the callback
// runs there.

#include <QObject>

#include <functional>

class QTimer;

namespace tessaly {

class DisplayLink : public QObject {
 public:
  explicit DisplayLink(std::function<void()> callback, QObject* parent = nullptr);
  ~DisplayLink() override;

  void start();
  void stop();
  bool isRunning() const;

  // Ticks a second (1 to 240; default 60).
  void setRefreshRate(int hertz);
  int refreshRate() const { return hertz_; }

 private:
  std::function<void()> callback_;
  QTimer* timer_;
  int hertz_ = 60;
};

}  // namespace tessaly

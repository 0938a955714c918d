#include "platform/gl/DisplayLink.h"

#include <QTimer>

#include <algorithm>

namespace tessaly {

DisplayLink::DisplayLink(std::function<void()> callback, QObject* parent)
    : QObject(parent), callback_(std::move(callback)), timer_(new QTimer(this)) {
  // A coarse timer may fire several milliseconds late; the precise one keeps
  // ticks close to the refresh period, which the pacing then corrects.
  timer_->setTimerType(Qt::PreciseTimer);
  setRefreshRate(hertz_);
  connect(timer_, &QTimer::timeout, this, [this] {
    if (callback_) callback_();
  });
}

DisplayLink::~DisplayLink() = default;

void DisplayLink::start() { timer_->start(); }
void DisplayLink::stop() { timer_->stop(); }
bool DisplayLink::isRunning() const { return timer_->isActive(); }

void DisplayLink::setRefreshRate(int hertz) {
  hertz_ = std::clamp(hertz, 1, 240);
  timer_->setInterval(1000 / hertz_);
}

}  // namespace tessaly

#include "NetworkQuiet.h"

#include "TestSupport.h"
#include "platform/http/NetworkThread.h"

#include <QDeadlineTimer>

#include <atomic>
#include <memory>

namespace tessaly::test {

namespace {
// Everything posted to the network thread before this call has run.
bool drainNetworkThread(const QDeadlineTimer& deadline) {
  auto ran = std::make_shared<std::atomic<bool>>(false);
  NetworkThread::shared().post([ran] { *ran = true; });
  return waitUntil([ran] { return ran->load(); }, int(deadline.remainingTime()));
}
}  // namespace

bool waitForNetworkQuiet(int timeoutMs) {
  const QDeadlineTimer deadline(hangGuardMs(timeoutMs));
  auto idle = [] { return NetworkThread::shared().activeTransferCount() == 0; };
  for (;;) {
    // Transfers started so far are registered, then all have ended and
    // queued their last reports; those reports are delivered, and whatever
    // they started is registered in turn.
    if (!drainNetworkThread(deadline)) return false;
    if (!waitUntil(idle, int(deadline.remainingTime()))) return false;
    if (!drainNetworkThread(deadline)) return false;
    if (!drainMainQueue(int(deadline.remainingTime()))) return false;
    if (!drainNetworkThread(deadline)) return false;
    if (idle()) return true;
  }
}

}  // namespace tessaly::test

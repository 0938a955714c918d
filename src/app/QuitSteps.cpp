/*
 * Times the quit on a steady clock: the deadline is fixed once, as start plus bound, and each step
 * is logged with the milliseconds since the start.
 */
#include "app/QuitSteps.h"

Q_LOGGING_CATEGORY(lcQuit, "tessaly.quit", QtInfoMsg)

namespace tessaly {

QuitSteps::QuitSteps(Clock::duration bound) : start_(Clock::now()), deadline_(start_ + bound) {
  qCDebug(lcQuit, "quit began; its deadline is %lld ms away",
          static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(bound).count()));
}

long long QuitSteps::elapsedMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
}

bool QuitSteps::note(const char* step, bool ended) const {
  if (ended)
    qCDebug(lcQuit, "%s: ended at %lld ms", step, elapsedMs());
  else
    qCDebug(lcQuit, "%s: still running at the deadline, left running (%lld ms)", step, elapsedMs());
  // Passing the flag through lets a caller log a step and fold its outcome into its own result in
  // one expression.
  return ended;
}

}  // namespace tessaly

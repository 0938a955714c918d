#pragma once
// The threads of one export, counted: an export tells its end (and its
// owner releases the director, the GL contexts, the application) only once
// nothing of it runs or holds anything any more.

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace tessaly {

class ExportThreads {
 public:
  ExportThreads();

  // Runs `body` on a new thread, counted as running until `body` has
  // returned and what it held (its captures) has gone.
  void start(std::function<void()> body, const QString& name);
  // Runs `report` once no thread runs: at once when none does, else on the
  // last thread as it ends (a later call replaces an earlier waiting one).
  void whenEnded(std::function<void()> report);
  // Waits up to `timeout` until no thread runs and a waiting report has
  // run; true when so.
  bool waitUntilEnded(std::chrono::milliseconds timeout);

 private:
  struct State;
  const std::shared_ptr<State> state_;  // shared with the threads, which may outlive this object
};

}  // namespace tessaly

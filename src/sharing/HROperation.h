#pragma once
// A unit of work an HROperationQueue runs: HTTP requests are operations. An
// operation may wait for others (dependencies) and has a queue priority
// (higher runs first). The operations here are concurrent: start() hands the
// work elsewhere and returns; the operation calls finished() when it ends.

#include <QList>

#include <memory>
#include <mutex>

namespace tessaly {

class HROperationQueue;

class HROperation : public std::enable_shared_from_this<HROperation> {
 public:
  virtual ~HROperation() = default;

  virtual void start() = 0;
  virtual void cancel() = 0;
  virtual bool isCancelled() const = 0;
  virtual bool isExecuting() const = 0;
  virtual bool isFinished() const = 0;
  virtual bool isConcurrent() const { return true; }

  int queuePriority() const;
  void setQueuePriority(int priority);
  void addDependency(const std::shared_ptr<HROperation>& operation);
  QList<std::shared_ptr<HROperation>> dependencies() const;
  // Every dependency has finished.
  bool isReady() const;

 protected:
  // Tells the queue holding this operation (if any) that it has finished.
  // Any thread.
  void finished();

 private:
  friend class HROperationQueue;
  mutable std::mutex mutex_;
  int priority_ = 0;
  QList<std::shared_ptr<HROperation>> dependencies_;
  std::weak_ptr<HROperationQueue> queue_;
};

}  // namespace tessaly

#pragma once
// Runs operations, at most maxConcurrentOperationCount at a time, the ready
// one with the highest priority first (in the order added among equals). A
// suspended queue starts nothing. A queue holds its operations until they
// finish; it is made and kept through std::shared_ptr. Any thread may use it.

#include "sharing/HROperation.h"

#include <QList>

#include <memory>
#include <mutex>

namespace tessaly {

class HROperationQueue : public std::enable_shared_from_this<HROperationQueue> {
 public:
  static std::shared_ptr<HROperationQueue> create(int maxConcurrent = 4);
  virtual ~HROperationQueue() = default;
  HROperationQueue(const HROperationQueue&) = delete;
  HROperationQueue& operator=(const HROperationQueue&) = delete;

  virtual void addOperation(const std::shared_ptr<HROperation>& operation);
  virtual void cancelAllOperations();
  QList<std::shared_ptr<HROperation>> operations() const;
  int operationCount() const;

  int maxConcurrentOperationCount() const;
  void setMaxConcurrentOperationCount(int count);
  bool isSuspended() const;
  virtual void setSuspended(bool suspended);

 protected:
  explicit HROperationQueue(int maxConcurrent);
  // Adds without any checks of a subclass.
  void enqueue(const std::shared_ptr<HROperation>& operation);

 private:
  friend class HROperation;
  void operationFinished(HROperation* operation);
  void startReadyOperations();

  mutable std::recursive_mutex mutex_;
  struct Entry {
    std::shared_ptr<HROperation> operation;
    bool started = false;
  };
  QList<Entry> entries_;
  int maxConcurrent_;
  bool suspended_ = false;
};

}  // namespace tessaly

#pragma once
// Shared pieces of the panel tests: a recorder of notifications and a fresh
// open project per test.

#include "TestSupport.h"
#include "platform/NotificationCenter.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace tessaly {
class SlideshowProject;
}

namespace tessaly::test {

// Records every notification posted under the given names while it lives.
class NotificationLog {
 public:
  explicit NotificationLog(const QStringList& names);
  const std::vector<Notification>& notes() const { return notes_; }
  // The notifications of one name, in posting order.
  std::vector<Notification> named(const QString& name) const;
  void clear() { notes_.clear(); }

 private:
  std::vector<Notification> notes_;
  std::vector<ObserverGuard> guards_;
};

// Makes a project without a bundle the open project (saving it fails
// quietly; the tests that count saves make a bundle project instead).
std::shared_ptr<SlideshowProject> openBlankProject();
// Makes a new bundle project in the scratch home and opens it.
std::shared_ptr<SlideshowProject> openBundleProject(const QString& name);

}  // namespace tessaly::test

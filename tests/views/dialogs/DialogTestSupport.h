#pragma once
// Shared by the dialog tests: a fresh open project per test and a recorder of
// posted notifications.

#include "TestSupport.h"
#include "model/SlideshowProject.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessaly::test {

// Records every post of one notification name while it lives.
struct NotificationRecorder {
  explicit NotificationRecorder(const QString& name)
      : guard(NotificationCenter::defaultCenter(),
              NotificationCenter::defaultCenter().addObserver(
                  name, [this](const Notification& note) { notes.push_back(note); })) {}
  std::vector<Notification> notes;
  ObserverGuard guard;
};

// Each test works on a project of its own, without a bundle unless it makes one.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    project = std::make_shared<SlideshowProject>();
    SlideshowProject::retainProject(project);
  }
  void TearDown() override { SlideshowProject::retainProject(nullptr); }

  SlideshowProjectPtr project;
};

}  // namespace tessaly::test

#pragma once
// Shared by the dialog tests: a fresh open project per test, a stand-in for
// the main window controller, alerts and choosers that answer at once, and a
// recorder of posted notifications.

#include "TestSupport.h"
#include "model/MainObjectServices.h"
#include "model/SlideshowProject.h"
#include "platform/NotificationCenter.h"
#include "views/dialogs/DialogPrompts.h"

#include <gtest/gtest.h>

#include <deque>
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

// Records what the views ask of the main window controller.
struct FakeMainObject : MainObjectServices {
  float getTimelineXPositionFromFrame(quint64) override { return -1; }
  void stop() override { ++stops; }
  void removeItemsAtIndexes(const QList<int>& indexes) override { removed.push_back(indexes); }
  void moveItemsAtIndexes(const QList<int>& indexes, int toIndex) override { moved.push_back({indexes, toIndex}); }
  int stops = 0;
  std::vector<QList<int>> removed;
  std::vector<std::pair<QList<int>, int>> moved;
};

struct Alert {
  QString title;
  QString text;
  QStringList buttons;
};

// Each test works on a project of its own, without a bundle unless it makes
// one. Alerts are recorded and answered from `answers` (then 0); choosers
// answer `chosenFolder` / `chosenFile`.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    project = std::make_shared<SlideshowProject>();
    SlideshowProject::retainProject(project);
    MainObjectServices::setMainObject(&mainObject);
    DialogPrompts::setAlertHandler([this](const QString& title, const QString& text, const QStringList& buttons) {
      alerts.push_back({title, text, buttons});
      if (answers.empty()) return 0;
      const int answer = answers.front();
      answers.pop_front();
      return answer;
    });
    DialogPrompts::setFolderHandler([this](const QString&, const QString&) { return chosenFolder; });
    DialogPrompts::setFileHandler([this](const QString&, const QStringList&) { return chosenFile; });
  }
  void TearDown() override {
    DialogPrompts::setAlertHandler({});
    DialogPrompts::setFolderHandler({});
    DialogPrompts::setFileHandler({});
    MainObjectServices::setMainObject(nullptr);
    SlideshowProject::retainProject(nullptr);
  }

  SlideshowProjectPtr project;
  FakeMainObject mainObject;
  std::vector<Alert> alerts;
  std::deque<int> answers;
  QString chosenFolder;
  QString chosenFile;
};

}  // namespace tessaly::test

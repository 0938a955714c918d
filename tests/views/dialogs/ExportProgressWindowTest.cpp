/*
 * Tests the export progress window against the current project and the notification centre. Making
 * the window clears the project's cancel flag. Progress fractions become a 0 to 100 value, while
 * the bar widget counts tenths. Calls from another thread reach the widgets through the event
 * loop, and the DVD author progress notification retitles the window. Finishing hides the bar and
 * relabels the button, and every way out of a modal run sets the cancel flag and posts one cancel
 * notification.
 */
#include "views/dialogs/ExportProgressWindowController.h"

#include "DialogTestSupport.h"
#include "model/SlideshowProject.h"
#include "views/ViewsConstants.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace tessaly {
namespace {

class ExportProgressWindowTest : public test::DialogTest {};

TEST_F(ExportProgressWindowTest, MakingTheWindowClearsAnEarlierCancelRequest) {
  // The flag is set before construction so the test can see the constructor clear it.
  project->setBExportProgressCancelButtonClicked(true);
  ExportProgressWindowController window;
  EXPECT_FALSE(project->bExportProgressCancelButtonClicked());
  EXPECT_EQ(window.objectName(), "ExportProgressWindow");
}

TEST_F(ExportProgressWindowTest, ProgressFractionsShowOnAHundredScale) {
  ExportProgressWindowController window;
  struct Case {
    float fraction;
    double bar;
  } cases[] = {{0.0f, 0.0}, {0.5f, 50.0}, {0.375f, 37.5}, {1.0f, 100.0}};
  for (const Case& c : cases) {
    // A fraction of 0.375 gives 37.5 as the value and 375 on the bar; the bar's extra factor of
    // ten keeps the half step.
    window.updateProgress(c.fraction);
    EXPECT_DOUBLE_EQ(window.progressValue(), c.bar) << c.fraction;
    EXPECT_EQ(window.exportingProgressIndicator()->value(),
              static_cast<int>(c.bar * 10))  // the bar counts tenths
        << c.fraction;
  }
  window.setInfoText("Encoding slideshow to video now");
  EXPECT_EQ(window.myField1()->text(), "Encoding slideshow to video now");
  window.setTitle("Export");
  EXPECT_EQ(window.windowTitle(), "Export");
}

TEST_F(ExportProgressWindowTest, CallsFromAJobThreadArriveOnTheMainThread) {
  ExportProgressWindowController window;
  std::thread job([&] {
    // These calls run on a plain std::thread, and the window passes the work to the GUI thread.
    window.updateProgress(0.25f);
    window.setInfoText("from the job");
  });
  job.join();
  // The text changes only once the event loop delivers the queued call, so the test waits for it.
  EXPECT_TRUE(test::waitUntil([&] { return window.myField1()->text() == "from the job"; }));
  EXPECT_DOUBLE_EQ(window.progressValue(), 25.0);
}

TEST_F(ExportProgressWindowTest, DvdAuthorProgressSetsTheBarAndRetitlesTheWindow) {
  ExportProgressWindowController window;
  window.setTitle("Export Movie");
  // The notification's payload is the percentage itself: 37.5 shows up unchanged as the window's
  // value.
  NotificationCenter::defaultCenter().post(views::kNotifyDvdAuthorProgress, 37.5);
  EXPECT_DOUBLE_EQ(window.progressValue(), 37.5);
  EXPECT_EQ(window.windowTitle(), "Build DVD");
  EXPECT_EQ(window.myField1()->text(), "Creating DVD in progress...");

  // The observer goes with the window.
  {
    // Making and destroying a second window removes only that window's observer; the post below
    // still reaches the first window.
    ExportProgressWindowController second;
  }
  NotificationCenter::defaultCenter().post(views::kNotifyDvdAuthorProgress, 40);
  EXPECT_DOUBLE_EQ(window.progressValue(), 40.0);
}

// An error's details, when it has any, wait behind a button beside the
// message.
TEST_F(ExportProgressWindowTest, FinishedEndingsHideTheBarAndRenameTheButton) {
  using W = ExportProgressWindowController;
  struct Case {
    const char* name;
    std::function<void(W&)> finish;
    const char* button;
    QString details;
  } cases[] = {{"success", [](W& w) { w.finishedSuccess("The end"); }, "OK", {}},
               {"error", [](W& w) { w.finishedError("The end"); }, "Close", {}},
               {"error with details", [](W& w) { w.finishedError("The end", "The library's words"); }, "Close",
                "The library's words"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    W window;
    window.show();
    c.finish(window);
    EXPECT_EQ(window.myField1()->text(), "The end");
    EXPECT_FALSE(window.exportingProgressIndicator()->isVisible());
    EXPECT_EQ(window.buttonCancel()->text(), c.button);
    // After finishing, the details stay hidden until the button is clicked.
    EXPECT_FALSE(window.detailsView()->isVisible());
    EXPECT_EQ(window.detailsButton()->isVisible(), !c.details.isEmpty());
    if (c.details.isEmpty()) continue;
    EXPECT_EQ(window.detailsView()->toPlainText(), c.details);
    window.detailsButton()->click();
    EXPECT_TRUE(window.detailsView()->isVisible());
    EXPECT_EQ(window.detailsButton()->text(), "Hide Details...");
    window.detailsButton()->click();
    EXPECT_FALSE(window.detailsView()->isVisible());
    EXPECT_EQ(window.detailsButton()->text(), "Show Details...");
  }
}

// Every way out of the modal run is a cancel: the button (also after a
// finished job), the close box and Escape.
TEST_F(ExportProgressWindowTest, EveryWayOutSetsTheFlagPostsCancelAndEndsTheRun) {
  struct Case {
    const char* name;
    std::function<void(ExportProgressWindowController&)> leave;
  } cases[] = {
      {"button", [](ExportProgressWindowController& w) { QTest::mouseClick(w.buttonCancel(), Qt::LeftButton); }},
      {"button after an error",
       [](ExportProgressWindowController& w) {
         w.finishedError("failed");
         QTest::mouseClick(w.buttonCancel(), Qt::LeftButton);
       }},
      {"close box", [](ExportProgressWindowController& w) { w.close(); }},
      {"escape", [](ExportProgressWindowController& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
  };
  for (const Case& c : cases) {
    test::NotificationRecorder cancels(views::kNotifyCancelEncodingVideo);
    ExportProgressWindowController window;
    // A zero delay runs the leaving action as soon as exec's event loop starts.
    QTimer::singleShot(0, &window, [&] { c.leave(window); });
    const int result = window.exec();
    // In every case exec returns 0, the rejected result.
    EXPECT_EQ(result, 0) << c.name;
    EXPECT_TRUE(project->bExportProgressCancelButtonClicked()) << c.name;
    ASSERT_EQ(cancels.notes.size(), 1u) << c.name;
    EXPECT_FALSE(cancels.notes[0].object.isValid()) << c.name;
    EXPECT_TRUE(cancels.notes[0].userInfo.isEmpty()) << c.name;
    EXPECT_FALSE(window.isVisible()) << c.name;
  }
}

TEST_F(ExportProgressWindowTest, TheBannerCanBeReplaced) {
  ExportProgressWindowController window;
  auto* banner = new QLabel("YouTube");
  // The window takes the banner as its child, so Qt deletes the banner with the window.
  window.setProgressBanner(banner);
  EXPECT_EQ(window.progressBanner(), banner);
  EXPECT_EQ(banner->parent(), &window);
}

}  // namespace
}  // namespace tessaly

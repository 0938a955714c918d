// The timeline's thumbnails in the whole shown window: the timeline reads no
// file as it draws, so the import, which lists a slide before its thumbnail
// is written, tells the timeline when it has written it; a cell drawn in
// between is plain, then shows its thumbnail.

#include "ShellTestSupport.h"
#include "TestSupport.h"

#include "app/AppDelegate.h"
#include "app/SlideshowMainObject.h"
#include "views/ThumbnailStore.h"
#include "views/timeline/TimelineContentView.h"
#include "views/timeline/TimelineScrollView.h"

#include <QImage>
#include <QTest>

namespace tessaly {
namespace {

TEST(TimelineThumbnailRoad, ACellDrawnBeforeTheImportWroteItsThumbnailShowsItOnceWritten) {
  test::PromptRecorder prompts;
  const QString folder = test::freshDir("thumbnail-import");
  auto project = test::openFreshProject("ThumbnailImport");
  test::ShownWindow shown;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.delegate.window(), tessaly::test::hangGuardMs()));
  SlideshowMainObject* controller = shown.controller();
  auto* timeline = dynamic_cast<TimelineScrollView*>(controller->outlets().scrollView1);
  ASSERT_TRUE(timeline);
  ThumbnailStore& thumbnails = timeline->contentView()->thumbnails();

  // The import thread is held as it is about to write the thumbnail.
  test::HeldThumbnailWrite held(controller);
  controller->importPhotos({QUrl::fromLocalFile(test::writePhoto(folder + "/photo.jpg", {640, 480}))}, true);
  const SlideItemPtr listed = held.waitForListed();
  ASSERT_TRUE(listed);
  const QString thumbnail = listed->strThumbFileName();
  // Drawn now: no file yet, so a plain cell and nothing asked.
  const quint64 asks = thumbnails.asksMade();
  timeline->contentView()->repaint();
  EXPECT_TRUE(thumbnails.picture(thumbnail).isNull());
  EXPECT_EQ(thumbnails.asksMade(), asks);

  held.letGo();
  ASSERT_TRUE(test::waitUntil([&] { return !thumbnails.picture(thumbnail).isNull(); }, 60000))
      << "the written thumbnail never reached the timeline";
  EXPECT_EQ(thumbnails.asksMade(), asks + 1);
  ASSERT_TRUE(test::waitUntil([&] { return !controller->isImporting(); }, 60000));
  EXPECT_TRUE(prompts.alerts.isEmpty()) << prompts.alerts.join("\n").toStdString();
}

}  // namespace
}  // namespace tessaly

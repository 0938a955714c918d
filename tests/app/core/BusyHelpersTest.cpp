// Every decode helper busy on a slow file (a gated test fault holds the only
// one), as during a large import: a click on a slide, opening the arrange
// window and the blank-picture chooser all return while the helper is still
// held, showing the picture on screen or plain cells; their pictures come
// once the helper is free, and the answers for an arrange window closed
// meanwhile go nowhere.

#include "ShellTestSupport.h"
#include "TestSupport.h"

#include "app/AppDelegate.h"
#include "app/SlideshowMainObject.h"
#include "platform/NotificationCenter.h"
#include "platform/decode/IsolatedDecoding.h"
#include "views/ViewsConstants.h"
#include "views/dialogs/ArrangeOrderWndController.h"
#include "views/dialogs/ThumbnailBrowserView.h"
#include "views/dialogs/blankImageWndController.h"

#include "../../platform/decode/HelperKill.h"

#include <QPointer>
#include <QTest>

#include <fcntl.h>
#include <optional>
#include <thread>
#include <unistd.h>

namespace tessaly {
namespace {

using test::ShownWindow;

bool showsEveryPicture(const ThumbnailBrowserView* grid) {
  if (grid->count() == 0) return false;
  for (int row = 0; row < grid->count(); ++row)
    if (!grid->showsPictureAt(row)) return false;
  return true;
}

bool showsNoPicture(const ThumbnailBrowserView* grid) {
  for (int row = 0; row < grid->count(); ++row)
    if (grid->showsPictureAt(row)) return false;
  return true;
}

TEST(BusyHelpers, TheWindowsAsksReturnWhileEveryHelperIsHeldAndTheirPicturesComeAfter) {
  auto project = test::openFreshProject("Busy");
  const QString contents = project->strMacProjectBundleContentsPath();
  for (int i = 0; i < 3; ++i) {
    auto slide = std::make_shared<SlideItem>();
    slide->setFileName(test::writePhoto(QString("%1/pic%2.jpg").arg(contents).arg(i), {320 + 40 * i, 240}));
    slide->setStrThumbFileName(test::writePhoto(QString("%1/th%2.jpg").arg(contents).arg(i), {80, 70}));
    project->slideshowArray().append(slide);
  }
  const QList<SlideItemPtr> slides = project->slideshowArray();
  ShownWindow shown;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.delegate.window()));
  SlideshowMainObject* controller = shown.controller();
  controller->refreshUIForOpenProject();
  ASSERT_TRUE(test::waitUntil([&] { return controller->stillSlide() == slides[0] && controller->stillIsFinished(); },
                              60000));
  const QImage before = controller->previousTextureObj();

  // The application's helpers, one of them, held by a file that stalls it
  // until the test opens the gate (no watchdog ends it meanwhile).
  DecodeHelperPool::Config config = DecodeHelperPool::defaultConfig();
  config.helpers = 1;
  config.bounds.seconds = 3600;
  config.extraEnvironment << "TESSALY_DECODE_HELPER_FAULT=stall:slow";
  std::optional<IsolatedDecoding> isolated(std::in_place, config);
  const QString slow = test::writePhoto(test::freshDir("busy") + "/slow.jpg", {64, 48});
  test::makeGate(slow);
  std::thread importing([&] { PictureDecodeRoute::decodeFile(slow, {}); });
  // Returns once the helper has opened the gate: it is held from then on.
  const int gate = ::open(QFile::encodeName(slow + ".gate").constData(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(gate, 0);

  NotificationCenter::defaultCenter().post(views::kNotifyTimelineCellClicked, 2);
  EXPECT_EQ(controller->nCurrentSlideshowItemIndex(), 2);
  EXPECT_EQ(controller->stillSlide(), slides[2]);
  EXPECT_FALSE(controller->stillIsFinished());
  EXPECT_EQ(controller->previousTextureObj().cacheKey(), before.cacheKey()) << "the picture on screen stays";

  // An arrange window opened and closed, then another: each shows plain
  // cells at once.
  controller->ArrangeSlideOrder();
  QPointer<ArrangeOrderWndController> closed = shown.delegate.window()->findChild<ArrangeOrderWndController*>();
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->imageBrowser()->count(), 3);
  EXPECT_TRUE(showsNoPicture(closed->imageBrowser()));
  closed->close();
  ASSERT_TRUE(test::waitUntil([&] { return closed.isNull(); }));
  controller->ArrangeSlideOrder();
  auto* arrange = shown.delegate.window()->findChild<ArrangeOrderWndController*>();
  ASSERT_TRUE(arrange);
  EXPECT_TRUE(showsNoPicture(arrange->imageBrowser()));
  controller->AddBlankImageFromBundle();
  auto* blank = shown.delegate.window()->findChild<blankImageWndController*>();
  ASSERT_TRUE(blank);
  EXPECT_GT(blank->imageBrowser()->count(), 0);
  EXPECT_TRUE(showsNoPicture(blank->imageBrowser()));

  // Everything above returned while the helper was still held.
  EXPECT_NE(test::helperWaitingOn(slow), 0);
  ::close(gate);
  importing.join();
  EXPECT_TRUE(test::waitUntil([&] { return showsEveryPicture(arrange->imageBrowser()); }, 60000));
  EXPECT_TRUE(test::waitUntil([&] { return showsEveryPicture(blank->imageBrowser()); }, 60000));
  EXPECT_TRUE(test::waitUntil(
      [&] { return controller->stillSlide() == slides[2] && controller->stillIsFinished(); }, 60000));
  EXPECT_EQ(controller->previousTextureObj().size(), QSize(400, 240));
  blank->close();
  arrange->close();
  ASSERT_TRUE(test::drainMainQueue());
  isolated.reset();
}

}  // namespace
}  // namespace tessaly

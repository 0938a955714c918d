#include "ShellTestSupport.h"
#include "TestSupport.h"

#include "app/AppConstants.h"
#include "app/AppDelegate.h"
#include "app/SlideshowMainObject.h"
#include "model/Clock.h"
#include "platform/Dispatch.h"
#include "views/ViewsConstants.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QTest>

namespace tessaly {
namespace {

using test::PromptRecorder;

QSize pictureSize(const QString& path) { return QImageReader(path).size(); }

bool waitForImport(SlideshowMainObject* controller) {
  const bool done = test::waitUntil([&] { return !controller->isImporting(); }, 30000);
  SlideshowProject::waitForPendingSaves();
  return done;
}

QStringList originalNames(const QList<SlideItemPtr>& slides) {
  QStringList names;
  for (const SlideItemPtr& slide : slides) names << QFileInfo(slide->strOriginalFileName()).fileName();
  return names;
}

// Three files with a photo's extension that no decoder reads: text named
// x.jpg, an empty file and a JPEG cut in half.
QStringList writeUnreadablePhotos(const QString& folder) {
  const QString text = folder + "/x.jpg", empty = folder + "/empty.jpg", cut = folder + "/cut.jpg";
  QFile(empty).open(QIODevice::WriteOnly);
  QFile textFile(text);
  EXPECT_TRUE(textFile.open(QIODevice::WriteOnly));
  textFile.write("Only words in here, no picture.\n");
  textFile.close();
  QFile whole(test::writePhoto(cut, {640, 480}));
  EXPECT_TRUE(whole.open(QIODevice::ReadWrite));
  EXPECT_TRUE(whole.resize(whole.size() / 2));
  return {text, empty, cut};
}

// The clock behind the slides' file names, which runs `action` once, on the
// main thread, the first time it is read there after `when` holds. An
// import reads it while it names its next slide in its main-thread step, so
// the action lands between two photos of a running import, every time.
class InterruptingClock : public Clock {
 public:
  std::function<bool()> when;
  std::function<void()> action;
  double secondsSinceReferenceDate() override {
    if (!done_ && Dispatch::isMainThread() && when && when()) {
      done_ = true;
      action();
    }
    return system_.secondsSinceReferenceDate();
  }

 private:
  bool done_ = false;
  SystemClock system_;
};

class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = test::freshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    project = test::openFreshProject("Import");
    delegate = std::make_unique<AppDelegate>(AppDelegate::Window::None);
    delegate->awakeFromNib();
    delegate->applicationDidFinishLaunching();
    controller = delegate->mainObject();
  }
  void TearDown() override { delegate.reset(); }

  QString folder;
  std::shared_ptr<SlideshowProject> project;
  std::unique_ptr<AppDelegate> delegate;
  SlideshowMainObject* controller = nullptr;
};

TEST_F(ImportTest, EachPhotoGetsItsThreePicturesAndTheProjectIsSaved) {
  const QString wide = test::writePhoto(folder + "/wide.jpg", {2000, 1000});
  const QString small = test::writePhoto(folder + "/small.png", {300, 200}, Qt::blue);
  controller->importPhotos({QUrl::fromLocalFile(wide), QUrl::fromLocalFile(small)}, true);
  ASSERT_TRUE(waitForImport(controller));

  const QList<SlideItemPtr>& slides = project->slideshowArray();
  ASSERT_EQ(slides.size(), 2);
  EXPECT_EQ(originalNames(slides), QStringList({"wide.jpg", "small.png"}));
  const struct {
    QSize picture, background;
  } expected[] = {{{1280, 640}, {640, 320}}, {{300, 200}, {300, 200}}};  // never enlarged
  for (int i = 0; i < 2; ++i) {
    const SlideItemPtr& slide = slides.at(i);
    EXPECT_TRUE(slide->iSItemReady());
    EXPECT_EQ(pictureSize(slide->fileName()), expected[i].picture) << i;
    EXPECT_EQ(pictureSize(slide->backgroudImageFileName()), expected[i].background) << i;
    EXPECT_EQ(pictureSize(slide->strThumbFileName()), QSize(80, 70)) << i;
    EXPECT_EQ(QFileInfo(slide->fileName()).path(), project->strMacProjectBundleContentsPath());
  }
  // The three names of every slide are distinct, even for photos imported
  // within the same hundredth of a second.
  QSet<QString> names;
  for (const SlideItemPtr& slide : slides)
    names << slide->fileName() << slide->backgroudImageFileName() << slide->strThumbFileName();
  EXPECT_EQ(names.size(), 6);

  auto stored = SlideshowProject::loadBundleProject(project->strMacProjectBundleFullPath());
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->slideshowArray().size(), 2);
  EXPECT_EQ(QFileInfo(stored->slideshowArray().at(0)->fileName()).fileName(),
            QFileInfo(slides.at(0)->fileName()).fileName());
  // The request selects its first slide before it counts as done.
  EXPECT_EQ(controller->nCurrentSlideshowItemIndex(), 0) << "the first imported slide is selected";
}

TEST_F(ImportTest, APhotoThatCannotBeReadIsReportedAndTakenOutTheRestKept) {
  PromptRecorder prompts;
  QVariantList reported;
  int reports = 0;
  ObserverGuard watch(NotificationCenter::defaultCenter(),
                      NotificationCenter::defaultCenter().addObserver(app::kNotifyAddPhotoFailed, [&](const Notification& note) {
                        ++reports;
                        reported = note.object.toList();
                      }));
  const QString good1 = test::writePhoto(folder + "/one.jpg", {640, 480});
  const QString bad = test::writeBrokenPhoto(folder + "/broken.jpg");
  const QString good2 = test::writePhoto(folder + "/two.jpg", {480, 640});
  controller->importPhotos({QUrl::fromLocalFile(good1), QUrl::fromLocalFile(bad), QUrl::fromLocalFile(good2)}, true);
  ASSERT_TRUE(test::waitUntil([&] { return reports > 0; }, 30000));
  SlideshowProject::waitForPendingSaves();

  ASSERT_EQ(reported.size(), 1);
  EXPECT_EQ(reported.first().toMap().value(app::kSlideImageFileName).toString(), bad);
  EXPECT_EQ(originalNames(project->slideshowArray()), QStringList({"one.jpg", "two.jpg"}));
  ASSERT_EQ(prompts.alerts.size(), 1);
  // Named with the decoder's reason, on one line.
  EXPECT_TRUE(prompts.alerts.first().startsWith(QString(app::kTextAddPhotoFailedTitle) + "|broken.jpg: "))
      << prompts.alerts.first().toStdString();
  EXPECT_EQ(prompts.alerts.first().count('\n'), 1);

  auto stored = SlideshowProject::loadBundleProject(project->strMacProjectBundleFullPath());
  ASSERT_TRUE(stored);
  EXPECT_EQ(originalNames(stored->slideshowArray()), QStringList({"one.jpg", "two.jpg"}));
  // The import thread ends and what it posted is delivered: the count is final.
  controller->tearDown();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(reports, 1) << "one report for the import";
}

TEST_F(ImportTest, PhotosThatCannotBeReadLeaveThePreviewOnTheSelectedSlide) {
  PromptRecorder prompts;
  controller->importPhotos({QUrl::fromLocalFile(test::writePhoto(folder + "/kept.jpg", {640, 360}))}, true);
  ASSERT_TRUE(waitForImport(controller));
  // Large photos keep the resize thread busy while the unreadable ones are
  // inserted before the first slide, selected and shown.
  QList<QUrl> large;
  for (int i = 0; i < 3; ++i)
    large << QUrl::fromLocalFile(test::writePhoto(QString("%1/large%2.jpg").arg(folder).arg(i), {4000, 3000}));
  controller->importPhotos(large, true);
  // Their request has listed them all (it selects the first when it ends).
  ASSERT_TRUE(test::waitUntil(
      [&] { return project->slideshowArray().size() == 4 && controller->nCurrentSlideshowItemIndex() == 1; }, 30000));

  QList<QUrl> unreadable;
  for (const QString& path : writeUnreadablePhotos(folder)) unreadable << QUrl::fromLocalFile(path);
  controller->importPhotos(unreadable, false, 0);
  ASSERT_TRUE(waitForImport(controller));
  ASSERT_TRUE(test::waitUntil([&] { return !prompts.alerts.isEmpty(); }, 30000));
  for (const char* name : {"x.jpg", "empty.jpg", "cut.jpg"}) EXPECT_TRUE(prompts.alerts.join("").contains(name)) << name;

  EXPECT_EQ(originalNames(project->slideshowArray()),
            QStringList({"kept.jpg", "large0.jpg", "large1.jpg", "large2.jpg"}));
  // Nothing of the import is left: the slide selected before it stays.
  EXPECT_EQ(controller->nCurrentSlideshowItemIndex(), 1);
  EXPECT_TRUE(test::waitUntil([&] {
    return controller->stillSlide() == project->slideshowArray().at(1) && controller->stillIsFinished();
  })) << "the selected slide's picture, not a thumbnail or black";
  EXPECT_EQ(controller->previousTextureObj().size(), QSize(1280, 960));
}

// An import all of whose photos are refused after it has ended (and
// selected its first) gives the person's selection and picture back.
TEST_F(ImportTest, AnImportWhosePhotosAreAllRefusedKeepsThePersonsSelection) {
  PromptRecorder prompts;
  QList<QUrl> kept;
  for (int i = 0; i < 3; ++i)
    kept << QUrl::fromLocalFile(test::writePhoto(QString("%1/k%2.jpg").arg(folder).arg(i), {320 + 16 * i, 180}));
  controller->importPhotos(kept, true);
  ASSERT_TRUE(waitForImport(controller));
  NotificationCenter::defaultCenter().post(views::kNotifyTimelineCellClicked, 1);
  const SlideItemPtr chosen = project->slideshowArray().at(1);
  ASSERT_TRUE(test::waitUntil([&] { return controller->stillSlide() == chosen && controller->stillIsFinished(); }));

  // The resize thread is held until the request has ended, so the
  // refusals come after the request selected its first slide.
  controller->holdResizeThread(true);
  QList<QUrl> unreadable;
  for (const QString& path : writeUnreadablePhotos(folder)) unreadable << QUrl::fromLocalFile(path);
  controller->importPhotos(unreadable, false, 0);
  ASSERT_TRUE(test::waitUntil([&] { return controller->nCurrentSlideshowItemIndex() == 0 && project->slideshowArray().size() == 6; }));
  controller->holdResizeThread(false);
  ASSERT_TRUE(waitForImport(controller));
  ASSERT_TRUE(test::waitUntil([&] { return !prompts.alerts.isEmpty(); }, 30000));

  ASSERT_EQ(project->slideshowArray().size(), 3);
  EXPECT_EQ(controller->nCurrentSlideshowItemIndex(), 1);
  EXPECT_TRUE(test::waitUntil([&] { return controller->stillSlide() == chosen && controller->stillIsFinished(); }));
  EXPECT_EQ(controller->previousTextureObj().size(), QSize(336, 180));
}

// Unreadable files alone (no photo of the request gets in) are reported
// like those of a mixed request, and the project is left as it was.
TEST_F(ImportTest, OnlyUnreadablePhotosAreReportedToo) {
  PromptRecorder prompts;
  prompts.files = writeUnreadablePhotos(folder);
  controller->buttonAddPhotoClicked();
  ASSERT_TRUE(test::waitUntil([&] { return !prompts.alerts.isEmpty(); }, 30000));
  ASSERT_EQ(prompts.alerts.size(), 1);
  for (const char* name : {"x.jpg", "empty.jpg", "cut.jpg"}) EXPECT_TRUE(prompts.alerts.first().contains(name)) << name;
  EXPECT_TRUE(project->slideshowArray().isEmpty());
  EXPECT_EQ(controller->nCurrentSlideshowItemIndex(), -1);
}

// The alert comes with the import's end, not some time after it: once the
// import is done and what it posted has been delivered, it has been shown.
TEST_F(ImportTest, TheAlertForUnreadablePhotosComesAsTheImportEnds) {
  PromptRecorder prompts;
  const struct {
    const char* what;
    QStringList photos;
  } imports[] = {
      {"only unreadable files", writeUnreadablePhotos(folder)},
      {"one unreadable among photos",
       {test::writePhoto(folder + "/good.jpg", {320, 240}), test::writeBrokenPhoto(folder + "/bad.jpg")}},
  };
  for (const auto& import : imports) {
    SCOPED_TRACE(import.what);
    prompts.alerts.clear();
    QList<QUrl> urls;
    for (const QString& photo : import.photos) urls << QUrl::fromLocalFile(photo);
    controller->importPhotos(urls, true);
    ASSERT_TRUE(test::waitUntil([&] { return !controller->isImporting(); }, 30000));
    ASSERT_TRUE(test::drainMainQueue());
    ASSERT_EQ(prompts.alerts.size(), 1);
    EXPECT_TRUE(prompts.alerts.first().startsWith(app::kTextAddPhotoFailedTitle));
  }
}

// A slide belongs to its import from the moment it is listed: turned while
// its thumbnail is still being written, it waits for the import like one in
// the queue, and turns once its pictures are there.
TEST_F(ImportTest, ASlideTurnedWhileItsThumbnailIsWrittenTurnsWhenTheImportHasWrittenIt) {
  PromptRecorder prompts;
  test::HeldThumbnailWrite held(controller);
  controller->importPhotos({QUrl::fromLocalFile(test::writePhoto(folder + "/wide.jpg", {640, 360}))}, true);
  const SlideItemPtr listed = held.waitForListed();
  ASSERT_TRUE(listed);
  ASSERT_EQ(project->slideshowArray().size(), 1);
  EXPECT_EQ(controller->resizeQueueLength(), 0u) << "listed, not queued yet";
  controller->setNCurrentSlideshowItemIndex(0);
  NotificationCenter::defaultCenter().post(views::kNotifyToolboxButtonClicked, QString::fromLatin1(views::kToolRotate));
  EXPECT_TRUE(prompts.alerts.isEmpty()) << prompts.alerts.join("\n").toStdString();

  held.letGo();
  ASSERT_TRUE(waitForImport(controller));
  ASSERT_TRUE(test::drainMainQueue());
  // The turn is written on the picture-edits worker.
  ASSERT_TRUE(test::waitUntil([&] { return !controller->isEditingPictures(); }));
  const SlideItemPtr slide = project->slideshowArray().at(0);
  EXPECT_EQ(slide, listed);
  EXPECT_EQ(pictureSize(slide->fileName()), QSize(360, 640));
  EXPECT_EQ(pictureSize(slide->strThumbFileName()), QSize(70, 80));
  EXPECT_TRUE(prompts.alerts.isEmpty()) << prompts.alerts.join("\n").toStdString();
}

// A person's choice during an import stays: the import selects its first
// slide at its end only when nobody chose one meanwhile.
TEST_F(ImportTest, ASlideClickedDuringAnImportStaysSelectedAndShown) {
  QList<QUrl> photos;
  for (int i = 0; i < 5; ++i)
    photos << QUrl::fromLocalFile(test::writePhoto(QString("%1/p%2.jpg").arg(folder).arg(i), {640, 360}));
  auto clock = std::make_shared<InterruptingClock>();
  // The person clicks the second cell while the import lists its third.
  clock->when = [this] { return project->slideshowArray().size() == 2; };
  clock->action = [] { NotificationCenter::defaultCenter().post(views::kNotifyTimelineCellClicked, 1); };
  ScopedClock scoped(clock);
  controller->importPhotos(photos, true);
  ASSERT_TRUE(waitForImport(controller));
  ASSERT_EQ(project->slideshowArray().size(), 5);
  EXPECT_EQ(controller->nCurrentSlideshowItemIndex(), 1);
  EXPECT_TRUE(test::waitUntil([&] {
    return controller->stillSlide() == project->slideshowArray().at(1) && controller->stillIsFinished();
  }));
  EXPECT_EQ(controller->nCurrentSlideshowItemIndex(), 1);
}

TEST_F(ImportTest, DroppedFilesAreSortedByExtensionAndPhotosInsertedInOrder) {
  PromptRecorder prompts;
  const QString a = test::writePhoto(folder + "/a.jpg", {320, 240});
  const QString b = test::writePhoto(folder + "/b.jpg", {320, 240});
  controller->importPhotos({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}, true);
  ASSERT_TRUE(waitForImport(controller));

  const QString upper = test::writePhoto(folder + "/C.JPG", {320, 240});
  const QString png = test::writePhoto(folder + "/d.png", {320, 240});
  const QString text = folder + "/notes.txt";
  QFile(text).open(QIODevice::WriteOnly);
  controller->AcceptFileDropped({upper, text, png}, 1);
  ASSERT_TRUE(waitForImport(controller));
  EXPECT_EQ(originalNames(project->slideshowArray()), QStringList({"a.jpg", "C.JPG", "d.png", "b.jpg"}));
  // The text file is no photo, song or clip: it is named, not lost.
  ASSERT_TRUE(test::drainMainQueue());
  ASSERT_EQ(prompts.alerts.size(), 1);
  EXPECT_TRUE(prompts.alerts.first().contains("notes.txt: ")) << prompts.alerts.first().toStdString();

  // At or past the last slide (and the "after the last" index) appends;
  // left of the first cell inserts at 0.
  const QString e = test::writePhoto(folder + "/e.jpg", {320, 240});
  const QString f = test::writePhoto(folder + "/f.jpg", {320, 240});
  controller->AcceptFileDropped({e}, app::kSlideInsertAfterLast);
  ASSERT_TRUE(waitForImport(controller));
  controller->AcceptFileDropped({f}, -3);
  ASSERT_TRUE(waitForImport(controller));
  EXPECT_EQ(originalNames(project->slideshowArray()),
            QStringList({"f.jpg", "a.jpg", "C.JPG", "d.png", "b.jpg", "e.jpg"}));
  for (const SlideItemPtr& slide : project->slideshowArray()) EXPECT_TRUE(slide->iSItemReady());
}

TEST_F(ImportTest, AddButtonInsertsBeforeTheSelectionOrAppendsWithoutOne) {
  PromptRecorder prompts;
  prompts.files = {test::writePhoto(folder + "/1.jpg", {200, 100}), test::writePhoto(folder + "/2.jpg", {200, 100})};
  controller->buttonAppendPhotoClicked();
  ASSERT_TRUE(waitForImport(controller));
  prompts.files = {test::writePhoto(folder + "/3.jpg", {200, 100})};
  controller->setNCurrentSlideshowItemIndex(-1);
  controller->buttonAddPhotoClicked();
  ASSERT_TRUE(waitForImport(controller));
  prompts.files = {test::writePhoto(folder + "/4.jpg", {200, 100})};
  controller->setNCurrentSlideshowItemIndex(1);
  controller->buttonAddPhotoClicked();
  ASSERT_TRUE(waitForImport(controller));
  prompts.files.clear();  // a cancelled panel changes nothing
  controller->buttonAddPhotoClicked();
  ASSERT_TRUE(waitForImport(controller));
  EXPECT_EQ(originalNames(project->slideshowArray()), QStringList({"1.jpg", "4.jpg", "2.jpg", "3.jpg"}));
}

// Whatever the main thread adds while an import still places its photos (a
// blank picture before or after them, another drop), the photos of the
// running import stay together, in order, where they were asked for.
TEST_F(ImportTest, ARunningImportKeepsItsPlaceWhenSlidesAreAddedMeanwhile) {
  const QString x = test::writePhoto(folder + "/x.jpg", {160, 120});
  const QString y = test::writePhoto(folder + "/y.jpg", {160, 120});
  const QString blank = test::writePhoto(folder + "/blank.jpg", {160, 120}, Qt::white);
  const QString q = test::writePhoto(folder + "/q.jpg", {160, 120});
  QList<QUrl> photos;
  for (const char* name : {"p1.jpg", "p2.jpg", "p3.jpg"})
    photos << QUrl::fromLocalFile(test::writePhoto(folder + "/" + name, {160, 120}));

  struct Case {
    const char* name;
    std::function<void()> meanwhile;  // run on the main thread once p1 is in
    QStringList expected;
  };
  auto blankAt = [&](int selected) {
    return [this, blank, selected] {
      controller->setNCurrentSlideshowItemIndex(selected);
      NotificationCenter::defaultCenter().post(views::kNotifyInsertBlankImage, blank);
    };
  };
  const Case cases[] = {
      {"blank picture before the photos", blankAt(0), {"blank.jpg", "p1.jpg", "p2.jpg", "p3.jpg", "x.jpg", "y.jpg"}},
      {"blank picture after the photos", blankAt(2), {"p1.jpg", "p2.jpg", "p3.jpg", "x.jpg", "blank.jpg", "y.jpg"}},
      {"another drop", [this, q] { controller->AcceptFileDropped({q}, 0); },
       {"q.jpg", "p1.jpg", "p2.jpg", "p3.jpg", "x.jpg", "y.jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    project->slideshowArray().clear();
    controller->importPhotos({QUrl::fromLocalFile(x), QUrl::fromLocalFile(y)}, true);
    ASSERT_TRUE(waitForImport(controller));

    auto clock = std::make_shared<InterruptingClock>();
    clock->when = [this] { return project->slideshowArray().size() == 3; };
    clock->action = c.meanwhile;
    ScopedClock scoped(clock);
    controller->importPhotos(photos, false, 0);
    ASSERT_TRUE(waitForImport(controller));
    EXPECT_EQ(originalNames(project->slideshowArray()).join(' ').toStdString(), c.expected.join(' ').toStdString());
  }
}

}  // namespace
}  // namespace tessaly

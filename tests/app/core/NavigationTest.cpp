#include "ShellTestSupport.h"
#include "TestSupport.h"

#include "app/AppConstants.h"
#include "app/AppDelegate.h"
#include "app/SlideshowMainObject.h"
#include "model/ModelConstants.h"
#include "model/SlidePicture.h"
#include "model/SlideshowThemeManager.h"
#include "model/VideoSlideItem.h"
#include "platform/decode/DecodeHelperPool.h"
#include "platform/decode/IsolatedDecoding.h"
#include "platform/NotificationCenter.h"
#include "views/ViewsConstants.h"

#include <QFile>
#include <QImageReader>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <mutex>
#include <vector>

namespace tessaly {
namespace {

class NavigationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    project = test::openFreshProject("Navigate");
    delegate = std::make_unique<AppDelegate>(AppDelegate::Window::None);
    delegate->awakeFromNib();
    controller = delegate->mainObject();
    const QString contents = project->strMacProjectBundleContentsPath();
    for (int i = 0; i < 3; ++i) {
      auto slide = std::make_shared<SlideItem>();
      slide->setFileName(test::writePhoto(QString("%1/pic%2.jpg").arg(contents).arg(i), {320, 180}));
      slide->setStrThumbFileName(test::writePhoto(QString("%1/th%2.jpg").arg(contents).arg(i), {80, 70}));
      project->slideshowArray().append(slide);
    }
  }
  void TearDown() override { delegate.reset(); }

  std::shared_ptr<SlideshowProject> project;
  std::unique_ptr<AppDelegate> delegate;
  SlideshowMainObject* controller = nullptr;
};

TEST_F(NavigationTest, PreviewButtonsMoveTheSelectionAndBounceAtTheEnds) {
  const auto press = [this](const QString& button) {
    if (button == "first") controller->showFirsttImage();
    if (button == "previous") controller->showPreviousImage();
    if (button == "next") controller->showNextImage();
    if (button == "last") controller->showLastImage();
  };
  const struct {
    const char* name;
    int from;
    const char* button;
    int to;
  } rows[] = {
      {"next without a selection does nothing", -1, "next", -1},
      {"previous without a selection does nothing", -1, "previous", -1},
      {"first without a selection goes to slide 0", -1, "first", 0},
      {"last goes to the last slide", 0, "last", 2},
      {"next", 0, "next", 1},
      {"previous", 2, "previous", 1},
      {"next on the last slide bounces and stays", 2, "next", 2},
      {"previous on slide 0 bounces and stays", 0, "previous", 0},
      {"first on slide 0 bounces and stays", 0, "first", 0},
      {"last on the last slide bounces and stays", 2, "last", 2},
  };
  for (const auto& row : rows) {
    controller->setNCurrentSlideshowItemIndex(row.from);
    press(row.button);
    EXPECT_EQ(controller->nCurrentSlideshowItemIndex(), row.to) << row.name;
    if (row.to >= 0) {
      // The slide's thumbnail or picture, decoded off the GUI thread.
      EXPECT_TRUE(test::waitUntil([&] { return !controller->previousTextureObj().isNull(); })) << row.name;
      ASSERT_TRUE(controller->panZoomTempItem()) << row.name;
      EXPECT_EQ(controller->panZoomTempItem()->fileName(), project->slideshowArray().at(row.to)->fileName());
    }
  }
}

// Imports photos while the resize thread is held, so their slides wait in
// the import queue with only their thumbnails; answers when the request has
// placed them all (it selects its first slide as it ends).
QList<SlideItemPtr> importHeld(SlideshowMainObject* controller, SlideshowProject& project,
                               const QStringList& photos) {
  controller->holdResizeThread(true);
  const qsizetype before = project.slideshowArray().size();
  QList<QUrl> urls;
  for (const QString& photo : photos) urls << QUrl::fromLocalFile(photo);
  controller->importPhotos(urls, true);
  EXPECT_TRUE(test::waitUntil([&] {
    return project.slideshowArray().size() == before + photos.size() &&
           controller->nCurrentSlideshowItemIndex() == static_cast<int>(before);
  }));
  return project.slideshowArray().mid(before);
}

// The still shown is `slide`'s finished picture (not its thumbnail).
bool showsPicture(SlideshowMainObject* controller, const SlideItemPtr& slide) {
  return controller->stillSlide() == slide && controller->stillIsFinished();
}

TEST_F(NavigationTest, AClickedSlideWaitingInTheImportShowsItsThumbnailThenItsPicture) {
  const QString folder = test::freshDir("waiting");
  const QList<SlideItemPtr> waiting =
      importHeld(controller, *project,
                 {test::writePhoto(folder + "/a.jpg", {640, 360}), test::writePhoto(folder + "/b.jpg", {480, 360})});
  NotificationCenter::defaultCenter().post(views::kNotifyTimelineCellClicked, 4);
  EXPECT_EQ(controller->nCurrentSlideshowItemIndex(), 4);
  EXPECT_EQ(controller->stillSlide(), waiting.at(1));
  EXPECT_FALSE(controller->stillIsFinished());
  EXPECT_TRUE(test::waitUntil([&] { return controller->previousTextureObj().size() == QSize(80, 70); }))
      << "the thumbnail shows first";
  EXPECT_FALSE(controller->stillIsFinished());
  controller->holdResizeThread(false);
  ASSERT_TRUE(test::waitUntil([&] { return showsPicture(controller, waiting.at(1)); }));
  EXPECT_EQ(controller->previousTextureObj().size(), QSize(480, 360));

  // A ready slide shows its picture when the still loader has made it (its
  // thumbnail before, if that comes first); neither is decoded on the GUI
  // thread.
  test::DecodeWatch decodes;
  NotificationCenter::defaultCenter().post(views::kNotifyTimelineCellClicked, 0);
  ASSERT_TRUE(test::waitUntil([&] { return showsPicture(controller, project->slideshowArray().at(0)); }));
  EXPECT_EQ(decodes.guiThreadDecodes(), 0);
  EXPECT_EQ(controller->previousTextureObj().size(), QSize(320, 180));
}

// The buttons' push and bounce move the still loader's picture, or the
// thumbnail until it arrives: the slides' pictures are decoded on the still
// loader only, the thumbnails on the preview's own worker, never on the GUI
// thread.
TEST_F(NavigationTest, PushAndBounceNeverDecodeAPictureOnTheGuiThread) {
  test::DecodeWatch decodes;
  std::mutex mutex;
  std::vector<QThread*> readers;
  SlidePicture::setPictureReadObserver([&](const QString&) {
    std::lock_guard lock(mutex);
    readers.push_back(QThread::currentThread());
  });
  struct Unhook {
    ~Unhook() { SlidePicture::setPictureReadObserver(nullptr); }
  } unhook;
  controller->setNCurrentSlideshowItemIndex(0);
  ASSERT_TRUE(test::waitUntil([&] { return showsPicture(controller, project->slideshowArray().at(0)); }));
  const struct {
    const char* button;
    int to;
    bool bounce;
  } rows[] = {
      {app::kButtonNext, 1, false}, {app::kButtonLast, 2, false},     {app::kButtonNext, 2, true},
      {app::kButtonFirst, 0, false}, {app::kButtonPrevious, 0, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.button);
    NotificationCenter::defaultCenter().post(app::kNotifyFullScreenOperBtnClicked, {},
                                             {{app::kButtonKey, QString::fromLatin1(row.button)}});
    EXPECT_EQ(controller->nCurrentSlideshowItemIndex(), row.to);
    // A bounce moves the picture already made; a push what comes of the
    // next slide's (its thumbnail, then its picture).
    EXPECT_EQ(controller->stillSlide(), project->slideshowArray().at(row.to));
    if (row.bounce) {
      EXPECT_EQ(controller->previousTextureObj().size(), QSize(320, 180));
    }
    ASSERT_TRUE(test::waitUntil([&] { return showsPicture(controller, project->slideshowArray().at(row.to)); }));
    EXPECT_EQ(controller->previousTextureObj().size(), QSize(320, 180));
  }
  std::lock_guard lock(mutex);
  EXPECT_FALSE(readers.empty());
  for (QThread* reader : readers) EXPECT_NE(reader, QCoreApplication::instance()->thread());
  EXPECT_EQ(decodes.guiThreadDecodes(), 0);
}

// The still preview asks for every picture it shows no larger than it
// draws it: a captioned, framed slide whose picture file is far larger than
// the preview (as a project bundle may hold) is decoded at the preview's
// size, and the still it keeps fits the preview.
TEST_F(NavigationTest, TheStillPreviewAsksNoPictureLargerThanItDraws) {
  const QString contents = project->strMacProjectBundleContentsPath();
  auto large = std::make_shared<SlideItem>();
  large->setFileName(test::writePhoto(contents + "/large.jpg", {3000, 2000}));
  large->setStrThumbFileName(test::writePhoto(contents + "/large_th.jpg", {600, 400}));
  large->setTextInfo({{model::kFontText, "A caption"}, {model::kFontSize, 200}});
  project->slideshowArray().append(large);
  project->themeManger()->setCurrentThemeID(11);  // the wood frame
  const QSize view = project->nWidthOpenGLView() > 0 && project->nHeightOpenGLView() > 0
                         ? QSize(project->nWidthOpenGLView(), project->nHeightOpenGLView())
                         : QSize(1280, 720);
  const int drawn = std::max(view.width(), view.height());
  test::DecodeWatch decodes;
  NotificationCenter::defaultCenter().post(views::kNotifyTimelineCellClicked, 3);
  ASSERT_TRUE(test::waitUntil([&] { return showsPicture(controller, large); }));
  for (const QString& file : {large->fileName(), large->strThumbFileName()}) {
    SCOPED_TRACE(file.toStdString());
    const std::vector<int> asked = decodes.sidesAsked(file);
    ASSERT_FALSE(asked.empty());
    for (int side : asked) {
      EXPECT_GT(side, 0) << "never the whole picture";
      EXPECT_LE(side, drawn);
    }
  }
  const QImage still = controller->previousTextureObj();
  EXPECT_LE(std::max(still.width(), still.height()), drawn + 2 * 100) << "the preview's size and the frame's margins";
  EXPECT_LT(still.width(), 3000);
}

// A clip slide shows its poster picture like a photo, not an empty player.
TEST_F(NavigationTest, AClipSlideShowsItsPosterPicture) {
  auto clip = std::make_shared<VideoSlideItem>();
  const QString contents = project->strMacProjectBundleContentsPath();
  clip->setFileName(test::writePhoto(contents + "/poster.jpg", {400, 300}, Qt::blue));
  clip->setStrThumbFileName(test::writePhoto(contents + "/poster_th.jpg", {80, 70}, Qt::blue));
  clip->setStrVideoFilePath(contents + "/clip.mp4");
  project->slideshowArray().append(clip);
  NotificationCenter::defaultCenter().post(views::kNotifyTimelineCellClicked, 3);
  ASSERT_TRUE(test::waitUntil([&] { return showsPicture(controller, clip); }));
  EXPECT_EQ(controller->previousTextureObj().size(), QSize(400, 300));
  EXPECT_EQ(controller->videoPlaybackCtrl(), nullptr);
}

// Counts the paints of a widget standing in for the timeline's document view.
class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST_F(NavigationTest, RotateTurnsAllThreePicturesTogetherAndRedrawsTheTimeline) {
  const QString contents = project->strMacProjectBundleContentsPath();
  for (int i = 0; i < 3; ++i) {
    project->slideshowArray().at(i)->setBackgroudImageFileName(
        test::writePhoto(QString("%1/bk%2.jpg").arg(contents).arg(i), {160, 90}));
  }
  QWidget timeline;
  timeline.resize(400, 100);
  PaintCounter counter;
  timeline.installEventFilter(&counter);
  SlideshowMainObject::Outlets outlets = controller->outlets();
  outlets.scrollContentView = &timeline;
  controller->setOutlets(outlets);
  struct Unhook {
    SlideshowMainObject* controller;
    ~Unhook() {
      SlideshowMainObject::Outlets none = controller->outlets();
      none.scrollContentView = nullptr;
      controller->setOutlets(none);
    }
  } unhook{controller};
  timeline.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&timeline, tessaly::test::hangGuardMs()));
  const auto sizes = [](const SlideItemPtr& slide) {
    return QList<QSize>{QImageReader(slide->fileName()).size(), QImageReader(slide->strThumbFileName()).size(),
                        QImageReader(slide->backgroudImageFileName()).size()};
  };
  const QList<QSize> upright{{320, 180}, {80, 70}, {160, 90}};
  const QList<QSize> turned{{180, 320}, {70, 80}, {90, 160}};

  // A written slide turns at once, and the timeline draws its cell again.
  // The selection's own paint, and whatever else was asked of the GUI
  // thread before, is done first (the repaint paints what is pending at
  // once), so a paint counted afterwards is the turn's.
  controller->setNCurrentSlideshowItemIndex(0);
  ASSERT_TRUE(test::waitUntil([&] { return showsPicture(controller, project->slideshowArray().at(0)); }));
  ASSERT_TRUE(test::drainMainQueue());
  timeline.repaint();
  counter.paints = 0;
  controller->rotateImageButtonClicked();
  ASSERT_TRUE(test::waitUntil([&] { return !controller->isEditingPictures(); }));
  EXPECT_EQ(sizes(project->slideshowArray().at(0)), turned);
  EXPECT_TRUE(test::waitUntil([&] { return counter.paints > 0; })) << "the timeline was not redrawn";

  // A slide still waiting in the import queue keeps its thumbnail as it is,
  // and all three turn once the import has written them.
  const QString folder = test::freshDir("turning");
  const SlideItemPtr importing = importHeld(controller, *project, {test::writePhoto(folder + "/w.jpg", {320, 180})}).first();
  controller->rotateImageButtonClicked();
  EXPECT_EQ(QImageReader(importing->strThumbFileName()).size(), QSize(80, 70));
  controller->holdResizeThread(false);
  EXPECT_TRUE(test::waitUntil([&] { return sizes(importing) == QList<QSize>{{180, 320}, {70, 80}, {180, 320}}; }));
  ASSERT_TRUE(test::waitUntil([&] { return showsPicture(controller, importing); }));
  EXPECT_GT(controller->previousTextureObj().height(), controller->previousTextureObj().width())
      << "the preview shows the turned picture";
  ASSERT_TRUE(test::waitUntil([&] { return !controller->isImporting(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(sizes(importing), (QList<QSize>{{180, 320}, {70, 80}, {180, 320}})) << "turned once only";
  EXPECT_EQ(sizes(project->slideshowArray().at(2)), upright);

  // Two presses while it imports are two quarter turns: the picture ends
  // upside down (its marked top-left corner at the bottom right).
  QImage marked(320, 180, QImage::Format_RGB32);
  marked.fill(Qt::blue);
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 100; ++x) marked.setPixelColor(x, y, Qt::red);
  }
  ASSERT_TRUE(marked.save(folder + "/marked.jpg"));
  const SlideItemPtr twice = importHeld(controller, *project, {folder + "/marked.jpg"}).first();
  controller->rotateImageButtonClicked();
  controller->rotateImageButtonClicked();
  controller->holdResizeThread(false);
  const auto redAt = [&](int x, int y) {
    const QImage picture(twice->fileName());
    return !picture.isNull() && picture.pixelColor(x * picture.width() / 320, y * picture.height() / 180).red() > 200;
  };
  EXPECT_TRUE(test::waitUntil([&] { return redAt(300, 170) && !redAt(10, 10); })) << "turned twice";
  ASSERT_TRUE(test::waitUntil([&] { return !controller->isImporting(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(QImageReader(twice->fileName()).size(), QSize(320, 180));

  // A slide no import will complete (its background file is gone) is not
  // waited for: the person is told it could not be turned, and nothing turns.
  test::PromptRecorder prompts;
  const SlideItemPtr broken = project->slideshowArray().at(2);
  ASSERT_TRUE(QFile::remove(broken->backgroudImageFileName()));
  controller->setNCurrentSlideshowItemIndex(2);
  controller->rotateImageButtonClicked();
  ASSERT_TRUE(test::waitUntil([&] { return !controller->isEditingPictures(); }));
  QCoreApplication::processEvents();
  ASSERT_EQ(prompts.alerts.size(), 1);
  EXPECT_TRUE(prompts.alerts.first().startsWith(app::kTextSlideNotRotated));
  EXPECT_EQ(QImageReader(broken->fileName()).size(), QSize(320, 180));
}

// A turn answered by the picture reader with a picture that is not the
// turned one (a reader taken over by a crafted file answers what it likes):
// nothing is written over the slide's pictures, and the person is told.
TEST_F(NavigationTest, ATurnAnsweredWithAnotherPictureLeavesTheSlideAsItWasAndSaysSo) {
  const SlideItemPtr slide = project->slideshowArray().at(0);
  slide->setBackgroudImageFileName(
      test::writePhoto(project->strMacProjectBundleContentsPath() + "/bk0.jpg", {160, 90}));
  const auto bytes = [](const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  const QByteArray picture = bytes(slide->fileName());
  DecodeHelperPool::Config config = DecodeHelperPool::defaultConfig();
  config.executable = test::faultingDecodeHelper();
  config.extraEnvironment << "TESSALY_DECODE_HELPER_FAULT=lie-edit-unturned:pic0.jpg";
  IsolatedDecoding isolated(config);
  test::PromptRecorder prompts;
  controller->setNCurrentSlideshowItemIndex(0);
  controller->rotateImageButtonClicked();
  ASSERT_TRUE(test::waitUntil([&] { return !controller->isEditingPictures(); }));
  QCoreApplication::processEvents();
  ASSERT_EQ(prompts.alerts.size(), 1);
  const QString& alert = prompts.alerts.first();
  EXPECT_TRUE(alert.startsWith(app::kTextSlideNotRotated)) << qPrintable(alert);
  EXPECT_TRUE(alert.contains("/pic0.jpg\" could not be read: its reader answered what cannot be so (a picture "
                             "of 320 x 180 pixels, the wrong shape for the changed picture of 180 x 320 pixels)"))
      << qPrintable(alert);
  EXPECT_EQ(alert.count("pic0.jpg"), 1) << "the file named once";
  EXPECT_EQ(bytes(slide->fileName()), picture) << "the picture is as it was";
  EXPECT_EQ(QImageReader(slide->strThumbFileName()).size(), QSize(80, 70));
  EXPECT_EQ(QImageReader(slide->backgroudImageFileName()).size(), QSize(160, 90));
}

}  // namespace
}  // namespace tessaly

/*
 * Tests the media browser pane and its file browsers. ImageBrowserObject puts one view at a time
 * into its container; it builds the options pane once but reloads it from the project on each
 * switch. MediaBrowserView lists files of its media kind under root folders taken from the
 * platform's standard locations, and drags them as file URLs. Clip pictures are decoded off the
 * GUI thread through ClipDecodeRoute, whose readers a test can replace to send decoding through a
 * memory-bounded helper pool. The test media comes from the ffmpeg tool and from QImage.
 */
#include "views/dialogs/ImageBrowserObject.h"
#include "views/dialogs/MediaBrowserView.h"

#include "DialogTestSupport.h"
#include "PeakResident.h"
#include "controls/IVInspectorView.h"
#include "model/SlideshowProjectManager.h"
#include "platform/decode/DecodeHelperLimits.h"
#include "platform/decode/IsolatedDecoding.h"
#include "platform/media/ClipDecodeRoute.h"
#include "views/dialogs/DVDMenuViewController.h"
#include "views/dialogs/DurationSliders.h"
#include "views/dialogs/SlideshowOptionsViewController.h"
#include "views/panels/SlideThemeViewController.h"

#include <QDir>
#include <QFileSystemModel>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace tessaly {
namespace {

class MediaBrowserPaneTest : public test::DialogTest {
 protected:
  // The views of the pane that sit in the container now.
  static QList<QWidget*> viewsIn(const ImageBrowserObject& pane) {
    // A view counts as shown only while its parent is the container; views not yet made (null) are
    // skipped.
    QList<QWidget*> inside;
    const QList<QWidget*> all{pane.photoNodeViewController(), pane.videoNodeViewController(),
                              pane.musicNodeViewController(), pane.themeViewController(),
                              pane.optionsViewController(),   pane.dvdMenuViewController()};
    for (QWidget* view : all)
      if (view && view->parentWidget() == pane.mediaBrowserContainerView()) inside << view;
    return inside;
  }
};

TEST_F(MediaBrowserPaneTest, ThePhotoBrowserShowsFirstAndOneViewAtATime) {
  QWidget container;
  container.resize(300, 600);
  container.show();
  ImageBrowserObject pane(&container);
  // awakeFromNib builds the views and puts the photo browser in first.
  pane.awakeFromNib();
  EXPECT_EQ(viewsIn(pane), QList<QWidget*>{pane.photoNodeViewController()});
  EXPECT_EQ(pane.photoNodeViewController()->mediaType(), MediaBrowserView::MediaType::Image);
  EXPECT_EQ(pane.videoNodeViewController()->mediaType(), MediaBrowserView::MediaType::Movie);
  EXPECT_EQ(pane.musicNodeViewController()->mediaType(), MediaBrowserView::MediaType::Audio);

  // Each step calls a switch method through a member pointer and expects only that method's view
  // inside the container; the last step goes back to photos.
  struct Step {
    void (ImageBrowserObject::*switchTo)();
    QWidget* expected;
  } steps[] = {
      {&ImageBrowserObject::switchToVideoMediaView, pane.videoNodeViewController()},
      {&ImageBrowserObject::switchToMusicMediaView, pane.musicNodeViewController()},
      {&ImageBrowserObject::switchToThemeView, pane.themeViewController()},
      {&ImageBrowserObject::switchToOptionsView, pane.optionsViewController()},
      {&ImageBrowserObject::switchToDVDMenuView, pane.dvdMenuViewController()},
      {&ImageBrowserObject::switchToPhotoMediaView, pane.photoNodeViewController()},
  };
  for (const Step& step : steps) {
    (pane.*step.switchTo)();
    EXPECT_EQ(viewsIn(pane), QList<QWidget*>{step.expected});
    EXPECT_EQ(pane.currentView(), step.expected);
    EXPECT_TRUE(step.expected->isVisible());
  }
}

TEST_F(MediaBrowserPaneTest, TheOptionsPaneIsBuiltOnceButReloadedEveryTime) {
  QWidget container;
  ImageBrowserObject pane(&container);
  pane.awakeFromNib();
  project->setFltPhotoDuration(3.0f);
  pane.switchToOptionsView();
  // The durations field shows the project's value with one decimal and " sec".
  EXPECT_EQ(pane.optionsViewController()->durations()->slideshowTextField()->text(), "3.0 sec");
  pane.switchToPhotoMediaView();
  project->setFltPhotoDuration(6.5f);
  pane.switchToOptionsView();
  EXPECT_EQ(pane.optionsViewController()->durations()->slideshowTextField()->text(), "6.5 sec");
  // Three inspector views after two switches show that the options pane was not built twice.
  EXPECT_EQ(pane.optionsViewController()->inspectorContainer()->inspectorViews().size(), 3);
}

TEST_F(MediaBrowserPaneTest, ABrowserListsItsKindOfFilesAndDragsThemAsFiles) {
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  ASSERT_TRUE(QDir().mkpath(pictures + "/Trips"));
  QImage photo(64, 48, QImage::Format_RGB32);
  photo.fill(Qt::darkCyan);
  ASSERT_TRUE(photo.save(pictures + "/beach.jpg"));
  // The image is saved with an explicit PNG format; the upper-case extension must still be listed,
  // while notes.txt must not.
  ASSERT_TRUE(photo.save(pictures + "/CASTLE.PNG", "PNG"));
  QFile notes(pictures + "/notes.txt");
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  notes.close();

  // For images, Pictures comes before the home folder.
  EXPECT_EQ(MediaBrowserView::rootFolders(MediaBrowserView::MediaType::Image),
            (QStringList{pictures, QDir::homePath()}));
  // No Music folder: the home folder alone.
  EXPECT_EQ(MediaBrowserView::rootFolders(MediaBrowserView::MediaType::Audio), QStringList{QDir::homePath()});

  MediaBrowserView browser(MediaBrowserView::MediaType::Image);
  browser.show();
  EXPECT_EQ(browser.currentFolder(), pictures);
  const QStringList expected{pictures + "/CASTLE.PNG", pictures + "/beach.jpg"};
  // The file model fills in on its own thread, so the test polls the list until it matches.
  ASSERT_TRUE(test::waitUntil([&] { return browser.shownFiles() == expected; })) << browser.shownFiles().join(", ").toStdString();

  const QModelIndex beach = browser.fileModel()->index(pictures + "/beach.jpg");
  // The caller owns the model's mime data, hence the unique_ptr.
  std::unique_ptr<QMimeData> drag(browser.fileModel()->mimeData({beach}));
  ASSERT_TRUE(drag);
  EXPECT_TRUE(drag->hasUrls());
  EXPECT_EQ(drag->urls().value(0).toLocalFile(), pictures + "/beach.jpg");
  EXPECT_TRUE(browser.objectView()->dragEnabled());

  browser.showFolder(pictures + "/Trips");
  // An empty folder shows no files.
  EXPECT_TRUE(test::waitUntil([&] { return browser.shownFiles().isEmpty(); }));
}

// A clip shows a picture of itself, decoded off the GUI thread.
TEST_F(MediaBrowserPaneTest, ClipsShowAPictureOfThemselves) {
  const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  ASSERT_TRUE(QDir().mkpath(movies));
  const QString clip = movies + "/blue.mp4";
  // Two seconds of solid blue, 320 by 180 at 30 frames per second, encoded as H.264.
  const int made = QProcess::execute("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                                "color=c=blue:size=320x180:rate=30:duration=2", "-c:v", "libx264",
                                                "-preset", "ultrafast", "-pix_fmt", "yuv420p", clip});
  ASSERT_EQ(made, 0);

  MediaBrowserView browser(MediaBrowserView::MediaType::Movie);
  browser.show();
  // The wait allows up to 30 seconds because listing and decoding run in the background.
  ASSERT_TRUE(test::waitUntil([&] { return browser.shownFiles() == QStringList{clip}; }, 30000));
  const auto centre = [&] {
    const QIcon icon = browser.fileModel()->data(browser.fileModel()->index(clip), Qt::DecorationRole).value<QIcon>();
    const QImage picture = icon.pixmap(QSize(96, 72)).toImage();
    // A null image gives an invalid colour, and the check below treats that as not ready yet.
    return picture.isNull() ? QColor() : picture.pixelColor(picture.width() / 2, picture.height() / 2);
  };
  EXPECT_TRUE(test::waitUntil([&] {
    const QColor c = centre();
    // Loose bounds on the centre pixel allow for colour shifts from encoding and scaling.
    return c.isValid() && c.blue() > 200 && c.red() < 60 && c.green() < 60;
  }, 30000)) << centre().name().toStdString();
}

// A crafted clip in the folder (a few hundred kilobytes whose one picture
// decodes to 121 MiB) costs its helper and not the application: its icon is
// refused in words naming it, and the clip beside it gets its own.
TEST_F(MediaBrowserPaneTest, ACraftedClipInTheFolderCostsTheApplicationNothing) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + "/Crafted";
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString crafted = folder + "/holiday.mov", normal = folder + "/blue.mp4";
  const QStringList quiet{"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i"};
  // 4600 by 4600 at six bytes per pixel (rgb48be) is 126,960,000 bytes, about 121 MiB. At 25
  // frames per second, 0.04 seconds is one frame, and PNG keeps the file small.
  ASSERT_EQ(QProcess::execute("ffmpeg", quiet + QStringList{"color=c=gray:size=4600x4600:rate=25:duration=0.04",
                                                            "-c:v", "png", "-pix_fmt", "rgb48be", crafted}),
            0);
  ASSERT_EQ(QProcess::execute("ffmpeg", quiet + QStringList{"color=c=blue:size=320x180:rate=30:duration=2", "-c:v",
                                                            "mpeg4", normal}),
            0);

  DecodeHelperPool::Config config = DecodeHelperPool::defaultConfig();
  // The helpers get 64 MiB, less than the crafted picture's 121 MiB.
  config.bounds.memoryBytes = 64 * decode_helper::kMiB;
  IsolatedDecoding isolated(config);
  // The helpers' answer for each clip, noted as the browser's reading thread
  // gets it.
  std::mutex lock;
  std::map<QString, QString> answers;
  auto noting = std::make_shared<ClipDecodeRoute::Readers>();
  noting->open = [&](const QString& path, QString* error) { return isolated.pool().openClip(path, error); };
  // This reader runs on the browser's reading thread, so the answer is stored under the mutex that
  // the waiting test also takes.
  noting->still = [&](const QString& path, double seconds, QSize bound, QString* error) {
    QString why;
    QImage still = isolated.pool().clipStill(path, seconds, bound, &why);
    std::lock_guard<std::mutex> hold(lock);
    answers[path] = why;
    if (error) *error = why;
    return still;
  };
  // The destructor reinstalls the previous readers when the test ends, also when an ASSERT returns
  // early.
  struct Uninstall {
    std::shared_ptr<const ClipDecodeRoute::Readers> previous;
    ~Uninstall() { ClipDecodeRoute::install(std::move(previous)); }
  } uninstall{ClipDecodeRoute::install(noting)};

  // The peak resident size is reset so the later difference covers only the browsing.
  test::resetPeakResident();
  const long long before = test::peakResidentMiB();
  {
    // The browser lives in this block, so it is gone before the answers and the memory are
    // checked.
    MediaBrowserView browser(MediaBrowserView::MediaType::Movie);
    browser.show();
    browser.showFolder(folder);
    ASSERT_TRUE(test::waitUntil([&] {
      std::lock_guard<std::mutex> hold(lock);
      return answers.count(crafted) && answers.count(normal);
    }, 60000));
  }
  std::lock_guard<std::mutex> hold(lock);
  EXPECT_TRUE(answers[crafted].contains(crafted) && answers[crafted].contains("more than the 64 MiB"))
      << qPrintable(answers[crafted]);
  // An empty answer means the normal clip decoded without error.
  EXPECT_EQ(answers[normal], "");
  // Growth under 64 MiB shows that the 121 MiB picture never came into the test process.
  EXPECT_LT(test::peakResidentMiB() - before, 64) << "the clip's picture stayed in the helper";
}

}  // namespace
}  // namespace tessaly

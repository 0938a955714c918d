// The main window controller's editing, music and menu commands on a real
// project bundle: each change is in the project and on disk afterwards.

#include "app/AppConstants.h"
#include "app/AppDelegate.h"
#include "app/CommandMenus.h"
#include "app/TimelineGeometry.h"
#include "views/ViewsConstants.h"
#include "app/SlideshowMainObject.h"
#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowProjectManager.h"
#include "model/VideoSlideItem.h"
#include "platform/FileCopy.h"
#include "platform/NotificationCenter.h"
#include "platform/RegularFileCheck.h"
#include "platform/desktop/FileManagerReveal.h"
#include "render/RenderConstants.h"
#include "views/timeline/MusicTimelineView.h"
#include "views/dialogs/CopyFileProgressWindowController.h"
#include "views/dialogs/DVDMenuViewController.h"
#include "views/timeline/MusicTimelineViewController.h"
#include "views/timeline/WaveFormViewOSX.h"

#include "views/timeline/WaveSampleProvider.h"

#include "PreparationThreads.h"
#include "PromptRecorder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTimer>

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly {
namespace {

using namespace app;

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    project_ = SlideshowProject::createNewBundleProject("Commands");
    ASSERT_TRUE(project_);
    SlideshowProject::retainProject(project_);
    controller_ = SlideshowMainObject::create();
    SlideshowMainObject::Outlets outlets;
    outlets.mainWindow = &window_;
    outlets.scrollContentView = &timeline_;
    controller_->setOutlets(outlets);
  }
  void TearDown() override {
    controller_.reset();
    SlideshowProject::waitForPendingSaves();
    SlideshowProject::retainProject(nullptr);
  }

  // `count` photo slides of plain colours, listed and saved.
  void addSlides(int count) {
    for (int i = 0; i < count; ++i) {
      QImage photo(160, 90, QImage::Format_RGB32);
      photo.fill(QColor::fromHsv(i * 50 % 360, 200, 200));
      const QString name = QString("qmr_slide%1.jpg").arg(project_->slideshowArray().size());
      ASSERT_TRUE(photo.save(project_->strMacProjectBundleContentsPath() + "/" + name));
      auto slide = std::make_shared<SlideItem>();
      slide->setFileName(name);
      slide->setStrOriginalFileName(name);
      project_->slideshowArray().push_back(slide);
    }
    project_->setBIsDirty(true);
  }

  // The project as stored on disk now.
  SlideshowProjectPtr reloaded() {
    SlideshowProject::waitForPendingSaves();
    return SlideshowProject::loadBundleProject(project_->strMacProjectBundleFullPath());
  }

  static void post(const char* name, const QVariant& object = {}, const QVariantMap& info = {}) {
    NotificationCenter::defaultCenter().post(name, object, info);
  }

  QMainWindow window_;
  QWidget timeline_;
  test::PromptRecorder prompts_;
  SlideshowProjectPtr project_;
  std::shared_ptr<SlideshowMainObject> controller_;
};

TEST_F(CommandsTest, TransitionGoesToTheSelectedSlideOrToAll) {
  addSlides(3);
  const QVariantMap flip{{model::kTransitionName, "Flip Over"}, {model::kTransitionImageName, "flip.png"},
                         {model::kTransitionIndex, 3}, {model::kTransitionCategory, "3D"}};
  controller_->setNCurrentSlideshowItemIndex(1);
  post(views::kNotifyTransitionItemSelected, flip);
  auto stored = reloaded();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->slideshowArray()[1]->transitionInfo().value(model::kTransitionName).toString(), "Flip Over");
  EXPECT_NE(stored->slideshowArray()[0]->transitionInfo().value(model::kTransitionName).toString(), "Flip Over");

  project_->setBApplyTransitionToAll(true);
  const QVariantMap blend{{model::kTransitionName, "Alpha Blend"}, {model::kTransitionImageName, "alpha_blend.png"},
                          {model::kTransitionIndex, 1}, {model::kTransitionCategory, "Blend"}};
  post(views::kNotifyTransitionItemSelected, blend);
  stored = reloaded();
  for (const SlideItemPtr& slide : stored->slideshowArray()) {
    EXPECT_EQ(slide->transitionInfo().value(model::kTransitionName).toString(), "Alpha Blend");
  }

  // Without a selection nothing changes.
  controller_->setNCurrentSlideshowItemIndex(-1);
  post(views::kNotifyTransitionItemSelected, flip);
  EXPECT_EQ(project_->slideshowArray()[0]->transitionInfo().value(model::kTransitionName).toString(), "Alpha Blend");
}

TEST_F(CommandsTest, PanDragMovesTheWorkingCopyAndStartStoresIt) {
  addSlides(2);
  controller_->setNCurrentSlideshowItemIndex(0);
  SlideItemPtr working = controller_->panZoomTempItem();
  ASSERT_TRUE(working);
  working->setPanStartPoint({0, 0});
  post(render::kNotifyPanZoomChanged, QVariantMap{{render::kDragName, render::kDragPan},
                                                   {render::kDragDeltaX, 192.0},
                                                   {render::kDragDeltaY, 108.0}});
  // 1920 x 1080 reference screen; the y axis is turned over.
  EXPECT_NEAR(working->panStartPoint().x(), 0.1, 1e-6);
  EXPECT_NEAR(working->panStartPoint().y(), -0.1, 1e-6);
  post(render::kNotifyPanZoomChanged, QVariantMap{{render::kDragName, views::kPanZoomScale}, {render::kDragValue, 75}});
  EXPECT_DOUBLE_EQ(working->zoomStart(), 1.5);
  // Not yet the slide's.
  EXPECT_FALSE(project_->slideshowArray()[0]->bPanZoomCustomized());

  post(render::kNotifyPanZoomChanged, QVariantMap{{render::kDragName, views::kPanZoomEnd}});
  const SlideItemPtr slide = project_->slideshowArray()[0];
  EXPECT_TRUE(slide->bPanZoomCustomized());
  EXPECT_NEAR(slide->panEndPoint().x(), 0.1, 1e-6);
  EXPECT_DOUBLE_EQ(slide->zoomEnd(), 1.5);
  auto stored = reloaded();
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->slideshowArray()[0]->bPanZoomCustomized());
  EXPECT_DOUBLE_EQ(stored->slideshowArray()[0]->zoomEnd(), 1.5);
}

TEST_F(CommandsTest, ThemeKeepsCustomisedMotion) {
  addSlides(3);
  project_->slideshowArray()[0]->setBPanZoomCustomized(true);
  project_->slideshowArray()[0]->setZoomStart(1.77);
  post(views::kNotifyThemeItemSelected, QVariantMap{{model::kThemeID, 1}});
  EXPECT_EQ(project_->themeManger()->currentThemeID(), 1);
  EXPECT_DOUBLE_EQ(project_->slideshowArray()[0]->zoomStart(), 1.77);
  auto stored = reloaded();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->themeManger()->currentThemeID(), 1);
}

TEST_F(CommandsTest, CaptionIsStored) {
  addSlides(1);
  controller_->setNCurrentSlideshowItemIndex(0);
  const QVariantMap caption{{model::kFontText, "Harbour at dusk"}, {model::kFontSize, 48},
                            {model::kFontName, "DejaVu Sans"}, {model::kFontColor, QColor(Qt::white)}};
  post(views::kNotifyFontInfoChanged, caption);
  EXPECT_EQ(controller_->panZoomTempItem()->textInfo().value(model::kFontText).toString(), "Harbour at dusk");
  auto stored = reloaded();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->slideshowArray()[0]->textInfo().value(model::kFontText).toString(), "Harbour at dusk");
}

TEST_F(CommandsTest, RemovingSlidesKeepsASensibleSelection) {
  struct Row {
    int current;
    QList<int> removed;
    int expected;
  };
  const Row rows[] = {
      {3, {3, 4}, 2},       // the last two of five while the fourth is current
      {-1, {0}, 3},         // no selection: the last remaining slide
      {2, {0, 1, 2, 3, 4}, -1},
      {1, {3}, 1},
      {1, {7, -2}, 1},      // indexes outside the list are ignored
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.current);
    project_->slideshowArray().clear();
    addSlides(5);
    controller_->setNCurrentSlideshowItemIndex(row.current);
    controller_->removeItemsAtIndexes(row.removed);
    EXPECT_EQ(controller_->nCurrentSlideshowItemIndex(), row.expected);
  }
  auto stored = reloaded();
  EXPECT_EQ(stored->slideshowArray().size(), 5);  // the last row removed nothing
}

TEST_F(CommandsTest, MovingSlidesKeepsTheirOrder) {
  addSlides(6);
  QList<SlideItemPtr> before = project_->slideshowArray();
  controller_->setNCurrentSlideshowItemIndex(2);
  controller_->moveItemsAtIndexes({3, 1}, 5);
  const QList<int> order{0, 2, 4, 1, 3, 5};
  for (int i = 0; i < order.size(); ++i) EXPECT_EQ(project_->slideshowArray()[i], before[order[i]]) << i;
  // The first slide moved is selected where it landed.
  EXPECT_EQ(controller_->nCurrentSlideshowItemIndex(), 3);
  EXPECT_EQ(project_->slideshowArray()[3], before[1]);
  auto stored = reloaded();
  EXPECT_EQ(stored->slideshowArray()[3]->strOriginalFileName(), "qmr_slide1.jpg");
}

TEST_F(CommandsTest, MenuItemsFollowTheSelection) {
  addSlides(2);
  auto clip = std::make_shared<SlideItem>();
  clip->setItemType(SlideItem::kItemTypeVideo);
  project_->slideshowArray().push_back(clip);
  struct Row {
    int current;
    int tag;
    bool enabled;
  };
  const Row rows[] = {
      {-1, 2000, false}, {0, 2001, true},  {-1, 1500, true}, {-1, 3000, false},
      {1, 3000, true},   {2, 3000, false}, {2, 3100, false}, {2, 2002, true},
  };
  for (const Row& row : rows) {
    controller_->setNCurrentSlideshowItemIndex(row.current);
    EXPECT_EQ(controller_->validateMenuItem(row.tag), row.enabled) << row.current << " " << row.tag;
  }
}

QString makeSong(const QString& path) {
  QProcess::execute("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                               "sine=frequency=330:duration=1", path});
  return path;
}

TEST_F(CommandsTest, SongsReplaceTheDefaultSongAndKeepTheirOrder) {
  addSlides(3);  // the music strip draws songs against a show
  MusicTimelineViewController* strip = controller_->musicTimelineViewController();
  ASSERT_TRUE(strip);
  const auto stripTitles = [strip] {
    QStringList titles;
    for (const SongDrawInfo& song : strip->view()->songDrawInfoArray()) titles << song.desc.section(" - (", 0, 0);
    return titles;
  };
  ASSERT_FALSE(project_->musicArray().isEmpty());
  ASSERT_TRUE(project_->musicArray().first()->isBundleDefaultMusic());
  const QString folder = test::freshDir("songs");
  const QList<QUrl> first{QUrl::fromLocalFile(makeSong(folder + "/b-side.mp3")),
                          QUrl("https://example.org/not-a-file.mp3"),
                          QUrl::fromLocalFile(makeSong(folder + "/a-side.m4a"))};
  controller_->addMusicToProject(first);
  ASSERT_TRUE(test::waitUntil([&] { return project_->musicArray().size() == 2; }, test::kHangGuardMs));
  EXPECT_EQ(project_->musicArray()[0]->titleFromFileName(), "b-side");
  EXPECT_EQ(project_->musicArray()[1]->titleFromFileName(), "a-side");
  EXPECT_EQ(stripTitles(), QStringList({"b-side", "a-side"}));
  for (const MusicItemPtr& song : project_->musicArray()) EXPECT_TRUE(QFileInfo::exists(song->strFilePath()));
  // The song bars name the songs, not their copies in the project.
  ASSERT_EQ(controller_->musicSubviewArray().size(), 2);
  for (int i = 0; i < 2; ++i) {
    auto* bar = qobject_cast<WaveFormViewOSX*>(controller_->musicSubviewArray()[i]);
    ASSERT_TRUE(bar && bar->provider());
    EXPECT_EQ(bar->provider()->title(), project_->musicArray()[i]->titleFromFileName());
    EXPECT_TRUE(bar->infoString().endsWith("(" + project_->musicArray()[i]->titleFromFileName() + ")")) << bar->infoString().toStdString();
  }

  controller_->addMusicToProject({QUrl::fromLocalFile(makeSong(folder + "/encore.wav")),
                                  QUrl::fromLocalFile(folder + "/missing.mp3")});
  ASSERT_TRUE(test::waitUntil([&] { return project_->musicArray().size() == 3; }, test::kHangGuardMs));
  EXPECT_EQ(project_->musicArray()[2]->titleFromFileName(), "encore");
  ASSERT_TRUE(test::waitUntil([&] { return !prompts_.alerts.empty(); }, test::kHangGuardMs));
  EXPECT_TRUE(prompts_.alerts.back().message.contains("missing.mp3"));

  auto stored = reloaded();
  ASSERT_EQ(stored->musicArray().size(), 3);
  EXPECT_EQ(stored->musicArray()[2]->titleFromFileName(), "encore");

  // A song the options panel removed: closing the panel rebuilds the rows.
  project_->musicArray().removeAt(1);
  project_->setBIsDirty(true);
  post(views::kNotifyMusicOptionsCloseClicked, {}, {{views::kKeyNeedLayoutMusicTimeLine, true}});
  EXPECT_TRUE(test::waitUntil([&] { return controller_->musicSubviewArray().size() == 2; }, 60000));
  EXPECT_EQ(stripTitles(), QStringList({"b-side", "encore"}));
  EXPECT_EQ(reloaded()->musicArray().size(), 2);
}

// Before the project closes (New, Open, close, quit) its workers end: a song
// being imported leaves no copy in the bundle and never reaches the project,
// the waveform rows' decodes and the thumbnails' worker have stopped, and
// nothing of theirs arrives afterwards.
TEST_F(CommandsTest, TheProjectsWorkersEndBeforeItCloses) {
  addSlides(3);
  const QString folder = test::freshDir("closing-songs");
  controller_->addMusicToProject({QUrl::fromLocalFile(makeSong(folder + "/first.wav"))});
  ASSERT_TRUE(test::waitUntil([&] { return !controller_->isAddingMusic(); }, test::kHangGuardMs));
  ASSERT_EQ(project_->musicArray().size(), 1);
  const QString contents = project_->strMacProjectBundleContentsPath();
  QList<QUrl> late;
  for (const char* name : {"late-a.wav", "late-b.wav", "late-c.wav"})
    late << QUrl::fromLocalFile(makeSong(folder + "/" + name));
  controller_->addMusicToProject(late);
  controller_->endProjectWorkers();
  EXPECT_EQ(controller_->songImportWorkers().running(), 0);
  EXPECT_EQ(controller_->thumbnailWorkers().running(), 0);
  EXPECT_EQ(WaveSampleProvider::decodesRunning(), 0);
  EXPECT_TRUE(QDir(contents).entryList({"late*"}, QDir::Files | QDir::Hidden).isEmpty());
  test::drainMainQueue();
  EXPECT_EQ(project_->musicArray().size(), 1);
  EXPECT_TRUE(QDir(contents).entryList({"late*"}, QDir::Files | QDir::Hidden).isEmpty());
  EXPECT_TRUE(prompts_.alerts.empty());
}

// The test's end of a named pipe a song import reads (let through for the
// test): fed a block and then held open without a byte more, as a disk that
// stopped answering. Its writing end is held from before the copy opens the
// pipe (opened for reading and writing, which waits for no reader), so the
// copy's reads wait for bytes and never meet an end of file. A hang guard
// closes it after two minutes (a road that waited for the read gets its end
// of the file then, and the test fails on release()).
class HeldSongPipe {
 public:
  explicit HeldSongPipe(const QString& path)
      : fd_(::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) {}
  ~HeldSongPipe() { release(); }
  bool opened() const { return fd_ >= 0; }
  // True once the copy has read every byte fed so far.
  bool drained() const {
    int unread = 0;
    return ::ioctl(fd_, FIONREAD, &unread) == 0 && unread == 0;
  }

  // Feeds the pipe `bytes` as the copy reads them, then holds it.
  bool feed(const QByteArray& bytes) {
    qint64 done = 0;
    if (!test::waitUntil([&] {
          const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
          if (n > 0) done += n;
          return done == bytes.size();
        }))
      return false;
    guard_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      if (released_.wait_for(lock, test::hangGuard(std::chrono::minutes(2)), [&] { return done_; })) return;
      forced_ = true;
      ::close(std::exchange(fd_, -1));
    });
    return true;
  }
  // Closes the pipe (the copy's read returns with the end of the file);
  // true when the hang guard had to.
  bool release() {
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    released_.notify_all();
    if (guard_.joinable()) guard_.join();
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    return forced_;
  }

 private:
  QByteArray path_;
  int fd_ = -1;
  std::thread guard_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool done_ = false;
  bool forced_ = false;
};

// A song file `name` that is a named pipe, in a fresh folder, which the
// copies read as a file (until letNamedPipesThroughForTesting(false)).
QString stallingSongSource(const QString& folder, const QString& name) {
  const QString source = test::freshDir(folder) + "/" + name;
  if (::mkfifo(QFile::encodeName(source).constData(), 0600) != 0) return {};
  letNamedPipesThroughForTesting(true);
  return source;
}

// Feeds the copy a first block and some more, then holds the pipe: true
// once the copy's part file (the only file `copies` lists, in `contents`)
// holds that block and the copy waits in its next read. That read has taken
// the bytes past the block when the pipe is empty with the block written:
// the copy is then inside a read that waits for the rest of its block, where
// nothing stops it, rather than about to look whether it was given up.
bool copyStallsAfterOneBlock(HeldSongPipe& pipe, const QString& contents, const std::function<QStringList()>& copies) {
  if (!pipe.feed(QByteArray(1048576 + 100, 'x'))) return false;
  return test::waitUntil([&] {
    const QStringList made = copies();
    return made.size() == 1 && QFileInfo(contents + "/" + made.first()).size() == 1048576 && pipe.drained();
  });
}

// A song whose read stalls: the project's end (New, Open and the quit go
// through it) gives the song's copy up rather than waiting on the read, and
// nothing of the copy stays in the bundle nor reaches the project; the
// copy's thread, let go, ends once the read returns and makes nothing.
TEST_F(CommandsTest, TheProjectsEndGivesUpAStalledSongCopyWithoutWaitingForIt) {
  const QString source = stallingSongSource("stalled-song", "feed.wav");
  const auto pipesRefusedAgain = qScopeGuard([] { letNamedPipesThroughForTesting(false); });
  ASSERT_FALSE(source.isEmpty());
  const QString contents = project_->strMacProjectBundleContentsPath();
  const auto copies = [&] { return QDir(contents).entryList({"feed*"}, QDir::Files | QDir::Hidden); };
  const qsizetype songs = project_->musicArray().size();

  HeldSongPipe pipe(source);
  ASSERT_TRUE(pipe.opened());
  controller_->addMusicToProject({QUrl::fromLocalFile(source)});
  // The first block is in the part file; the next read waits for bytes
  // that do not come.
  ASSERT_TRUE(copyStallsAfterOneBlock(pipe, contents, copies)) << "the copy never read the song";

  controller_->endProjectWorkers();
  // Returned with the pipe still held: the copy's thread is still in its
  // read, given up, and its part file gone.
  EXPECT_GE(AbandonableFileCopy::threadsRunning(), 1);
  EXPECT_EQ(controller_->songImportWorkers().running(), 0);
  EXPECT_TRUE(copies().isEmpty()) << copies().join(' ').toStdString();
  ASSERT_TRUE(test::drainMainQueue());
  EXPECT_EQ(project_->musicArray().size(), songs);
  EXPECT_FALSE(controller_->isAddingMusic());

  EXPECT_FALSE(pipe.release()) << "the project's end waited for the stalled read";
  ASSERT_TRUE(AbandonableFileCopy::waitUntilNoThreadRuns(test::hangGuardMs()));
  ASSERT_TRUE(test::drainMainQueue());
  EXPECT_TRUE(copies().isEmpty()) << copies().join(' ').toStdString();
  EXPECT_EQ(project_->musicArray().size(), songs);
  EXPECT_TRUE(prompts_.alerts.empty());
}

// The DVD menu's song from a source whose read stalls, then the quit: the
// copy runs on a thread of its own, which the quit's end of the window's
// sound asks gives up at once, so the quit never waits on the read (nor do
// later sound asks behind it); no part file stays in the bundle, the menu
// keeps its song, and the copy's thread, let go, ends once the read returns.
TEST_F(CommandsTest, TheQuitGivesUpAStalledDVDMenuSongCopyWithoutWaitingForIt) {
  const QString source = stallingSongSource("stalled-menu-song", "menu.wav");
  const auto pipesRefusedAgain = qScopeGuard([] { letNamedPipesThroughForTesting(false); });
  ASSERT_FALSE(source.isEmpty());
  const QString contents = project_->strMacProjectBundleContentsPath();
  const auto copies = [&] { return QDir(contents).entryList({"menu*"}, QDir::Files | QDir::Hidden); };
  const QString menuSong = SlideshowProjectManager::defaultSlideshowProjectManager()->dvdBackgroundMusicPath();

  DVDMenuViewController pane;
  HeldSongPipe pipe(source);
  ASSERT_TRUE(pipe.opened());
  pane.AddDVDMenuBackgroundMusic({source});
  EXPECT_TRUE(pane.isReadingSong());
  ASSERT_TRUE(copyStallsAfterOneBlock(pipe, contents, copies)) << "the copy never read the song";

  controller_->tearDown();
  // Returned with the pipe still held: the copy's thread is still in its
  // read, given up, and its part file gone.
  EXPECT_GE(AbandonableFileCopy::threadsRunning(), 1);
  EXPECT_TRUE(copies().isEmpty()) << copies().join(' ').toStdString();
  ASSERT_TRUE(test::drainMainQueue());
  EXPECT_FALSE(pane.isReadingSong());
  EXPECT_EQ(SlideshowProjectManager::defaultSlideshowProjectManager()->dvdBackgroundMusicPath(), menuSong);

  EXPECT_FALSE(pipe.release()) << "the quit waited for the stalled read";
  ASSERT_TRUE(AbandonableFileCopy::waitUntilNoThreadRuns(test::hangGuardMs()));
  ASSERT_TRUE(test::drainMainQueue());
  EXPECT_TRUE(copies().isEmpty()) << copies().join(' ').toStdString();
  EXPECT_TRUE(prompts_.alerts.empty());
}

QString makeClip(const QString& path, const char* seconds = "0.5") {
  QProcess::execute("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                               "testsrc=size=64x48:rate=10", "-t", seconds, "-c:v", "mpeg4", path});
  return path;
}

// Every file in the project's "Contents" folder and its "videos" folder.
QStringList contentsFiles(const SlideshowProjectPtr& project) {
  QStringList files = QDir(project->strMacProjectBundleContentsPath()).entryList(QDir::Files);
  for (const QString& clip : QDir(project->strProjectVideoFileDirectory()).entryList(QDir::Files))
    files << "videos/" + clip;
  files.sort();
  return files;
}

TEST_F(CommandsTest, ClipsArriveInTheOrderAsked) {
  const QString folder = test::freshDir("clips");
  QList<QUrl> clips;
  for (const char* name : {"one.mp4", "two.mov", "three.mp4"}) {
    clips << QUrl::fromLocalFile(makeClip(folder + "/" + name));
  }
  struct Row {
    int index;
    QList<int> expectedAt;  // where the three clips end up in a ten-slide show
  };
  const Row rows[] = {{2, {2, 3, 4}}, {10, {10, 11, 12}}, {25, {10, 11, 12}}, {-3, {0, 1, 2}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.index);
    project_->slideshowArray().clear();
    addSlides(10);
    controller_->setNCurrentSlideshowItemIndex(5);
    const SlideItemPtr selected = project_->slideshowArray().at(5);
    controller_->addVideoToProject(clips, row.index);
    ASSERT_TRUE(test::waitUntil([&] { return !controller_->isAddingClips(); }, test::kHangGuardMs));
    const auto& slides = project_->slideshowArray();
    ASSERT_EQ(slides.size(), 13);
    // The selection keeps its slide, wherever the clips went.
    const int selection = controller_->nCurrentSlideshowItemIndex();
    ASSERT_TRUE(selection >= 0 && selection < slides.size()) << selection;
    EXPECT_EQ(slides[selection].get(), selected.get()) << selection;
    const QStringList names{"one", "two", "three"};
    for (int i = 0; i < 3; ++i) {
      const SlideItemPtr& clip = slides[row.expectedAt[i]];
      EXPECT_EQ(clip->itemType(), SlideItem::kItemTypeVideo);
      EXPECT_TRUE(QFileInfo(clip->strVideoFilePath()).completeBaseName().startsWith(names[i]))
          << clip->strVideoFilePath().toStdString();
      EXPECT_TRUE(QFileInfo::exists(clip->strVideoFilePath()));
    }
  }
  EXPECT_TRUE(prompts_.alerts.empty());
}

// A deleted clip slide takes the project's copy of its clip with it; the
// other clip's copy and the person's own files stay.
TEST_F(CommandsTest, DeletingAClipSlideRemovesItsCopyInTheBundle) {
  const QString folder = test::freshDir("deleted-clips");
  const QString first = makeClip(folder + "/first.mp4");
  const QString second = makeClip(folder + "/second.mp4");
  addSlides(2);
  controller_->addVideoToProject({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)}, 0);
  ASSERT_TRUE(test::waitUntil([&] { return !controller_->isAddingClips(); }, test::kHangGuardMs));
  const auto& slides = project_->slideshowArray();
  ASSERT_EQ(slides.size(), 4);
  const QString firstCopy = slides[0]->strVideoFilePath();
  const QString secondCopy = slides[1]->strVideoFilePath();
  ASSERT_TRUE(QFileInfo::exists(firstCopy) && QFileInfo::exists(secondCopy));

  controller_->removeItemsAtIndexes({0});
  EXPECT_FALSE(QFileInfo::exists(firstCopy));
  EXPECT_TRUE(QFileInfo::exists(secondCopy));
  EXPECT_TRUE(QFileInfo::exists(first) && QFileInfo::exists(second));
  // Nothing else is unused now.
  EXPECT_TRUE(controller_->removeUnusedClipCopies().isEmpty());
  EXPECT_TRUE(prompts_.alerts.empty());
}

// While the clip is opened and its pictures decoded on a worker, the copy's
// window stays up and the main thread keeps running; a cancel there leaves
// nothing behind. Closing the window (as the application's quit does) is
// not refused: the run ends at once, and the worker, still busy, removes
// what it made once done; the quit waits for that until its deadline, and
// gives up a worker held past it (a disk that stalls), which still removes
// its files once it is let go.
TEST_F(CommandsTest, AClipIsMadeReadyOnAWorkerUnderItsProgressWindow) {
  const QUrl clip = QUrl::fromLocalFile(makeClip(test::freshDir("ready") + "/walk.mp4"));
  const QStringList before = contentsFiles(project_);
  enum class End { Cancelled, Closed, ClosedAndHeld, Kept };
  for (const End end : {End::Cancelled, End::Closed, End::ClosedAndHeld, End::Kept}) {
    const bool cancel = end != End::Kept;
    SCOPED_TRACE(static_cast<int>(end));
    // The worker waits inside the picture's decoding until the main thread
    // has seen the window up, busy with it (closed: until the run is over).
    std::promise<void> seen;
    std::shared_future<void> released = seen.get_future().share();
    test::PreparationThreads threads([released](const char* step) {
      if (std::string(step) == "picture") released.wait_for(test::hangGuard(std::chrono::seconds(30)));
    });
    QString shownText;
    bool closed = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      auto* window = qobject_cast<CopyFileProgressWindowController*>(QApplication::activeModalWidget());
      if (!window || !window->isPreparing() || !shownText.isEmpty()) return;
      shownText = window->myField1()->text();
      if (end == End::Closed || end == End::ClosedAndHeld) {
        closed = window->close();
        return;
      }
      if (cancel) window->buttonCancel()->click();
      seen.set_value();
    });
    watcher.start(5);
    controller_->addVideoToProject({clip}, 0);
    ASSERT_TRUE(test::waitUntil([&] { return !controller_->isAddingClips(); }, 30000));
    watcher.stop();
    if (end == End::Closed) {
      EXPECT_TRUE(closed);
      seen.set_value();
      // Its deadline a hang guard: the worker let go ends in its own time,
      // which on a loaded machine can pass the quit's own 5 s.
      EXPECT_TRUE(controller_->endClipPreparationAtQuit(std::chrono::steady_clock::now() +
                                                        test::hangGuard(std::chrono::minutes(1))));
    }
    if (end == End::ClosedAndHeld) {
      EXPECT_TRUE(closed);
      // The worker is held inside its work past the quit's deadline: the
      // quit does not wait for it.
      EXPECT_FALSE(controller_->endClipPreparationAtQuit(std::chrono::steady_clock::now()));
      seen.set_value();
      EXPECT_TRUE(test::waitUntil([&] { return contentsFiles(project_) == before; }, test::kHangGuardMs))
          << "the worker let go removes what it made";
    }

    EXPECT_EQ(shownText, "Preparing video: walk.mp4, please wait ...");
    EXPECT_EQ(threads.offMainSteps(), (std::set<std::string>{"open", "orientation", "sound", "picture"}));
    EXPECT_TRUE(prompts_.alerts.empty());
    const auto& slides = project_->slideshowArray();
    if (cancel) {
      EXPECT_TRUE(slides.isEmpty());
      EXPECT_EQ(contentsFiles(project_), before);
      continue;
    }
    ASSERT_EQ(slides.size(), 1);
    for (const QString& file : {slides[0]->fileName(), slides[0]->backgroudImageFileName(),
                                slides[0]->strThumbFileName(), slides[0]->strVideoFilePath()})
      EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
  }
}

// Clips that cannot be copied or shown are named, with the reason, in one
// message; each leaves nothing in the project.
TEST_F(CommandsTest, ClipsThatCannotBeAddedAreToldTogetherAndLeaveNothing) {
  const QString folder = test::freshDir("refused");
  const QString broken = folder + "/broken.mp4";
  QFile file(broken);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a movie");
  file.close();
  const QString soundOnly = folder + "/voice.mp4";
  QProcess::execute("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                               "sine=frequency=440:duration=0.5", "-c:a", "aac", soundOnly});
  ASSERT_TRUE(QFileInfo(soundOnly).isFile());
  addSlides(2);
  const QStringList before = contentsFiles(project_);

  struct Row {
    QString path;
    QString why;  // part of the reason given
  };
  // What is not a file is refused by the copy before it reads anything: a
  // named pipe nobody writes into held the window (and its copy) for ever.
  const QString pipe = folder + "/clip.mp4";
  ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  const QString device = folder + "/zero.mp4";
  ASSERT_TRUE(QFile::link("/dev/zero", device));
  const QString dir = folder + "/album.mp4";
  ASSERT_TRUE(QDir().mkpath(dir));
  const Row rows[] = {{folder + "/vanished.mp4", "could not be copied"},
                      {broken, "cannot be opened"},
                      {soundOnly, "no picture"},
                      {pipe, "The clip \"clip.mp4\" is a named pipe, not a file; it was not read."},
                      {device, "The clip \"zero.mp4\" is a link to a device (/dev/zero), not to a file"},
                      {dir, "The clip \"album.mp4\" is a folder, not a file"}};
  QList<QUrl> urls;
  for (const Row& row : rows) urls << QUrl::fromLocalFile(row.path);
  controller_->addVideoToProject(urls, 1);
  ASSERT_TRUE(test::waitUntil([&] { return !controller_->isAddingClips(); }, 30000));

  ASSERT_EQ(prompts_.alerts.size(), 1);
  EXPECT_EQ(prompts_.alerts[0].title, kTextClipsNotAdded);
  const QStringList entries = prompts_.alerts[0].message.split("\n\n");
  ASSERT_EQ(entries.size(), std::size(rows)) << prompts_.alerts[0].message.toStdString();
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_TRUE(entries[i].startsWith(QFileInfo(rows[i].path).fileName() + "\n")) << entries[i].toStdString();
    EXPECT_TRUE(entries[i].contains(rows[i].why)) << entries[i].toStdString();
    EXPECT_FALSE(entries[i].contains(project_->strProjectVideoFileDirectory())) << "the copy is no name of the person's";
  }
  EXPECT_EQ(project_->slideshowArray().size(), 2);
  EXPECT_EQ(contentsFiles(project_), before);
  EXPECT_EQ(reloaded()->slideshowArray().size(), 2);
}

// A clip slide lasts as long as its clip (its photo part, then its last
// seconds under the transition) whatever arrives around it: clips appended
// after it or inserted before it (an inserted clip takes the project's
// transition, which its photo part makes room for), dropped photos and
// another theme. The project opened again, which measures every clip anew,
// has the same durations.
TEST_F(CommandsTest, AClipSlideLastsItsClipWhateverArrivesAroundIt) {
  const QString folder = test::freshDir("lengths");
  QList<QUrl> clips;
  for (const char* name : {"first.mp4", "second.mp4", "third.mp4"})
    clips << QUrl::fromLocalFile(makeClip(folder + "/" + name, "6"));
  const QString photo = folder + "/photo.jpg";
  QImage picture(160, 90, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  ASSERT_TRUE(picture.save(photo));
  project_->setFltTransitionDuration(3.0f);  // not the 2 s a new clip slide starts with

  controller_->addVideoToProject({clips[0]}, 0);
  ASSERT_TRUE(test::waitUntil([&] { return !controller_->isAddingClips(); }, 30000));
  ASSERT_EQ(project_->slideshowArray().size(), 1);
  const SlideItemPtr first = project_->slideshowArray()[0];
  ASSERT_EQ(first->itemType(), SlideItem::kItemTypeVideo);
  EXPECT_FLOAT_EQ(first->fSecPhotoDuration(), 4.0f) << "an appended clip keeps its own transition";
  EXPECT_FLOAT_EQ(first->fSecTransitionDuration(), 2.0f);

  struct Step {
    const char* what;
    std::function<void()> run;
  };
  const Step steps[] = {
      {"a clip appended", [&] { controller_->addVideoToProject({clips[1]}, 50000); }},
      {"a clip inserted before it", [&] { controller_->addVideoToProject({clips[2]}, 0); }},
      {"a photo dropped between", [&] { controller_->importPhotos({QUrl::fromLocalFile(photo)}, false, 1); }},
      {"another theme", [&] { post(views::kNotifyThemeItemSelected, QVariantMap{{model::kThemeID, 2}}); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.run();
    ASSERT_TRUE(test::waitUntil([&] { return !controller_->isAddingClips() && !controller_->isImporting(); }, 30000));
    EXPECT_FLOAT_EQ(first->fSecPhotoDuration(), 4.0f);
    EXPECT_FLOAT_EQ(first->fSecTransitionDuration(), 2.0f);
    for (const SlideItemPtr& slide : project_->slideshowArray()) {
      if (slide->itemType() != SlideItem::kItemTypeVideo) continue;
      EXPECT_FLOAT_EQ(slide->fSecPhotoDuration() + slide->fSecTransitionDuration(), 6.0f)
          << slide->strVideoFilePath().toStdString();
    }
  }
  const auto& slides = project_->slideshowArray();
  ASSERT_EQ(slides.size(), 4);
  EXPECT_EQ(slides[2], first);
  EXPECT_FLOAT_EQ(slides[0]->fSecTransitionDuration(), 3.0f) << "the inserted clip takes the project's transition";
  EXPECT_TRUE(prompts_.alerts.empty());

  const SlideshowProjectPtr stored = reloaded();
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->slideshowArray().size(), slides.size());
  for (qsizetype i = 0; i < slides.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(stored->slideshowArray()[i]->fSecPhotoDuration(), slides[i]->fSecPhotoDuration());
    EXPECT_FLOAT_EQ(stored->slideshowArray()[i]->fSecTransitionDuration(), slides[i]->fSecTransitionDuration());
  }
}

// A project lowered to a few slides for one test.
struct SlideLimit {
  explicit SlideLimit(int limit) { SlideshowProject::setSlideLimit(limit); }
  ~SlideLimit() { SlideshowProject::setSlideLimit(0); }
};

// A full project takes no slide on any road that adds one; each road tells
// the person why, and the show stays as it was and opens again.
TEST_F(CommandsTest, AFullProjectTakesNoMoreSlidesOnAnyRoad) {
  const SlideLimit limit(3);
  const QString folder = test::freshDir("full");
  QStringList photos;
  for (const char* name : {"last.jpg", "over.jpg"}) {
    QImage photo(160, 90, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    ASSERT_TRUE(photo.save(folder + "/" + name));
    photos << folder + "/" + name;
  }
  const QString reason = SlideshowProject::fullProjectReason();
  EXPECT_TRUE(reason.contains("3")) << "the reason names the limit: " << reason.toStdString();
  addSlides(2);

  // The import takes the photo that fits and reports the one past the limit
  // (the report as the application shows it).
  QVariantList reported;
  ObserverGuard watch(NotificationCenter::defaultCenter(),
                      NotificationCenter::defaultCenter().addObserver(kNotifyAddPhotoFailed, [&](const Notification& note) {
                        reported = note.object.toList();
                        prompts_.alerts.push_back({kTextAddPhotoFailedTitle, AppDelegate::failedPhotosText(reported), {}});
                      }));
  controller_->importPhotos({QUrl::fromLocalFile(photos[0]), QUrl::fromLocalFile(photos[1])}, true);
  ASSERT_TRUE(test::waitUntil([&] { return !reported.isEmpty() && !controller_->isImporting(); }, 30000));
  ASSERT_EQ(reported.size(), 1);
  EXPECT_EQ(reported[0].toMap().value(kSlideImageFileName).toString(), photos[1]);
  EXPECT_EQ(prompts_.alerts.back().message, "over.jpg: " + reason + "\n");
  ASSERT_EQ(project_->slideshowArray().size(), 3);
  EXPECT_EQ(QFileInfo(project_->slideshowArray().last()->strOriginalFileName()).fileName(), "last.jpg");
  const QList<SlideItemPtr> full = project_->slideshowArray();
  const QStringList files = contentsFiles(project_);

  struct Road {
    const char* name;
    std::function<void()> run;
    QString title;  // of the alert that tells why
  };
  const QUrl clip = QUrl::fromLocalFile(makeClip(folder + "/walk.mp4"));
  const Road roads[] = {
      {"photos", [&] { controller_->importPhotos({QUrl::fromLocalFile(photos[1])}, false, 0); },
       kTextAddPhotoFailedTitle},
      {"clip", [&] { controller_->addVideoToProject({clip}, 0); }, kTextClipsNotAdded},
      {"blank slide", [&] { controller_->AddBlankImageButtonClicked(); }, kTextBlankSlideNotMade},
      {"blank picture", [&] { post(views::kNotifyInsertBlankImage, photos[0]); }, kTextBlankSlideNotMade},
  };
  controller_->setNCurrentSlideshowItemIndex(1);
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    prompts_.alerts.clear();
    road.run();
    ASSERT_TRUE(test::waitUntil(
        [&] { return !prompts_.alerts.empty() && !controller_->isAddingClips() && !controller_->isImporting(); },
        30000));
    EXPECT_EQ(prompts_.alerts[0].title, road.title);
    EXPECT_TRUE(prompts_.alerts[0].message.contains(reason)) << prompts_.alerts[0].message.toStdString();
    EXPECT_EQ(project_->slideshowArray(), full);
    EXPECT_EQ(contentsFiles(project_), files) << "nothing of the refused slide is left";
    EXPECT_EQ(controller_->nCurrentSlideshowItemIndex(), 1) << "the selection stays";
  }
  const SlideshowProjectPtr stored = reloaded();
  ASSERT_TRUE(stored) << "a full project opens again";
  EXPECT_EQ(stored->slideshowArray().size(), 3);
}

TEST_F(CommandsTest, EditMenuFollowsTheSelectionAndDeletes) {
  addSlides(3);
  addCommandMenus(&window_, controller_.get());
  QMenu* edit = nullptr;
  for (QAction* action : window_.menuBar()->actions()) {
    if (action->text() == "Edit") edit = action->menu();
  }
  ASSERT_TRUE(edit);
  QAction* remove = nullptr;
  for (QAction* action : edit->actions()) {
    if (action->text() == "Delete Slide") remove = action;
  }
  ASSERT_TRUE(remove);
  controller_->setNCurrentSlideshowItemIndex(-1);
  emit edit->aboutToShow();
  EXPECT_FALSE(remove->isEnabled());
  controller_->setNCurrentSlideshowItemIndex(1);
  emit edit->aboutToShow();
  ASSERT_TRUE(remove->isEnabled());
  const SlideItemPtr second = project_->slideshowArray()[1];
  remove->trigger();
  ASSERT_EQ(project_->slideshowArray().size(), 2);
  EXPECT_FALSE(project_->slideshowArray().contains(second));
  EXPECT_EQ(reloaded()->slideshowArray().size(), 2);
}

// "Show Movie File in Folder", Share > Open Output Folder and Help > Website
// hand their file or address to the desktop without waiting; when nothing
// takes it, the person is told where it is, with the path or address to copy.
TEST_F(CommandsTest, WhenNothingOnTheDesktopAnswersThePersonIsToldWhereToGo) {
  struct Asked {
    QString kind, target;
  };
  std::vector<Asked> asked;
  bool answer = false;
  setDesktopHandlerForTesting([&](const QString& kind, const QString& target, DesktopOpenResult done) {
    asked.push_back({kind, target});
    QTimer::singleShot(0, [done, answer] { done(answer); });
  });
  const QString output = test::freshDir("output");
  SlideshowProject::setStrOutputVideoPath(output);
  const QString movie = output + "/Trip.mp4";
  {
    QFile file(movie);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  prompts_.confirmAnswer = true;  // "Show Movie File in Folder"

  controller_->openOutputFolderMenuItemClicked();
  controller_->websiteMenuitemClicked();
  controller_->movieCopiedToOutputFolder(movie, {});
  ASSERT_TRUE(test::waitUntil([&] { return prompts_.notices.size() == 3; }));
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].kind, "reveal");
  EXPECT_EQ(asked[0].target, output);
  EXPECT_EQ(asked[1].kind, "open");
  EXPECT_EQ(asked[1].target, kProductWebsite);
  EXPECT_EQ(asked[2].kind, "reveal");
  EXPECT_EQ(asked[2].target, movie);
  EXPECT_EQ(prompts_.notices[0].selectable, QDir::toNativeSeparators(output));
  EXPECT_EQ(prompts_.notices[1].selectable, kProductWebsite);
  EXPECT_EQ(prompts_.notices[2].selectable, QDir::toNativeSeparators(movie));
  for (const auto& notice : prompts_.notices) EXPECT_FALSE(notice.title.isEmpty());

  // When the desktop takes them, nothing more is said.
  answer = true;
  controller_->openOutputFolderMenuItemClicked();
  controller_->websiteMenuitemClicked();
  ASSERT_TRUE(test::waitUntil([&] { return asked.size() == 5; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(prompts_.notices.size(), 3u);
  setDesktopHandlerForTesting({});
}

}  // namespace
}  // namespace tessaly

namespace tessaly {
namespace {

// The timeline's content counts y upwards from its bottom edge; widgets
// placed in it and pop-overs pointing into it land where the drawing is.
TEST_F(CommandsTest, TimelinePositionsCountFromTheContentsBottom) {
  window_.resize(1280, 800);
  timeline_.setParent(&window_);
  timeline_.setGeometry(0, 500, 900, kTimelineContentHeight);
  addSlides(3);
  project_->updateTimelineItemsPosition();
  const int h = kTimelineContentHeight;

  // Song bars: the bottom 60 points, under the slide cells (70..170).
  const QString folder = test::freshDir("positions");
  controller_->addMusicToProject({QUrl::fromLocalFile(makeSong(folder + "/song.mp3"))});
  ASSERT_TRUE(test::waitUntil([&] { return controller_->musicSubviewArray().size() == 1; }, test::kHangGuardMs));
  const QRect bar = controller_->musicSubviewArray().first()->geometry();
  EXPECT_EQ(bar.top(), h - kSongBarHeight);
  EXPECT_EQ(bar.height(), kSongBarHeight);
  const QRect cells = controller_->timelineWidgetRect(project_->slideshowArray()[0]->timelineRect());
  EXPECT_EQ(cells, QRect(0, h - 170, 170, 100));
  EXPECT_FALSE(bar.intersects(cells));

  // The play indicator (y 10, 205 high) stays inside the content.
  const QRect indicator = controller_->timelineWidgetRect(QRectF(100, kIndicatorY, kIndicatorWidth, kIndicatorHeight));
  EXPECT_EQ(indicator.top(), h - 215);
  EXPECT_GE(indicator.top(), 0);
  EXPECT_EQ(indicator.bottom() + 1, h - 10);

  // A transition pop-over points 18 points below the top of the slide's
  // transition icon (100..160): 142 up from the bottom.
  const QRectF icon = project_->slideshowArray()[1]->rectTransitionIcon();
  EXPECT_EQ(controller_->timelinePopoverPoint(icon), timeline_.mapTo(&window_, QPoint(170 + 104 + 30, h - 142)));

  // The music list from the menu: as for a click 45 points above the
  // window's bottom edge, inside the window.
  QVariantMap info;
  ObserverGuard guard(NotificationCenter::defaultCenter(),
                      NotificationCenter::defaultCenter().addObserver(
                          kNotifyMusicTimelineClicked, [&](const Notification& note) { info = note.userInfo; }));
  controller_->backgroundMusicListMenuItemClicked();
  EXPECT_EQ(info.value(kKeyLocationInWindow).toPoint(), QPoint(930, 800 - 45));
  window_.resize(700, 600);
  controller_->backgroundMusicListMenuItemClicked();
  EXPECT_EQ(info.value(kKeyLocationInWindow).toPoint(), QPoint(699, 600 - 45));
  timeline_.setParent(nullptr);
}

// On the ruler a song bar spans its time at the ruler's scale, as the cells
// do, and follows a change of scale; the content holds the last cell whole
// (its transition is drawn though the show ends before it).
TEST_F(CommandsTest, OnTheRulerSongBarsAndCellsFollowTheScale) {
  addSlides(3);
  const QString folder = test::freshDir("ruler");
  controller_->addMusicToProject({QUrl::fromLocalFile(makeSong(folder + "/song.mp3"))});
  ASSERT_TRUE(test::waitUntil([&] { return controller_->musicSubviewArray().size() == 1; }, test::kHangGuardMs));
  const double seconds = project_->musicArray().first()->duration();
  ASSERT_GT(seconds, 0.5);
  controller_->ChangeTimelineMode();
  ASSERT_EQ(project_->nTimelineStyle(), 1);
  for (const int pps : {100, 200}) {
    SCOPED_TRACE(pps);
    controller_->TimelineUnitChanged(pps);
    const QRect bar = controller_->musicSubviewArray().first()->geometry();
    EXPECT_EQ(bar.left(), 0);
    EXPECT_NEAR(bar.width(), seconds * pps, 1.5);
    const QRectF last = project_->slideshowArray().last()->timelineRect();
    EXPECT_NEAR(last.left(), pps * 2 * (project_->slideshowArray()[0]->fSecPhotoDuration() +
                                        project_->slideshowArray()[0]->fSecTransitionDuration()), 1.0);
    EXPECT_GE(timeline_.width(), static_cast<int>(last.right()));
  }
}

QAction* actionTitled(QMenuBar* bar, const QString& menu, const QString& title) {
  for (QAction* top : bar->actions()) {
    if (top->text() != menu || !top->menu()) continue;
    for (QAction* action : top->menu()->actions()) {
      if (action->text() == title) return action;
    }
  }
  return nullptr;
}

TEST_F(CommandsTest, ViewMenuReachesTheTimelineModeScaleAndEnds) {
  addSlides(4);
  addCommandMenus(&window_, controller_.get());
  QMenuBar* bar = window_.menuBar();
  QAction* ruler = actionTitled(bar, "View", "Timeline Ruler");
  QAction* zoomIn = actionTitled(bar, "View", "Zoom In Timeline");
  QAction* zoomOut = actionTitled(bar, "View", "Zoom Out Timeline");
  QAction* first = actionTitled(bar, "View", "Select First Slide");
  QAction* last = actionTitled(bar, "View", "Select Last Slide");
  QAction* toolbox = actionTitled(bar, "View", "Toolbox");
  QAction* fullScreen = actionTitled(bar, "View", "Full Screen");
  ASSERT_TRUE(ruler && zoomIn && zoomOut && first && last && toolbox && fullScreen);
  EXPECT_EQ(zoomIn->shortcut(), QKeySequence(QKeySequence::ZoomIn));
  EXPECT_EQ(first->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Home));
  EXPECT_EQ(fullScreen->shortcut(), QKeySequence(Qt::Key_F11));
  EXPECT_TRUE(zoomIn->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Equal)));

  // The scale only means something on the ruler.
  ASSERT_EQ(project_->nTimelineStyle(), 0);
  controller_->layoutScrollImages();
  const int cellsWidth = timeline_.width();
  const int scale = project_->nTimelinePixelPerSecond();
  zoomIn->trigger();
  EXPECT_EQ(project_->nTimelinePixelPerSecond(), scale);
  ruler->trigger();
  EXPECT_EQ(project_->nTimelineStyle(), 1);
  zoomIn->trigger();
  EXPECT_EQ(project_->nTimelinePixelPerSecond(), timelineScaleStep(scale, 1));
  zoomOut->trigger();
  zoomOut->trigger();
  EXPECT_EQ(project_->nTimelinePixelPerSecond(), timelineScaleStep(scale, -1));
  ruler->trigger();
  EXPECT_EQ(project_->nTimelineStyle(), 0);
  EXPECT_EQ(timeline_.width(), cellsWidth) << "the cells' timeline is as wide as before the zoomed ruler";

  last->trigger();
  EXPECT_EQ(controller_->nCurrentSlideshowItemIndex(), 3);
  first->trigger();
  EXPECT_EQ(controller_->nCurrentSlideshowItemIndex(), 0);

  int shown = 0;
  ObserverGuard guard(NotificationCenter::defaultCenter(),
                      NotificationCenter::defaultCenter().addObserver(views::kNotifyShowToolbarIconClick,
                                                                      [&](const Notification&) { ++shown; }));
  toolbox->trigger();
  EXPECT_EQ(shown, 1);
}

TEST_F(CommandsTest, DeleteKeyDeletesTheSelectedSlideInTheTimeline) {
  addSlides(3);
  QScrollArea area;
  SlideshowMainObject::Outlets outlets = controller_->outlets();
  outlets.scrollView1 = &area;
  controller_->setOutlets(outlets);
  addCommandMenus(&window_, controller_.get());
  QAction* remove = actionTitled(window_.menuBar(), "Edit", "Delete Slide");
  ASSERT_TRUE(remove);
  EXPECT_EQ(remove->shortcut(), QKeySequence(QKeySequence::Delete));
  EXPECT_EQ(remove->shortcutContext(), Qt::WidgetWithChildrenShortcut);
  EXPECT_TRUE(area.actions().contains(remove));

  // The menu last opened with nothing selected; the key still works once a
  // slide is selected, and does nothing without one.
  QMenu* edit = nullptr;
  for (QAction* top : window_.menuBar()->actions()) {
    if (top->text() == "Edit") edit = top->menu();
  }
  ASSERT_TRUE(edit);
  controller_->setNCurrentSlideshowItemIndex(-1);
  emit edit->aboutToShow();
  EXPECT_FALSE(remove->isEnabled());
  emit edit->aboutToHide();
  remove->trigger();
  EXPECT_EQ(project_->slideshowArray().size(), 3);
  controller_->setNCurrentSlideshowItemIndex(2);
  const SlideItemPtr third = project_->slideshowArray()[2];
  remove->trigger();
  ASSERT_EQ(project_->slideshowArray().size(), 2);
  EXPECT_FALSE(project_->slideshowArray().contains(third));
}

}  // namespace
}  // namespace tessaly

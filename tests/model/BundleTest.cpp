// Project bundles on disk: first start, naming, validation, saving at every
// edit, reopening, and what happens when things go wrong.

#include "ModelTestSupport.h"
#include "TestSupport.h"

#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowProjectManager.h"
#include "model/VideoSlideItem.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace tessaly {
namespace {

using namespace model;
using test::ModelFixture;
using test::projectsFolder;

class BundleTest : public ModelFixture {};

// Answers the file's last modification time; for a path that does not exist QFileInfo yields an
// invalid QDateTime, which compares below any real time.
QDateTime modified(const QString& path) { return QFileInfo(path).fileTime(QFileDevice::FileModificationTime); }

// Dates the file a minute back and answers that date: a save made after it
// leaves a later one, however coarse the file system's times.
QDateTime backdated(const QString& path) {
  // Qt sets file times only through an open file, and ReadWrite also creates the file if it is
  // missing; if the open fails, the time stays as it was and the current one is answered.
  QFile file(path);
  if (file.open(QIODevice::ReadWrite))
    file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
  file.close();
  return modified(path);
}

// With no remembered bundle, the first mainProject() builds "New Project.TessalyProject" in the
// projects folder. Both archives sit at the bundle's top level beside Contents, not inside it, and
// the bundle's path is stored under the last-project key.
TEST_F(BundleTest, FirstStartMakesANewBundleWithTheDefaultSong) {
  const auto project = SlideshowProject::mainProject();
  const QString bundle = projectsFolder() + "/New Project.TessalyProject";
  EXPECT_EQ(project->strMacProjectBundleFullPath(), bundle);
  EXPECT_EQ(project->strMacProjectBundleContentsPath(), bundle + "/Contents");
  EXPECT_TRUE(QFileInfo(bundle + "/Contents").isDir());
  EXPECT_TRUE(QFileInfo(bundle + "/SlideshowProject.dat").isFile());
  EXPECT_TRUE(QFileInfo(bundle + "/SlideshowProjectManager.dat").isFile());
  EXPECT_EQ(UserDefaults::standard().stringForKey(kDefaultsLastProjectBundlePath), bundle);
  EXPECT_EQ(project->strProjectTitle(), "New Project");

  // The default song keeps the resource as its file path, while its bundle copy is stored under a
  // generated name that begins with "default-" and ends with ".mp3"; the duration is checked with
  // half a second of tolerance.
  ASSERT_EQ(project->musicArray().size(), 1);
  const MusicItemPtr song = project->musicArray().first();
  EXPECT_EQ(song->strFilePath(), MusicItem::defaultSongResourcePath());
  const QString copy = song->dictFileMediaItem().value(kMusicPureFileName).toString();
  EXPECT_TRUE(copy.startsWith("default-") && copy.endsWith(".mp3")) << copy.toStdString();
  EXPECT_TRUE(QFileInfo(bundle + "/Contents/" + copy).isFile());
  EXPECT_NEAR(song->duration(), 22.5, 0.5);

  // The same project is answered until another one replaces it.
  EXPECT_EQ(SlideshowProject::mainProject(), project);
}

// Each pass asks for the same name, so the second and third bundles take the suffixes "-1" and
// "-2" because the earlier ones now exist.
TEST_F(BundleTest, NewBundlesTakeTheFirstFreeNumberAndASafeName) {
  const QString folder = projectsFolder();
  for (const char* expected : {"Holiday", "Holiday-1", "Holiday-2"}) {
    QString error;
    const auto project = SlideshowProject::createNewBundleProject("Holiday", &error);
    ASSERT_TRUE(project) << error.toStdString();
    EXPECT_EQ(project->strMacProjectBundleFullPath(), folder + "/" + expected + ".TessalyProject");
    EXPECT_TRUE(SlideshowProject::isValidProjectBundle(project->strMacProjectBundleFullPath()));
    EXPECT_EQ(project->strProjectTitle(), "New Project");  // the caller sets the title
  }
  // An empty name falls back to "New Project".
  const auto unnamed = SlideshowProject::createNewBundleProject("");
  EXPECT_EQ(unnamed->strMacProjectBundleFullPath(), folder + "/New Project.TessalyProject");

  // Path parts in the requested name must not move the bundle: its parent directory must still be
  // exactly the projects folder.
  const auto crafted = SlideshowProject::createNewBundleProject("../../outside");
  ASSERT_TRUE(crafted);
  EXPECT_EQ(QFileInfo(crafted->strMacProjectBundleFullPath()).absolutePath(), folder);
}

TEST_F(BundleTest, Validation) {
  const QString dir = test::freshDir("validation");
  // Builds a bundle directory in which SlideshowProject.dat is either a file or a directory, and
  // Contents is either a directory or a file, so each rule of the check can be broken alone.
  auto make = [&](const QString& name, bool datIsDir, bool contentsIsFile) {
    const QString path = dir + "/" + name;
    QDir().mkpath(path);
    if (datIsDir) {
      QDir().mkpath(path + "/SlideshowProject.dat");
    } else {
      QFile f(path + "/SlideshowProject.dat");
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    }
    if (contentsIsFile) {
      QFile f(path + "/Contents");
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    } else {
      QDir().mkpath(path + "/Contents");
    }
    return path;
  };
  // A bundle is valid only when the archive is a regular file and Contents is a directory. A
  // missing path, an empty path, and a path to a file inside a good bundle are all refused.
  EXPECT_TRUE(SlideshowProject::isValidProjectBundle(make("good", false, false)));
  EXPECT_FALSE(SlideshowProject::isValidProjectBundle(make("datdir", true, false)));
  EXPECT_FALSE(SlideshowProject::isValidProjectBundle(make("contentsfile", false, true)));
  EXPECT_FALSE(SlideshowProject::isValidProjectBundle(dir + "/missing"));
  EXPECT_FALSE(SlideshowProject::isValidProjectBundle(""));
  EXPECT_FALSE(SlideshowProject::isValidProjectBundle(dir + "/good/SlideshowProject.dat"));
}

TEST_F(BundleTest, MarkingDirtySavesBothArchivesAtOnce) {
  const auto project = SlideshowProject::mainProject();
  const QString bundle = project->strMacProjectBundleFullPath();
  // Both archives are dated a minute back first, so the later-than checks below hold even on file
  // systems with coarse times.
  const QDateTime projectBefore = backdated(bundle + "/SlideshowProject.dat");
  const QDateTime managerBefore = backdated(bundle + "/SlideshowProjectManager.dat");
  project->setStrProjectTitle("Trip");
  SlideshowProjectManager::defaultSlideshowProjectManager()->setDvdTitle("Our trip");
  // Marking the project dirty starts a save of both archives and clears the flag at once. The
  // writing happens later, so the times are only compared after waitForPendingSaves().
  EXPECT_TRUE(project->setBIsDirty(true));
  EXPECT_FALSE(project->bIsDirty());
  SlideshowProject::waitForPendingSaves();
  EXPECT_GT(modified(bundle + "/SlideshowProject.dat"), projectBefore);
  EXPECT_GT(modified(bundle + "/SlideshowProjectManager.dat"), managerBefore);

  // Dropping the main project and rebuilding the default manager forces both the title and the DVD
  // title to be read back from the archives instead of from live objects.
  SlideshowProject::retainProject(nullptr);
  SlideshowProjectManager::creatNewDefaultSlideshowProjectManager();
  const auto reopened = SlideshowProject::mainProject();
  EXPECT_NE(reopened, project);
  EXPECT_EQ(reopened->strProjectTitle(), "Trip");
  EXPECT_EQ(SlideshowProjectManager::defaultSlideshowProjectManager()->dvdTitle(), "Our trip");
}

TEST_F(BundleTest, AFailedSaveIsReportedAndKeepsTheProjectDirty) {
  const auto project = SlideshowProject::mainProject();
  // A bundle path under a plain file cannot be written, whoever runs the test.
  const QString blocker = test::freshDir("blocked") + "/file";
  QFile f(blocker);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  project->setStrMacProjectBundleFullPath(blocker + "/Bundle.TessalyProject");

  // The observer collects the path carried by each save-failure notification; `reported` is
  // captured by reference, so the observer is removed before the list goes out of scope.
  QStringList reported;
  const auto token = NotificationCenter::defaultCenter().addObserver(
      kNotifyProjectSaveFailed,
      [&](const Notification& note) { reported << note.userInfo.value(kSaveFailedPath).toString(); });
  QString error;
  // A direct save fails at once and fills the error text.
  EXPECT_FALSE(project->saveProjectToFile(&error));
  EXPECT_FALSE(error.isEmpty());
  project->setBIsDirty(true);  // the write fails on the writer thread
  SlideshowProject::waitForPendingSaves();
  // The failure notification may arrive after the pending saves are done, so the test waits for
  // it, bounded by the hang guard.
  test::waitUntil([&] { return !reported.isEmpty(); }, test::kHangGuardMs);
  // A failed background save leaves the project dirty, so a later edit tries again.
  EXPECT_TRUE(project->bIsDirty());
  NotificationCenter::defaultCenter().removeObserver(token);
  ASSERT_GE(reported.size(), 1);
  EXPECT_TRUE(reported.first().endsWith("SlideshowProject.dat"));

  // A project without a bundle reports at once, instead of writing somewhere odd.
  SlideshowProject bare;
  EXPECT_FALSE(bare.saveProjectToFile(&error));
  // With no bundle path, setBIsDirty(true) answers false and the flag stays set.
  EXPECT_FALSE(bare.setBIsDirty(true));
  EXPECT_TRUE(bare.bIsDirty());
}

TEST_F(BundleTest, AnUnreadableLastProjectIsReplacedAndTheReplacementRemembered) {
  const auto first = SlideshowProject::mainProject();
  const QString broken = first->strMacProjectBundleFullPath();
  // Writing plain text over the project archive makes the remembered bundle unreadable while
  // leaving its layout valid.
  QFile dat(broken + "/SlideshowProject.dat");
  ASSERT_TRUE(dat.open(QIODevice::WriteOnly | QIODevice::Truncate));
  dat.write("not an archive");
  dat.close();

  SlideshowProject::retainProject(nullptr);
  // The next mainProject() cannot read the broken bundle, so it makes a new bundle at another path
  // and remembers that one instead.
  const auto second = SlideshowProject::mainProject();
  const QString replacement = second->strMacProjectBundleFullPath();
  EXPECT_NE(replacement, broken);
  EXPECT_TRUE(SlideshowProject::isValidProjectBundle(replacement));
  EXPECT_EQ(UserDefaults::standard().stringForKey(kDefaultsLastProjectBundlePath), replacement);

  // The next start opens the replacement instead of making yet another one.
  SlideshowProject::retainProject(nullptr);
  EXPECT_EQ(SlideshowProject::mainProject()->strMacProjectBundleFullPath(), replacement);
  // Exactly two directories remain: the broken bundle is left in place rather than deleted, and no
  // third bundle is made.
  EXPECT_EQ(QDir(projectsFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
}

TEST_F(BundleTest, VanishedMediaAreDroppedAtTheNextStart) {
  const auto project = SlideshowProject::mainProject();
  const QString contents = project->strMacProjectBundleContentsPath();
  // Each slide refers to a picture that really exists in Contents, so both survive a save.
  for (const char* name : {"qmr_1.jpg", "qmr_2.jpg"}) {
    ASSERT_TRUE(test::makePicture(contents + "/" + name));
    auto slide = std::make_shared<SlideItem>();
    slide->setFileName(name);
    project->slideshowArray().append(slide);
  }
  ASSERT_TRUE(project->setBIsDirty(true));
  // One picture is removed only after the save, so the stored project still names it.
  QFile::remove(contents + "/qmr_1.jpg");
  for (const MusicItemPtr& song : project->musicArray()) {
    EXPECT_TRUE(song->isBundleDefaultMusic());  // answers our resource; stays
  }
  const QDateTime before = backdated(project->getProjectFullFileName());

  // Reopening drops the slide whose picture is gone and saves the project again. The save runs in
  // the background, hence the wait before the checks and the later modification time of the
  // project file.
  SlideshowProject::retainProject(nullptr);
  const auto reopened = SlideshowProject::mainProject();
  SlideshowProject::waitForPendingSaves();
  ASSERT_EQ(reopened->slideshowArray().size(), 1);
  EXPECT_EQ(QFileInfo(reopened->slideshowArray().first()->fileName()).fileName(), "qmr_2.jpg");
  // The default song is kept even though its file is a resource and not a bundle copy.
  EXPECT_EQ(reopened->musicArray().size(), 1);
  EXPECT_GT(modified(reopened->getProjectFullFileName()), before);
}

// Files of a received bundle that are links leading out of it count as
// missing: a slide whose picture is one is dropped at the open (and the
// project saved), its thumbnail or background forgotten, a song whose copy
// is one dropped, a clip whose copy is one not opened and not mixed in. A
// link that stays inside the bundle is a file like any other.
TEST_F(BundleTest, FilesThatAreLinksLeadingOutOfTheBundleCountAsMissing) {
  const auto project = SlideshowProject::mainProject();
  const QString contents = project->strMacProjectBundleContentsPath();
  // Links are made in both directions: links from Contents to files outside, and a link from one
  // Contents file to another, which must behave like a plain file.
  const QString outside = test::freshDir("outside");
  ASSERT_TRUE(test::makePicture(outside + "/private.jpg"));
  ASSERT_TRUE(test::makeTone(outside + "/private.wav", 1.0));
  ASSERT_TRUE(test::makePicture(contents + "/qmr_in.jpg"));
  ASSERT_TRUE(test::makePicture(contents + "/qmr_inner.jpg"));
  ASSERT_TRUE(QFile::link(outside + "/private.jpg", contents + "/qmr_out.jpg"));
  ASSERT_TRUE(QFile::link(outside + "/private.jpg", contents + "/qmr_thumb_out.jpg"));
  ASSERT_TRUE(QFile::link(contents + "/qmr_inner.jpg", contents + "/qmr_linked.jpg"));
  ASSERT_TRUE(QFile::link(outside + "/private.wav", contents + "/song-1.00.wav"));
  ASSERT_TRUE(QDir().mkpath(contents + "/videos"));
  // The clip's content is a copy of the tone; only its being a file reached through a link matters
  // here.
  ASSERT_TRUE(QFile::copy(outside + "/private.wav", outside + "/clip.mov"));
  ASSERT_TRUE(QFile::link(outside + "/clip.mov", contents + "/videos/clip.mov"));
  // Every slide gets the outside-linked thumbnail, so every loaded slide must come back with an
  // empty thumbnail name.
  for (const char* name : {"qmr_in.jpg", "qmr_out.jpg", "qmr_linked.jpg"}) {
    auto slide = std::make_shared<SlideItem>();
    slide->setFileName(name);
    slide->setStrThumbFileName("qmr_thumb_out.jpg");
    project->slideshowArray().append(slide);
  }
  auto clip = std::make_shared<VideoSlideItem>();
  clip->setStrVideoFilePath(outside + "/clip.mov");
  // The clip slide's picture is a plain bundle file, so only its video copy is at fault and the
  // slide itself survives.
  clip->setFileName("qmr_in.jpg");
  project->slideshowArray().append(clip);
  auto song = std::make_shared<MusicItem>();
  song->setDictFileMediaItem({{kMusicPureFileName, "song-1.00.wav"}, {kMusicFilePath, outside + "/private.wav"}});
  project->musicArray() = {song};
  ASSERT_TRUE(project->setBIsDirty(true));
  const QString bundle = project->strMacProjectBundleFullPath();
  SlideshowProject::retainProject(nullptr);

  QStringList unreadable;
  SlideshowProject::LoadObserver observer;
  // The observer records each clip that could not be opened; exactly one is expected, the clip
  // whose copy is a link leading out.
  observer.clipUnreadable = [&](const QString& clip, const QString& why) { unreadable << clip + ": " + why; };
  QString error;
  const auto read = SlideshowProject::loadBundleProject(bundle, &error, &observer);
  ASSERT_TRUE(read) << error.toStdString();
  ASSERT_EQ(unreadable.size(), 1);
  EXPECT_TRUE(unreadable.first().contains("link leading out")) << unreadable.first().toStdString();
  SlideshowProject::retainProject(read);
  // The check for missing items runs on the retained project and saves it in the background, so
  // the test waits before reading the slides.
  read->checkItemVaild();
  SlideshowProject::waitForPendingSaves();
  QStringList pictures;
  for (const SlideItemPtr& slide : read->slideshowArray()) {
    pictures << QFileInfo(slide->fileName()).fileName();
    EXPECT_EQ(slide->strThumbFileName(), "");
    EXPECT_EQ(slide->soundMovieFilePath(), "");
  }
  // Only the slide whose picture links out is dropped; the order is kept, so the clip's picture
  // "qmr_in.jpg" comes last.
  EXPECT_EQ(pictures, QStringList({"qmr_in.jpg", "qmr_linked.jpg", "qmr_in.jpg"}));
  // The only song's copy links outside, so the music list ends up empty.
  EXPECT_TRUE(read->musicArray().isEmpty());
}

// The stage background a bundle names is shown only when it is one of the
// application's own pictures (found by name on this installation) or a
// file of the bundle; anything else is not read, and the stored path is
// saved back as it was.
TEST_F(BundleTest, TheThemeBackgroundIsTheApplicationsOrTheBundlesPicture) {
  const auto project = SlideshowProject::mainProject();
  const QString bundle = project->strMacProjectBundleFullPath();
  const QString contents = project->strMacProjectBundleContentsPath();
  const QString outside = test::freshDir("outside-background");
  ASSERT_TRUE(test::makePicture(outside + "/private.jpg"));
  ASSERT_TRUE(test::makePicture(contents + "/stage.jpg"));
  ASSERT_TRUE(QFile::link(outside + "/private.jpg", contents + "/linked.jpg"));
  // The application's own copy of the picture on this installation; a stored path to a file of the
  // same name elsewhere must resolve to it.
  const QString ours = Bundle::main().pathForResource("vector_003", "jpg", "dialogs");
  ASSERT_FALSE(ours.isEmpty());
  struct Row {
    QString stored;
    QString shown;
  };
  // Rows in order: an application picture stored under another install path, which maps to ours; a
  // file of another bundle's Contents, which maps to the same name in this bundle; a plain outside
  // file, shown as nothing; and a bundle link leading out, also shown as nothing.
  const Row rows[] = {
      {"/Applications/Elsewhere/Resources/dialogs/vector_003.jpg", ours},
      {"/home/someone/Old.TessalyProject/Contents/stage.jpg", contents + "/stage.jpg"},
      {outside + "/private.jpg", ""},
      {contents + "/linked.jpg", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stored.toStdString());
    // Each row is saved from the same main project and then read into a separate instance, so only
    // the archive carries the stored path across.
    SlideshowProject::retainProject(project);
    project->setStrThemeBackground(row.stored);
    ASSERT_TRUE(project->setBIsDirty(true));
    SlideshowProject::waitForPendingSaves();
    QString error;
    const auto read = SlideshowProject::loadBundleProject(bundle, &error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(read->strThemeBackground(), row.shown);
    // Whatever is shown, the stored path reads back unchanged, so a save writes it back as it was.
    EXPECT_EQ(read->storedThemeBackground(), row.stored);
  }
}

TEST_F(BundleTest, ExportCopiesTakeTheFirstFreeName) {
  const auto project = SlideshowProject::mainProject();
  project->setStrProjectTitle("Trip");
  const QString output = test::freshDir("exports");
  SlideshowProject::setStrOutputVideoPath(output);
  // The encoded movie's name comes from the output size and format; here it is
  // "video_1280x720.mp4".
  const QString movie = project->strEncodingVideoFilePath(SlideshowProject::sizeVideoOutput());
  EXPECT_EQ(QFileInfo(movie).fileName(), "video_1280x720.mp4");
  QFile file(movie);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("movie");
  file.close();

  // The export copy is named from the project title, and a second export takes "-1" because
  // "Trip.mp4" now exists.
  EXPECT_EQ(SlideshowProject::copyEncodedMovieFileForExport(), output + "/Trip.mp4");
  EXPECT_EQ(SlideshowProject::copyEncodedMovieFileForExport(), output + "/Trip-1.mp4");
  EXPECT_TRUE(QFileInfo(output + "/Trip-1.mp4").isFile());

  // Switching the format to MOV changes the extension of the encoded file's name; no such file was
  // written, so the export that follows has nothing to copy.
  SlideshowProject::setStrVideoOutputFormat("MOV");
  EXPECT_EQ(QFileInfo(project->strEncodingVideoFilePath({1920, 1080})).fileName(), "video_1920x1080.mov");
  // No encoded movie: the failure is answered, not a path to nothing.
  QString error;
  EXPECT_EQ(SlideshowProject::copyEncodedMovieFileForExport(&error), "");
  EXPECT_FALSE(error.isEmpty());

  // A title that would climb out of the output folder stays inside it.
  SlideshowProject::setStrVideoOutputFormat("MP4");
  // The slash in the title becomes a dash, so "../escape" gives "..-escape.mp4" inside the output
  // folder.
  project->setStrProjectTitle("../escape");
  EXPECT_EQ(SlideshowProject::copyEncodedMovieFileForExport(), output + "/..-escape.mp4");
}

TEST_F(BundleTest, ClipPathsLiveInTheBundlesVideosFolder) {
  const auto project = SlideshowProject::mainProject();
  const QString videos = project->strMacProjectBundleContentsPath() + "/videos";
  // A clip's copy takes the source's file name inside Contents/videos, whatever directory the
  // source was in.
  EXPECT_EQ(project->createVideoFilePathInProjectFromSource("/home/u/Videos/beach.mov"), videos + "/beach.mov");
  // Creating the file takes the name, so the next source with the same file name gets
  // "beach-1.mov".
  QFile taken(videos + "/beach.mov");
  ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
  EXPECT_EQ(project->createVideoFilePathInProjectFromSource("/other/beach.mov"), videos + "/beach-1.mov");
  // A path saved by another bundle resolves by file name to this bundle's videos folder; ".." has
  // no usable file name and resolves to an empty string.
  EXPECT_EQ(project->resolvedVideoFilePath("/Users/mary/Movies/Old.TessalyProject/Contents/videos/beach.mov"),
            videos + "/beach.mov");
  EXPECT_EQ(project->resolvedVideoFilePath(".."), "");
}

// A clip slide as the clip engineer's class will do it: it opens its copy
// in the bundle it was loaded from.
class ClipSlide : public SlideItem {
 public:
  // Holds what resolvedClipPath answered during the load, so the test can see which Contents path
  // the hook was given.
  QString opened;
  // Called during a bundle load with that bundle's Contents path; answering true lets loading
  // continue.
  bool didLoadFromBundle(const QString& contentsPath, QString*) override {
    opened = resolvedClipPath(contentsPath, "/Users/mary/Movies/Old.TessalyProject/Contents/videos/clip.mov");
    return true;
  }
};

TEST_F(BundleTest, OpeningABundleClearsTheTemporariesOfSavesCutShort) {
  QString error;
  const auto made = SlideshowProject::createNewBundleProject("Leftovers", &error);
  ASSERT_TRUE(made) << error.toStdString();
  const QString bundle = made->strMacProjectBundleFullPath();
  // What killed saves leave: partial archives under hidden names.
  const QStringList leftovers = {".SlideshowProject.dat.a1B2c3", ".SlideshowProject.dat.Zz9Yy8",
                                 ".SlideshowProjectManager.dat.q0W9e8"};
  for (const QString& name : leftovers) {
    QFile f(bundle + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("bplist00 partial");
  }
  const QString mine = bundle + "/Contents/.SlideshowProject.dat.keepMe";
  // The temporary QFile creates an empty file of the same pattern inside Contents, one level below
  // the archives.
  ASSERT_TRUE(QFile(mine).open(QIODevice::WriteOnly));
  ASSERT_TRUE(SlideshowProject::loadBundleProject(bundle, &error)) << error.toStdString();
  for (const QString& name : leftovers) EXPECT_FALSE(QFileInfo::exists(bundle + "/" + name)) << name.toStdString();
  EXPECT_TRUE(QFileInfo::exists(bundle + "/SlideshowProject.dat"));
  EXPECT_TRUE(QFileInfo::exists(bundle + "/SlideshowProjectManager.dat"));
  EXPECT_TRUE(QFileInfo::exists(mine));  // only files beside the archives are theirs
}

// The Open road refuses what is not a regular file at once, in the words
// the decoders use: a bundle that is a named pipe, and a bundle whose
// project archive is one (reading it would wait for a writer for ever).
TEST_F(BundleTest, OpeningANamedPipeIsRefusedAtOnceSayingWhatItIs) {
  QString error;
  const auto made = SlideshowProject::createNewBundleProject("Piped", &error);
  ASSERT_TRUE(made) << error.toStdString();
  const QString bundle = made->strMacProjectBundleFullPath();
  const QString archive = bundle + "/SlideshowProject.dat";
  // Any pending save from creation must finish first, or it could write the archive again after it
  // has been replaced by the pipe.
  SlideshowProject::waitForPendingSaves();
  ASSERT_TRUE(QFile::remove(archive));
  // mkfifo answers 0 on success; mode 0600 is enough for the test user.
  ASSERT_EQ(::mkfifo(QFile::encodeName(archive).constData(), 0600), 0);
  const QString pipedBundle = test::freshDir("piped") + "/Show.slideshow";
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipedBundle).constData(), 0600), 0);
  // The first row is a bundle path that is itself a pipe; the second is a real bundle whose
  // project archive is a pipe. Each expects a refusal that ends with a sentence naming the file
  // and its kind.
  const struct {
    QString path;
    QString why;
  } rows[] = {
      {pipedBundle, "The project \"Show.slideshow\" is a named pipe, not a file; it was not read."},
      {bundle, "The file \"SlideshowProject.dat\" is a named pipe, not a file; it was not read."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path.toStdString());
    // The error is cleared for each row so the suffix check sees only that row's message.
    error.clear();
    EXPECT_FALSE(SlideshowProject::loadBundleProject(row.path, &error));
    EXPECT_TRUE(error.endsWith(row.why)) << error.toStdString();
  }
}

TEST_F(BundleTest, LoadedSlidesLearnTheirBundle) {
  const auto project = SlideshowProject::mainProject();
  auto clip = std::make_shared<ClipSlide>();
  clip->setFileName("qmr_9.jpg");
  // The picture must exist, or the slide could be dropped as missing when the bundle is read.
  ASSERT_TRUE(test::makePicture(project->strMacProjectBundleContentsPath() + "/qmr_9.jpg"));
  project->slideshowArray().append(clip);
  // A direct save, so the archive is complete before it is read back.
  ASSERT_TRUE(project->saveProjectToFile());
  // The stored class is "SlideItem" here; hand the loaded slide a ClipSlide
  // by reading it through a registry mapping.
  ClassRegistry::shared().registerClass("ClipSlideForTest", [] { return std::make_shared<ClipSlide>(); });
  ClassRegistry::shared().setClassForClassName("ClipSlideForTest", "SlideItem");
  const auto read = SlideshowProject::loadBundleProject(project->strMacProjectBundleFullPath());
  // The mapping is restored before any assertion can end the test, so later tests build plain
  // SlideItem objects again.
  ClassRegistry::shared().setClassForClassName("SlideItem", "SlideItem");
  ASSERT_TRUE(read);
  auto loaded = std::dynamic_pointer_cast<ClipSlide>(read->slideshowArray().first());
  ASSERT_TRUE(loaded);
  // The old bundle's clip path resolves under the loaded bundle's Contents, which shows that
  // didLoadFromBundle was handed that bundle's Contents path.
  EXPECT_EQ(loaded->opened, project->strMacProjectBundleContentsPath() + "/videos/clip.mov");
}

}  // namespace
}  // namespace tessaly

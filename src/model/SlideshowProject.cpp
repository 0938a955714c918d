/*
 * Holds a slideshow project (its slides, songs and text layers, its bundle paths and archive) and
 * the process-wide open project other code reaches through currentProject(). mainProject() opens
 * or creates that project under a recursive creation lock, preferring the last remembered bundle,
 * then a freshly made bundle, then a blank project with no folder. A bundle is a folder holding
 * the project archive, a settings archive and a contents folder; createNewBundleProject writes
 * both archives at once, loadBundleProject unarchives and then checks slides and songs against the
 * bundle, and setBIsDirty archives on the calling thread but writes in the background. Output
 * size, frame rate, bitrate and the slide limit are class-wide, held in atomics or behind their
 * own mutex.
 */
#include "model/SlideshowProject.h"

#include "model/ArchiveFileWriter.h"
#include "model/ArchiveValues.h"
#include "model/MainObjectServices.h"
#include "model/MediaFileNames.h"
#include "model/ModelConstants.h"
#include "model/ShowDurations.h"
#include "model/SlideshowProjectManager.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/RegularFileCheck.h"
#include "platform/UserDefaults.h"
#include "platform/archive/AtomicFile.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace tessaly {

using namespace model;
using archive_values::decodeList;
using archive_values::decodeMap;
using archive_values::decodeString;
using archive_values::objectsOfClass;

TESSALY_REGISTER_CODING(SlideshowProject, kClassSlideshowProject);

namespace {

// The open project. Read from any thread; replaced on the main thread.
std::mutex g_openMutex;
// Replaced only by retainProject and closeOpenProjectAtExit, both under g_openMutex.
std::shared_ptr<SlideshowProject> g_openProject;
// Serialises the open-or-create sequence of mainProject(); recursive because
// that sequence saves, which may ask for the open project again.
std::recursive_mutex g_creationMutex;

// Class-wide settings.
std::mutex g_settingsMutex;
// QSizeF cannot be atomic, so the output size alone is guarded by g_settingsMutex; the scalar
// settings below are atomics.
QSizeF g_sizeVideoOutput(1280, 720);
std::atomic<quint64> g_frameRate{30};
std::atomic<quint64> g_encodeBitrate{3500000};
std::atomic<bool> g_repeatPlayFlagBak{true};
// setSlideLimit never stores a value below 1: non-positive limits restore kMaxSlides.
std::atomic<int> g_slideLimit{SlideshowProject::kMaxSlides};

// The stage background a stored path names on this installation: one of
// the application's own pictures of that file name, else the bundle's file
// of that name; "" (the theme's own) for anything else.
QString resolvedThemeBackground(const QString& stored, const QString& bundle, const QString& contents) {
  const QString name = storedFileName(stored);
  // An empty file name resolves to "", which keeps the theme's own background.
  if (name.isEmpty()) return {};
  const QFileInfo picture(name);
  // The application's own background pictures are searched first, by base name and suffix in the
  // theme background folder.
  const QString resource = Bundle::main().pathForResource(picture.completeBaseName(), picture.suffix(),
                                                          QString::fromLatin1(kThemeBackgroundResourceFolder));
  if (!resource.isEmpty()) return resource;
  const QString own = fileInsideBundle(bundle, contents, name);
  // Falls back to a file of that name inside this bundle, accepted only when it exists as a file.
  return !own.isEmpty() && QFileInfo(own).isFile() ? own : QString();
}

// The aliasing constructor with an empty owner gives a pointer that keeps nothing alive, so the
// project must outlive the archiving that uses it.
CodingPtr nonOwning(Coding* object) {
  // Saving needs the project as a CodingPtr; a project that is not held by a
  // shared_ptr (a local in a test or tool) is lent without ownership.
  return CodingPtr(std::shared_ptr<Coding>(), object);
}

}  // namespace

int SlideshowProject::slideLimit() { return g_slideLimit.load(); }

// Setting the flag fires the current interrupt; clearing it arms a fresh one for the next export
// if the last was fired.
void SlideshowProject::setBExportProgressCancelButtonClicked(bool v) {
  bExportProgressCancelButtonClicked_.store(v);
  if (v) interruptExportReading();
  else beginExportReading();
}

void SlideshowProject::beginExportReading() {
  std::lock_guard lock(exportReadingMutex_);
  // Only a fired interrupt is replaced: readers still holding it stay interrupted, while an
  // unfired one is kept so its readers remain connected to the next cancel.
  if (exportReading_->interrupted()) exportReading_ = std::make_shared<ReadingInterrupt>();
}

std::shared_ptr<ReadingInterrupt> SlideshowProject::exportReadingInterrupt() const {
  std::lock_guard lock(exportReadingMutex_);
  // Callers get their own shared reference, which stays valid after beginExportReading swaps in a
  // new interrupt.
  return exportReading_;
}

void SlideshowProject::interruptExportReading() {
  // Fired outside the lock: its steps end helpers and may take a moment.
  exportReadingInterrupt()->interrupt();
}

// Example: setSlideLimit(0) or setSlideLimit(-5) stores kMaxSlides; setSlideLimit(50) stores 50.
void SlideshowProject::setSlideLimit(int limit) { g_slideLimit.store(limit > 0 ? limit : kMaxSlides); }

QString SlideshowProject::fullProjectReason() {
  // The current limit fills the placeholder of the localized message.
  return localized(QString::fromLatin1(kTextProjectFull)).arg(slideLimit());
}

// A null slide is refused without a reason; a full project is refused with one when why is given.
bool SlideshowProject::addSlide(const SlideItemPtr& slide, qsizetype at, QString* why) {
  if (!slide) return false;
  if (isFull()) {
    if (why) *why = fullProjectReason();
    return false;
  }
  // Any position outside the list appends: with 3 slides, at -1 or at 3 appends, at 0 inserts at
  // the front.
  if (at < 0 || at >= slideshowArray_.size())
    slideshowArray_.append(slide);
  else
    slideshowArray_.insert(at, slide);
  return true;
}

SlideshowProject::SlideshowProject()
    : strProjectTitle_(kTextNewProject),
      strFileVersion_(kFileVersion),
      themeManger_(std::make_shared<SlideshowThemeManager>()) {
  // Default text settings for blank-image slides (yellow, with a default background picture) and
  // for subtitles (white); both start with empty text.
  blankImageFontInfo_ = {
      {kFontSize, kDefaultBlankImageFontSize},
      {kFontName, QString(kDefaultBlankImageFontName)},
      {kFontText, QString()},
      {kFontColor, QColor::fromRgbF(1, 1, 0)},
      {kFontUsage, QString(kUsageBlankImage)},
      {kFontBackgroundImage, QString(kDefaultBlankImageBackground)},
  };
  subTitleFontInfo_ = {
      {kFontSize, kDefaultSubtitleFontSize},
      {kFontName, QString(kDefaultSubtitleFontName)},
      {kFontText, QString()},
      {kFontColor, QColor::fromRgbF(1, 1, 1)},
      {kFontUsage, QString(kUsageSubtitle)},
  };
}

SlideshowProject::~SlideshowProject() = default;

QString SlideshowProject::archiveClassName() const { return kClassSlideshowProject; }

// ---- The open project ---------------------------------------------------------------

std::shared_ptr<SlideshowProject> SlideshowProject::currentProject() {
  // A copy is returned so the caller keeps the project alive even if another thread replaces it.
  std::lock_guard lock(g_openMutex);
  return g_openProject;
}

// The swap happens under the lock; the notification is posted only when the pointer really
// changed, so retaining the open project again posts nothing.
void SlideshowProject::retainProject(std::shared_ptr<SlideshowProject> project) {
  std::shared_ptr<SlideshowProject> old;
  bool changed = false;
  {
    std::lock_guard lock(g_openMutex);
    old = std::move(g_openProject);
    g_openProject = std::move(project);
    changed = old != g_openProject;
  }
  // Pictures kept from the files of the project that was open are not of
  // this one's: their keepers let them go.
  if (changed) NotificationCenter::defaultCenter().postOnMainThread(kNotifySlidePicturesChanged);
  // `old` is released here, outside the lock: its slides may drop textures.
}

void SlideshowProject::closeOpenProjectAtExit() {
  std::shared_ptr<SlideshowProject> closing;
  {
    std::lock_guard lock(g_openMutex);
    closing = std::move(g_openProject);
    // A fresh blank project is put in its place rather than null, so currentProject() and
    // mainProject() still answer a project during shutdown without opening a bundle.
    g_openProject = std::make_shared<SlideshowProject>();
  }
  // Others (a director, a working copy) may still hold some of its slides
  // for a moment: their textures go now in any case.
  if (closing) closing->releaseAllTextures();
}

void SlideshowProject::releaseAllTextures() {
  // Both the slide list and the text layer list hold textured items; null entries are skipped.
  for (const QList<SlideItemPtr>* items : {&slideshowArray_, &textLayerArray_}) {
    for (const SlideItemPtr& item : *items) {
      if (item) item->releaseAllTextures();
    }
  }
}

QString SlideshowProject::openProjectContentsPath() {
  const auto project = currentProject();
  return project ? project->strMacProjectBundleContentsPath() : QString();
}

std::shared_ptr<SlideshowProject> SlideshowProject::mainProject() {
  // Fast path without the creation lock; the check is repeated after locking so two threads racing
  // here make only one project.
  if (auto project = currentProject()) return project;
  std::lock_guard creation(g_creationMutex);
  if (auto project = currentProject()) return project;

  const QString lastPath = strLastProjectBundlePath();
  if (isValidProjectBundle(lastPath)) {
    if (auto project = loadBundleProject(lastPath)) {
      // Retained before the settings load and the item check, since the settings file and any save
      // that checkItemVaild triggers belong to the open project's bundle.
      retainProject(project);
      SlideshowProjectManager::defaultSlideshowProjectManager()->loadFromFile();
      project->checkItemVaild();
      return project;
    }
  }
  // A failed load or a missing remembered bundle falls through to a new bundle; if even that
  // fails, a blank project with no folder is kept, and its saves report failure.
  if (auto project = openNewRememberedProject()) return project;
  auto blank = std::make_shared<SlideshowProject>();
  retainProject(blank);
  return blank;
}

// Keeps a blank project open so concurrent mainProject() calls neither load nor create a bundle
// while the caller reopens the returned path; answers "" when a project is already open or no
// valid bundle is remembered.
QString SlideshowProject::holdStartupReopen() {
  std::lock_guard creation(g_creationMutex);
  if (currentProject()) return {};
  const QString lastPath = strLastProjectBundlePath();
  if (!isValidProjectBundle(lastPath)) return {};
  retainProject(std::make_shared<SlideshowProject>());
  return lastPath;
}

std::shared_ptr<SlideshowProject> SlideshowProject::openNewRememberedProject(QString* error,
                                                                           QString* laterSongCopy) {
  std::lock_guard creation(g_creationMutex);
  // An empty name makes the bundle take the localized default project name.
  auto project = createNewBundleProject({}, error, laterSongCopy);
  if (!project) return nullptr;
  retainProject(project);
  // The bundle's own (fresh) settings, not those of a project open before.
  SlideshowProjectManager::defaultSlideshowProjectManager()->loadFromFile();
  // Remembered, or every start would make another "New Project-N" next to
  // a bundle that cannot be opened.
  setStrLastProjectBundlePath(project->strMacProjectBundleFullPath());
  return project;
}

// ---- Bundle paths ---------------------------------------------------------------------------

QString SlideshowProject::docExtenstionName() { return kDocExtensionName; }
QString SlideshowProject::shortFileName() { return kProjectShortFileName; }
QString SlideshowProject::contentFolderName() { return kContentFolderName; }

// The folder is created on every call; a path is returned even if creation failed, and
// createNewBundleProject checks it is a folder.
QString SlideshowProject::appDocFullPath() {
  // The user's Movies folder of the original is the XDG Videos folder here.
  QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  if (movies.isEmpty()) movies = QDir::homePath() + "/Videos";
  const QString path = movies + "/" + kProjectsFolderName;
  QDir().mkpath(path);
  return path;
}

// Paths and title are read and written under mutex_, since the open project is reachable from any
// thread.
QString SlideshowProject::strMacProjectBundleFullPath() const {
  std::lock_guard lock(mutex_);
  return strMacProjectBundleFullPath_;
}
QString SlideshowProject::strMacProjectBundleContentsPath() const {
  std::lock_guard lock(mutex_);
  return strMacProjectBundleContentsPath_;
}
void SlideshowProject::setStrMacProjectBundleFullPath(const QString& path) {
  std::lock_guard lock(mutex_);
  strMacProjectBundleFullPath_ = path;
}
void SlideshowProject::setStrMacProjectBundleContentsPath(const QString& path) {
  std::lock_guard lock(mutex_);
  strMacProjectBundleContentsPath_ = path;
}

QString SlideshowProject::strProjectBundleName() const {
  return QFileInfo(strMacProjectBundleFullPath()).fileName();
}

QString SlideshowProject::getProjectFullFileName() const {
  const QString bundle = strMacProjectBundleFullPath();
  // Empty when the project has no bundle; both save paths test for this before archiving.
  return bundle.isEmpty() ? QString() : bundle + "/" + kProjectShortFileName;
}

QString SlideshowProject::strProjectTitle() const {
  std::lock_guard lock(mutex_);
  return strProjectTitle_;
}

void SlideshowProject::setStrProjectTitle(const QString& title) {
  std::lock_guard lock(mutex_);
  strProjectTitle_ = title;
}

QString SlideshowProject::strEncodingVideoFilePath(QSizeF size) const {
  // The chosen name format takes width then height as integers; a 1280 x 720 output fills in 1280
  // and 720, and fractional sizes are truncated.
  const char* format = strVideoOutputFormat() == QLatin1String(kOutputFormatMOV) ? kEncodedMovieMovName
                                                                                   : kEncodedMovieMp4Name;
  return strMacProjectBundleFullPath() + "/" +
         QString::asprintf(format, static_cast<int>(size.width()), static_cast<int>(size.height()));
}

QString SlideshowProject::strProjectVideoFileDirectory() const {
  // Empty without a contents folder; otherwise the videos folder is created on each call.
  const QString contents = strMacProjectBundleContentsPath();
  if (contents.isEmpty()) return {};
  const QString path = contents + "/" + kVideosFolderName;
  QDir().mkpath(path);
  return path;
}

QString SlideshowProject::createVideoFilePathInProjectFromSource(const QString& sourcePath) const {
  const QString folder = strProjectVideoFileDirectory();
  if (folder.isEmpty()) return {};
  const QFileInfo source(storedFileName(sourcePath));
  // The new file's name keeps the source's base name and suffix, numbered by firstFreeNumberedPath
  // inside the videos folder.
  return firstFreeNumberedPath(folder, source.completeBaseName(), source.suffix());
}

QString SlideshowProject::resolvedVideoFilePath(const QString& storedPath) const {
  return SlideItem::resolvedClipPath(strMacProjectBundleContentsPath(), storedPath);
}

// All three must hold: the bundle is a folder, the archive exists and is not a folder, and the
// contents folder is a folder; a bundle whose contents folder was removed fails.
bool SlideshowProject::isValidProjectBundle(const QString& path) {
  if (path.isEmpty()) return false;
  const QFileInfo bundle(path);
  if (!bundle.exists() || !bundle.isDir()) return false;
  const QFileInfo archive(path + "/" + kProjectShortFileName);
  if (!archive.exists() || archive.isDir()) return false;
  return QFileInfo(path + "/" + kContentFolderName).isDir();
}

// ---- Making and opening bundles ------------------------------------------------------------------

bool SlideshowProject::copyDefaultMP3FileToPackage(SlideshowProject* project, QString* laterCopy) {
  // Nothing is done, and true answered, when there is no project or it already has music; false
  // when the default song or the contents folder is unknown.
  if (!project || !project->musicArray_.isEmpty()) return true;
  const QString resource = MusicItem::defaultSongResourcePath();
  const QString contents = project->strMacProjectBundleContentsPath();
  if (resource.isEmpty() || contents.isEmpty()) return false;
  const QString copyName = uniqueSongCopyName(contents, resource);
  bool copied = true;
  // With laterCopy only the destination is reported and the copy is left to the caller, so copied
  // stays true.
  if (laterCopy)
    *laterCopy = contents + "/" + copyName;
  else
    copied = QFile::copy(resource, contents + "/" + copyName);
  // The song item is added even when the copy failed; the false result is the only sign of that.
  auto item = std::make_shared<MusicItem>();
  item->addEntriesFromDictionary({
      {kMusicFilePath, resource},
      {kMusicPureFileName, copyName},
      {kMusicTitleFromFileName, QFileInfo(resource).completeBaseName()},
      {kMusicSource, QString(kMusicSourceBundleDefault)},
  });
  // Its length, when measured already, so no window asks a helper for it.
  if (const std::optional<double> seconds = MusicItem::defaultSongDuration())
    item->addEntriesFromDictionary({{kMusicDuration, *seconds}});
  project->musicArray_.append(item);
  return copied;
}

std::shared_ptr<SlideshowProject> SlideshowProject::createNewBundleProject(const QString& name, QString* error,
                                                                           QString* laterSongCopy) {
  // Cleared first and filled only after both archives are written, so a failed creation leaves it
  // empty.
  if (laterSongCopy) laterSongCopy->clear();
  QString base = safeFileNameComponent(name.isEmpty() ? localized(kTextNewProject) : name);
  // A name that sanitises to nothing falls back to the localized default name.
  if (base.isEmpty()) base = safeFileNameComponent(localized(kTextNewProject));
  const QString folder = appDocFullPath();
  if (!QFileInfo(folder).isDir()) {
    if (error) *error = "cannot create the projects folder " + folder;
    return nullptr;
  }

  // Claim the first free name by creating the folder itself, so two
  // instances never share a bundle.
  QString path;
  // Candidates run "base.ext", "base-1.ext", "base-2.ext" and so on. Existing entries and dangling
  // links (which exists() does not see) are skipped; mkdir is the claim itself, so when another
  // process wins the race mkdir fails, the folder now exists, and the next number is tried.
  for (int n = 0; n < 100000; ++n) {
    const QString candidate = n == 0 ? QString("%1/%2.%3").arg(folder, base, kDocExtensionName)
                                     : QString("%1/%2-%3.%4").arg(folder, base).arg(n).arg(kDocExtensionName);
    if (QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink()) continue;
    if (QDir().mkdir(candidate)) {
      path = candidate;
      break;
    }
    // mkdir failed and nothing appeared, so the folder cannot be made at all; further numbers
    // would fail the same way.
    if (!QFileInfo::exists(candidate)) {
      if (error) *error = "cannot create the project folder " + candidate;
      return nullptr;
    }
  }
  if (path.isEmpty()) {
    if (error) *error = "no free project name for " + base;
    return nullptr;
  }
  // Removes the whole claimed folder, so a half-made bundle is never left in the projects folder.
  auto fail = [&](const QString& why) -> std::shared_ptr<SlideshowProject> {
    QDir(path).removeRecursively();
    if (error) *error = why;
    return nullptr;
  };

  const QString contents = path + "/" + kContentFolderName;
  if (!QDir().mkpath(contents)) return fail("cannot create " + contents);

  auto project = std::make_shared<SlideshowProject>();
  project->setStrMacProjectBundleFullPath(path);
  project->setStrMacProjectBundleContentsPath(contents);
  QString songCopy;
  // The song's destination goes into a local first and reaches the caller only once the bundle has
  // been written.
  copyDefaultMP3FileToPackage(project.get(), laterSongCopy ? &songCopy : nullptr);

  // Write both archives now: a bundle without them is not a valid project
  // and would be passed over at the next start.
  QString why;
  if (!project->saveProjectToFile(&why)) return fail(why);
  // A default-constructed manager, so the new bundle gets fresh settings rather than those of the
  // open project.
  SlideshowProjectManager freshSettings;
  if (!freshSettings.saveToFile(path + "/" + kManagerShortFileName, &why)) return fail(why);
  if (laterSongCopy) *laterSongCopy = songCopy;
  return project;
}

std::shared_ptr<SlideshowProject> SlideshowProject::loadBundleProject(const QString& path, QString* error,
                                                                     const LoadObserver* observer) {
  if (!isValidProjectBundle(path)) {
    // The caller names the folder; the reason alone goes here. A named
    // pipe, a device or a socket is said to be what it is.
    const QString what = QFileInfo(path).isDir()
                             ? QString()
                             : notRegularFileRefusal(
                                   QStringLiteral("The project \"%1\"").arg(QFileInfo(path).fileName()), path);
    // A non-folder path gets notRegularFileRefusal's description when it has one; a folder that is
    // not a bundle, or a path with no description, gets the generic message.
    if (error) *error = what.isEmpty() ? QStringLiteral("This folder is not a slideshow project.") : what;
    return nullptr;
  }
  // A save of this bundle may still be on its way to the disk.
  ArchiveFileWriter::waitForPendingWrites();
  // Saves cut short (a crash, a kill, a power cut) leave their temporaries
  // beside the archives; those of no running save are cleared here.
  removeLeftoverTemporaries(path + "/" + kProjectShortFileName);
  removeLeftoverTemporaries(path + "/" + kManagerShortFileName);
  QString why;
  const CodingPtr root = KeyedUnarchiver::unarchiveObjectWithFile(path + "/" + kProjectShortFileName, &why);
  // A null root or an object of another class fails the cast and the load.
  auto project = std::dynamic_pointer_cast<SlideshowProject>(root);
  if (!project) {
    if (error) *error = why.isEmpty() ? "the project file holds no project" : why;
    return nullptr;
  }
  const QString contents = path + "/" + kContentFolderName;
  QDir().mkpath(contents);
  project->setStrMacProjectBundleFullPath(path);
  project->setStrMacProjectBundleContentsPath(contents);
  project->themeBackground_ = resolvedThemeBackground(project->strThemeBackground_, path, contents);
  // Clip slides open their copies in this bundle; then pan points of slides
  // the user did not set by hand are drawn anew.
  const qsizetype clips = std::count_if(project->slideshowArray_.cbegin(), project->slideshowArray_.cend(),
                                        [](const SlideItemPtr& slide) { return slide && slide->itemType() == SlideItem::kItemTypeVideo; });
  qsizetype opened = 0;
  for (const SlideItemPtr& slide : project->slideshowArray_) {
    if (!slide) continue;
    if (slide->itemType() == SlideItem::kItemTypeVideo) {
      // Cancellation is checked only before clip slides; returning null discards the partly
      // prepared project.
      if (observer && observer->cancelled && observer->cancelled()) {
        if (error) *error = "the opening was cancelled";
        return nullptr;
      }
      if (observer && observer->clipProgress) observer->clipProgress(opened, clips);
      ++opened;
    }
    // Nothing outside the bundle is read on its word: its files that are
    // links leading out count as missing.
    slide->forgetFilesLeadingOutOf(path, contents);
    QString unreadable;
    // An unreadable clip is only reported; the slide stays in the list, and mainProject's
    // checkItemVaild later drops slides that are not ready.
    if (!slide->didLoadFromBundle(contents, &unreadable) && observer && observer->clipUnreadable)
      observer->clipUnreadable(slide->strVideoFilePath(), unreadable);
    // Each slide is set from the project's own theme manager, after its files are checked.
    project->themeManger_->setSlideItemFromCurrentTheme(*slide);
  }
  // Songs stored without their length are measured here, not by the window
  // that lays out their bars.
  for (const MusicItemPtr& song : project->musicArray_) {
    if (!song) continue;
    song->forgetCopyLeadingOutOf(path, contents);
    song->measureDurationIn(contents);
  }
  // A freshly loaded project starts clean even though the steps above may have changed slides or
  // songs.
  project->bIsDirty_ = false;
  return project;
}

// ---- Saving ----------------------------------------------------------------------------------------

void SlideshowProject::reportSaveFailure(const QString& path, const QString& error) {
  NotificationCenter::defaultCenter().postOnMainThread(
      kNotifyProjectSaveFailed, {}, {{kSaveFailedPath, path}, {kSaveFailedError, error}});
}

bool SlideshowProject::saveProjectToFile(QString* error) {
  const QString path = getProjectFullFileName();
  if (path.isEmpty()) {
    if (error) *error = "the project has no bundle folder";
    return false;
  }
  // This project, not whichever is open: saving one project must never
  // write another into its file.
  auto self = weak_from_this().lock();
  // The archive is built and written on the calling thread; writeNow returns only once the file is
  // written or has failed.
  const QByteArray data = KeyedArchiver::archivedData(self ? CodingPtr(self) : nonOwning(this), error);
  if (data.isEmpty()) return false;
  return ArchiveFileWriter::writeNow(path, data, error);
}

bool SlideshowProject::setBIsDirty(bool dirty) {
  // Clearing the flag writes nothing.
  if (!dirty) {
    bIsDirty_ = false;
    return true;
  }
  bIsDirty_ = true;
  const QString path = getProjectFullFileName();
  QString error;
  if (path.isEmpty()) {
    reportSaveFailure(path, "the project has no bundle folder");
    return false;
  }
  // weak_from_this() locks to null when the project is not owned by a shared_ptr, which is when
  // nonOwning is used.
  auto self = weak_from_this().lock();
  const QByteArray projectData = KeyedArchiver::archivedData(self ? CodingPtr(self) : nonOwning(this), &error);
  // Archiving failures are reported and answered false with the flag left set, so a later call
  // retries.
  if (projectData.isEmpty()) {
    reportSaveFailure(path, error);
    return false;
  }
  // The settings belong to the open project's bundle; with no bundle open
  // there is no settings file to write.
  const QString managerPath = SlideshowProjectManager::strSlideshowProjectManagerFileFullPath();
  QByteArray managerData;
  if (!managerPath.isEmpty()) {
    managerData = SlideshowProjectManager::defaultSlideshowProjectManager()->archivedBytes(&error);
    if (managerData.isEmpty()) {
      reportSaveFailure(managerPath, error);
      return false;
    }
  }

  // Cleared before the queued writes finish; onFailure sets it again if the project is still
  // alive, and holds it only weakly so queued writes never keep a closed project alive.
  bIsDirty_ = false;
  const std::weak_ptr<SlideshowProject> weak = weak_from_this();
  auto onFailure = [weak](const QString& failedPath, const QString& why) {
    if (auto project = weak.lock()) project->bIsDirty_ = true;
    reportSaveFailure(failedPath, why);
  };
  ArchiveFileWriter::writeLater(path, projectData, onFailure);
  // One handler serves both writes, so a failure in either marks the project dirty and reports the
  // path that failed.
  if (!managerPath.isEmpty()) ArchiveFileWriter::writeLater(managerPath, managerData, onFailure);
  return true;
}

void SlideshowProject::waitForPendingSaves() { ArchiveFileWriter::waitForPendingWrites(); }

void SlideshowProject::checkItemVaild() {
  // Only a project that lost items is saved.
  if (dropMissingItems()) setBIsDirty(true);
}

bool SlideshowProject::dropMissingItems() {
  // The project's own folder: it need not be the open one yet.
  const QString contents = strMacProjectBundleContentsPath();
  const auto before = slideshowArray_.size();
  // Null slides and slides not ready in this project's contents folder are removed; songs go when
  // null, pathless or missing on disk.
  slideshowArray_.removeIf(
      [&contents](const SlideItemPtr& slide) { return !slide || !slide->iSItemReadyIn(contents); });
  const auto songsBefore = musicArray_.size();
  musicArray_.removeIf([&contents](const MusicItemPtr& song) {
    if (!song) return true;
    const QString path = song->filePathIn(contents);
    return path.isEmpty() || !QFileInfo::exists(path);
  });
  // True when either list got shorter.
  return slideshowArray_.size() != before || musicArray_.size() != songsBefore;
}

void SlideshowProject::resetPlayerToBegin() {
  // Players rewind before the director resets.
  rewindPlayers();
  if (auto d = director()) d->resetDirector();
}

void SlideshowProject::rewindPlayers() {
  if (auto mixer = audioMixer()) mixer->seekToBegin();
  for (const SlideItemPtr& slide : slideshowArray_) {
    if (slide && slide->itemType() == SlideItem::kItemTypeVideo) slide->resetVideoItem();
  }
}

void SlideshowProject::ClearAllTextLayerSelectedState() {
  for (const SlideItemPtr& item : textLayerArray_) item->setBSelectedState(false);
}

void SlideshowProject::ClearAllAudioLayerSelectedState() {
  // Clearing the audio layers also clears the text layers.
  for (const MusicItemPtr& item : audioLayerArray_) item->setBSelectedState(false);
  ClearAllTextLayerSelectedState();
}

QString SlideshowProject::getSongTitle(int index) const {
  // An index outside the song list gives an empty title.
  if (index < 0 || index >= musicArray_.size()) return {};
  return musicArray_.at(index)->strTitle();
}

QString SlideshowProject::strShareServceType() const {
  return shareOptionsDict_.value(kShareServiceName).toString();
}

QString SlideshowProject::copyEncodedMovieFileForExport(QString* error) {
  const auto project = mainProject();
  // The encoded movie is taken from the open project's bundle at the current class-wide output
  // size, whatever project this is called on.
  const QString source = project->strEncodingVideoFilePath(sizeVideoOutput());
  QString title = safeFileNameComponent(project->strProjectTitle());
  if (title.isEmpty()) title = safeFileNameComponent(localized(kTextNewProject));
  // The output name is the sanitised title with the lower-cased format as suffix, numbered to a
  // free name, since QFile::copy refuses to overwrite.
  const QString target = firstFreeNumberedPath(strOutputVideoPath(), title, strVideoOutputFormat().toLower());
  if (!QFile::copy(source, target)) {
    if (error) *error = "cannot copy " + source + " to " + target;
    return {};
  }
  return target;
}

// ---- Mixer and director ------------------------------------------------------------------------

std::shared_ptr<ProjectAudioMixer> SlideshowProject::audioMixer() const {
  std::lock_guard lock(mutex_);
  return audioMixer_;
}
void SlideshowProject::setAudioMixer(std::shared_ptr<ProjectAudioMixer> mixer) {
  std::lock_guard lock(mutex_);
  audioMixer_ = std::move(mixer);
}
std::shared_ptr<ProjectDirector> SlideshowProject::director() const {
  std::lock_guard lock(mutex_);
  // Only a weak reference is held, so this answers null once the director is gone.
  return director_.lock();
}
void SlideshowProject::setDirector(const std::shared_ptr<ProjectDirector>& director) {
  std::lock_guard lock(mutex_);
  director_ = director;
}

// ---- User defaults ---------------------------------------------------------------------------------

QString SlideshowProject::strLastProjectBundlePath() {
  return UserDefaults::standard().stringForKey(kDefaultsLastProjectBundlePath);
}

void SlideshowProject::setStrLastProjectBundlePath(const QString& path) {
  // Empty values are ignored, so a remembered path is never cleared through this setter;
  // synchronize stores the value at once.
  if (path.isEmpty()) return;
  UserDefaults::standard().setObject(kDefaultsLastProjectBundlePath, path);
  UserDefaults::standard().synchronize();
}

QString SlideshowProject::strOutputVideoPath() {
  QString path = UserDefaults::standard().stringForKey(kDefaultsOutputVideoPath);
  // Without a chosen folder the projects folder is used; either way it is created.
  if (path.isEmpty()) path = appDocFullPath();
  QDir().mkpath(path);
  return path;
}

void SlideshowProject::setStrOutputVideoPath(const QString& path) {
  if (path.isEmpty()) return;
  UserDefaults::standard().setObject(kDefaultsOutputVideoPath, path);
  UserDefaults::standard().synchronize();
}

QString SlideshowProject::strVideoOutputFormat() {
  const QString format = UserDefaults::standard().stringForKey(kDefaultsOutputVideoFormat);
  // MP4 unless another format was stored.
  return format.isEmpty() ? QString(kOutputFormatMP4) : format;
}

void SlideshowProject::setStrVideoOutputFormat(const QString& format) {
  if (format.isEmpty()) return;
  UserDefaults::standard().setObject(kDefaultsOutputVideoFormat, format);
  UserDefaults::standard().synchronize();
}

// ---- Class-wide settings -------------------------------------------------------------------------------

QSizeF SlideshowProject::sizeVideoOutput() {
  std::lock_guard lock(g_settingsMutex);
  return g_sizeVideoOutput;
}
void SlideshowProject::setSizeVideoOutput(QSizeF size) {
  std::lock_guard lock(g_settingsMutex);
  g_sizeVideoOutput = size;
}
quint64 SlideshowProject::ulFrameRate() { return g_frameRate.load(); }
void SlideshowProject::setULFrameRate(quint64 fps) { g_frameRate.store(fps); }
quint64 SlideshowProject::ulEncodeVideoBitrate() { return g_encodeBitrate.load(); }
void SlideshowProject::setULEncodeVideoBitrate(quint64 bps) { g_encodeBitrate.store(bps); }
bool SlideshowProject::bRepeatPlayFlagBak() { return g_repeatPlayFlagBak.load(); }
void SlideshowProject::setBRepeatPlayFlagBak(bool flag) { g_repeatPlayFlagBak.store(flag); }

// ---- Archive -----------------------------------------------------------------------------------------

namespace {

// The first object a list holds twice, as the indexes of its first two
// listings; (-1, -1) when every entry is an object of its own.
template <class T>
std::pair<qsizetype, qsizetype> listedTwice(const QList<std::shared_ptr<T>>& list) {
  // Keyed by raw pointer: the list A, B, A answers (0, 2); two null entries also count as the same
  // object.
  std::unordered_map<const T*, qsizetype> seen;
  seen.reserve(std::size_t(list.size()));
  for (qsizetype i = 0; i < list.size(); ++i)
    if (const auto [at, fresh] = seen.emplace(list[i].get(), i); !fresh) return {at->second, i};
  return {-1, -1};
}

}  // namespace

void SlideshowProject::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeObject(kKeyFileVersion, QVariant(strFileVersion_));
  // A null folder base is stored as an empty QVariant, keeping it apart from an empty string.
  coder.encodeObject(kKeyProjectFolderBase,
                     strProjectFolderBase_.isNull() ? QVariant() : QVariant(strProjectFolderBase_));
  coder.encodeObject(kKeyProjectTitle, QVariant(strProjectTitle()));
  coder.encodeBool(kKeyPlayLoop, bPlayLoop_.load());
  coder.encodeObject(kKeyThemeManager, CodingPtr(themeManger_));
  coder.encodeObject(kKeySlideshowArray, QVariant(toCodingList(slideshowArray_)));
  coder.encodeObject(kKeyMusicArray, QVariant(toCodingList(musicArray_)));
  coder.encodeFloat(kKeyPhotoDurationSeconds, fltPhotoDuration_);
  coder.encodeFloat(kKeyTransitionDurationSeconds, fltTransitionDuration_);
  coder.encodeBool(kKeyIsMusicSlideshow, bIsMusicSideshow_);
  coder.encodeObject(kKeyFileRefreshDate, QVariant(dictFileRefreshDate_));
  // Written only when set; initWithCoder then keeps the default when the key is absent.
  if (!strThemeBackground_.isEmpty()) coder.encodeObject(kKeyThemeBackground, QVariant(strThemeBackground_));
  coder.encodeBool(kKeyTVSystemPAL, bTVSystemPAL_);
  coder.encodeBool(kKeyDVDVideoAspect16_9, bDVDVideoAspect16_9_);
}

bool SlideshowProject::initWithCoder(KeyedUnarchiver& coder) {
  if (coder.containsValueForKey(kKeyFileVersion)) {
    const QString version = decodeString(coder, kKeyFileVersion);
    // An empty stored version keeps the constructor's kFileVersion.
    if (!version.isEmpty()) strFileVersion_ = version;
  }
  strProjectFolderBase_ = decodeString(coder, kKeyProjectFolderBase);
  setStrProjectTitle(decodeString(coder, kKeyProjectTitle));
  // A file without a theme manager gets theme 0 rather than none: every
  // reader of the project expects one.
  if (auto manager = coder.decodeObjectOfClass<SlideshowThemeManager>(kKeyThemeManager)) themeManger_ = manager;
  const QVariantList slides = decodeList(coder, kKeySlideshowArray);
  // The count is checked on the raw list before any conversion; with a limit of 500, 501 entries
  // fail the load.
  if (slides.size() > slideLimit()) {
    coder.fail(QStringLiteral("the project lists %1 slides, more than the %2 a project may hold")
                   .arg(slides.size())
                   .arg(slideLimit()));
    return false;
  }
  slideshowArray_ = objectsOfClass<SlideItem>(slides);
  musicArray_ = objectsOfClass<MusicItem>(decodeList(coder, kKeyMusicArray));
  // The program never puts one slide or song object in its list twice; an
  // archive that does would load it as aliases (an edit of one listing
  // changing every other), so it is damaged.
  for (const auto& [entries, what] : {std::pair{listedTwice(slideshowArray_), "slide"},
                                      std::pair{listedTwice(musicArray_), "song"}}) {
    if (entries.first < 0) continue;
    // Positions are given from 1: a slide at indexes 0 and 2 reads "the project lists its slide 1
    // again as slide 3".
    coder.fail(QStringLiteral("the project lists its %1 %2 again as %1 %3")
                   .arg(QLatin1String(what))
                   .arg(entries.first + 1)
                   .arg(entries.second + 1));
    // Both lists are emptied so no aliased objects stay in the half-read project.
    slideshowArray_.clear();
    musicArray_.clear();
    return false;
  }
  bPlayLoop_.store(coder.decodeBool(kKeyPlayLoop));

  // Older files count frames at 60 per second; whole seconds are kept. Every
  // stored duration is kept within what a show can play (ShowDurations.h).
  if (coder.containsValueForKey(kKeyPhotoDurationSeconds)) {
    // The seconds key wins; otherwise legacy frames are divided in whole numbers, so the default
    // 240 frames give 4 seconds and 150 frames give 2, while 0 frames give the default.
    fltPhotoDuration_ = clampedDuration(coder.decodeDouble(kKeyPhotoDurationSeconds), kDefaultPhotoSeconds);
  } else {
    const qint64 frames =
        coder.containsValueForKey(kKeyLegacyPhotoFrames) ? coder.decodeInt(kKeyLegacyPhotoFrames) : 240;
    fltPhotoDuration_ = frames == 0 ? kDefaultPhotoSeconds : clampedDuration(double(frames / 60), kDefaultPhotoSeconds);
  }
  if (coder.containsValueForKey(kKeyTransitionDurationSeconds)) {
    fltTransitionDuration_ =
        clampedDuration(coder.decodeDouble(kKeyTransitionDurationSeconds), kDefaultTransitionSeconds);
  } else {
    // With no key at all, 120 frames give a 2-second transition.
    const qint64 frames = coder.containsValueForKey(kKeyLegacyTransitionFrames)
                              ? coder.decodeInt(kKeyLegacyTransitionFrames)
                              : 120;
    fltTransitionDuration_ =
        frames == 0 ? kDefaultTransitionSeconds : clampedDuration(double(frames / 60), kDefaultTransitionSeconds);
  }

  // Keys absent from older files keep the constructor's values.
  if (coder.containsValueForKey(kKeyIsMusicSlideshow)) bIsMusicSideshow_ = coder.decodeBool(kKeyIsMusicSlideshow);
  if (coder.containsValueForKey(kKeyFileRefreshDate)) dictFileRefreshDate_ = decodeMap(coder, kKeyFileRefreshDate);
  if (coder.containsValueForKey(kKeyThemeBackground))
    strThemeBackground_ = decodeString(coder, kKeyThemeBackground);
  if (coder.containsValueForKey(kKeyTVSystemPAL)) bTVSystemPAL_ = coder.decodeBool(kKeyTVSystemPAL);
  if (coder.containsValueForKey(kKeyDVDVideoAspect16_9))
    bDVDVideoAspect16_9_ = coder.decodeBool(kKeyDVDVideoAspect16_9);
  return true;
}

}  // namespace tessaly

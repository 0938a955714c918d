/*
 * Keeps one process-wide manager of DVD-menu settings and moves it to and from an archive file in
 * the open project's bundle. Loading waits for pending archive writes, then unarchives the file;
 * initWithCoder upgrades the old template numbering. The loader then looks for the stored menu
 * song's copy in the bundle's Contents folder and installs the result as the shared manager.
 * Saving archives this object and hands the bytes to ArchiveFileWriter. loadDVDMenuTemplate builds
 * template items from a resource property list, using a factory that may be registered beforehand.
 * One mutex guards both the shared manager and that factory.
 */
#include "model/SlideshowProjectManager.h"

#include "model/ArchiveFileWriter.h"
#include "model/ArchiveValues.h"
#include "model/MediaFileNames.h"
#include "model/ModelConstants.h"
#include "model/ShowDurations.h"
#include "model/SlideshowProject.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/archive/PropertyList.h"
#include "platform/media/MediaProbeRoute.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <mutex>

namespace tessaly {

using namespace model;
using archive_values::decodeList;
using archive_values::decodeString;
using archive_values::objectsOfClass;

TESSALY_REGISTER_CODING(SlideshowProjectManager, kClassProjectManager);

namespace {

// Every read or write of g_shared and g_menuItemFactory in this file takes this lock.
std::mutex g_sharedMutex;
std::shared_ptr<SlideshowProjectManager> g_shared;
DVDMenuItem::Factory g_menuItemFactory;

// A null string becomes an invalid QVariant, while an empty but non-null string is still encoded
// as a string.
QVariant stringOrNil(const QString& s) { return s.isNull() ? QVariant() : QVariant(s); }

// The resource's file name without its last suffix serves as both pure name and title. For
// example, ".../Song.v2.mp3" gives "Song.v2" for both.
MusicItemPtr defaultMenuSong() {
  const QString resource = MusicItem::defaultSongResourcePath();
  auto item = std::make_shared<MusicItem>();
  const QString base = QFileInfo(resource).completeBaseName();
  item->addEntriesFromDictionary({
      {kMusicFilePath, resource},
      {kMusicPureFileName, base},
      {kMusicTitleFromFileName, base},
      {kMusicSource, QString(kMusicSourceBundleDefault)},
  });
  return item;
}

}  // namespace

// The menu song list always starts with the default song. takeStoredMenuSong replaces it only when
// the bundle holds a copy. initWithCoder may overwrite strFileVersion_ with a stored version.
SlideshowProjectManager::SlideshowProjectManager() : strFileVersion_(kFileVersion) {
  dvdMenuBackgroundMusicArray_.append(defaultMenuSong());
  const UserDefaults& defaults = UserDefaults::standard();
  // Both checks are needed. A missing or zero value keeps the 1280 x 960 member defaults.
  if (defaults.hasKey(kDefaultsEnable1080p) && defaults.integerForKey(kDefaultsEnable1080p) != 0) {
    nMaxImageWidth_ = 1920;
    nMaxImageHeight_ = 1080;
    bEnable1080p_ = true;
  }
}

SlideshowProjectManager::~SlideshowProjectManager() = default;

QString SlideshowProjectManager::archiveClassName() const { return kClassProjectManager; }

// ---- The shared manager --------------------------------------------------------------------

std::shared_ptr<SlideshowProjectManager> SlideshowProjectManager::defaultSlideshowProjectManager() {
  std::lock_guard lock(g_sharedMutex);
  // The manager is created lazily under the lock, so concurrent first callers all receive the same
  // instance.
  if (!g_shared) g_shared = std::make_shared<SlideshowProjectManager>();
  return g_shared;
}

void SlideshowProjectManager::creatNewDefaultSlideshowProjectManager() {
  // The fresh manager is built before locking, so its constructor's reads of user defaults and the
  // song resource happen without the mutex held.
  auto fresh = std::make_shared<SlideshowProjectManager>();
  std::lock_guard lock(g_sharedMutex);
  g_shared = std::move(fresh);
}

QString SlideshowProjectManager::shortFileName() { return kManagerShortFileName; }

QString SlideshowProjectManager::strSlideshowProjectManagerFileFullPath() {
  const auto project = SlideshowProject::currentProject();
  const QString bundle = project ? project->strMacProjectBundleFullPath() : QString();
  // Empty when there is no current project or its bundle path is empty. saveToFile turns an empty
  // path into a failure.
  return bundle.isEmpty() ? QString() : bundle + "/" + kManagerShortFileName;
}

bool SlideshowProjectManager::loadFromFile() { return loadFromFile(strSlideshowProjectManagerFileFullPath()); }

namespace {

std::shared_ptr<SlideshowProjectManager> readSettingsFile(const QString& path) {
  ArchiveFileWriter::waitForPendingWrites();  // a save of it may be on its way
  if (path.isEmpty() || !QFileInfo(path).isFile()) return nullptr;
  // Null when the file cannot be unarchived or its root object is not a SlideshowProjectManager.
  return std::dynamic_pointer_cast<SlideshowProjectManager>(KeyedUnarchiver::unarchiveObjectWithFile(path));
}

}  // namespace

bool SlideshowProjectManager::loadFromFile(const QString& path) {
  std::shared_ptr<SlideshowProjectManager> loaded = readSettingsFile(path);
  // The bundle is the folder holding the file. Passing false only names the song copy, so no tags
  // or length are probed on the calling thread.
  if (loaded) loaded->takeStoredMenuSong(QFileInfo(path).absolutePath(), false);
  // Runs even when loading failed. A null pointer clears the shared manager, so the next
  // defaultSlideshowProjectManager call makes a fresh one.
  setDefaultSlideshowProjectManager(loaded);
  return loaded != nullptr;
}

std::shared_ptr<SlideshowProjectManager> SlideshowProjectManager::readFromBundle(const QString& bundlePath) {
  if (bundlePath.isEmpty()) return nullptr;
  std::shared_ptr<SlideshowProjectManager> loaded = readSettingsFile(bundlePath + "/" + kManagerShortFileName);
  // Passing true probes the song copy's tags and duration, unlike loadFromFile.
  if (loaded) loaded->takeStoredMenuSong(bundlePath, true);
  return loaded;
}

void SlideshowProjectManager::setDefaultSlideshowProjectManager(std::shared_ptr<SlideshowProjectManager> manager) {
  std::lock_guard lock(g_sharedMutex);
  g_shared = std::move(manager);
}

bool SlideshowProjectManager::saveToFile(QString* error) const {
  return saveToFile(strSlideshowProjectManagerFileFullPath(), error);
}

bool SlideshowProjectManager::saveToFile(const QString& path, QString* error) const {
  if (path.isEmpty()) {
    if (error) *error = "the project has no bundle folder";
    return false;
  }
  const QByteArray data = archivedBytes(error);
  // An empty archive counts as failure; any *error text is left as the archiver set it.
  if (data.isEmpty()) return false;
  return ArchiveFileWriter::writeNow(path, data, error);
}

QByteArray SlideshowProjectManager::archivedBytes(QString* error) const {
  // The archiver needs a CodingPtr; lend this manager without ownership.
  const CodingPtr self(std::shared_ptr<Coding>(), const_cast<SlideshowProjectManager*>(this));
  return KeyedArchiver::archivedData(self, error);
}

// ---- Templates --------------------------------------------------------------------------------

void SlideshowProjectManager::setDVDMenuItemFactory(DVDMenuItem::Factory factory) {
  std::lock_guard lock(g_sharedMutex);
  g_menuItemFactory = std::move(factory);
}

void SlideshowProjectManager::loadDVDMenuTemplate() {
  // Cleared first, so a missing or empty list leaves no templates.
  dvdMenuTemplateArray_.clear();
  DVDMenuItem::Factory factory;
  {
    std::lock_guard lock(g_sharedMutex);
    // The factory is copied under the lock and called after it is released, so the factory runs
    // without the mutex held.
    factory = g_menuItemFactory;
  }
  const Bundle& bundle = Bundle::main();
  const QString listPath = bundle.pathForResource(kDVDMenuListResource, kDVDMenuListType);
  // A missing resource gives an empty list. Entries that are not dictionaries are skipped below.
  const QVariantList entries = listPath.isEmpty() ? QVariantList() : PropertyList::fromFile(listPath).toList();
  for (const QVariant& value : entries) {
    if (value.typeId() != QMetaType::QVariantMap) continue;
    const QVariantMap entry = value.toMap();
    const QString folderName = entry.value(kMenuFolder).toString();
    // Every "%@" in the folder format is replaced by the entry's folder name.
    const QString folder = QString(kDVDMenuFolderFormat).replace("%@", folderName);
    const QString thumbnailPath = bundle.pathForResource(entry.value(kMenuThumbnail).toString(), {}, folder);
    const QString backgroundPath = bundle.pathForResource(entry.value(kMenuBackgroundImage).toString(), {}, folder);

    // Falls back to a plain DVDMenuItem when no factory is set or the factory returns null.
    DVDMenuItemPtr item = factory ? factory() : nullptr;
    if (!item) item = std::make_shared<DVDMenuItem>();
    item->setMenuDictionary(entry);
    item->setMenuStyle(entry.value(kMenuStyle).toString());
    item->setMenuName(entry.value(kMenuName).toString());
    item->setFolder(folderName);
    // The menu's own picture among the application's resources, read in
    // process (by QImage::load alone, like every resource picture).
    QImage thumbnail;
    // With no path, or when loading fails, the template gets a null QImage.
    if (!thumbnailPath.isEmpty()) thumbnail.load(thumbnailPath);
    item->setMenuThumbnail(thumbnail);
    item->setMenuBackgroundImagePath(backgroundPath);
    dvdMenuTemplateArray_.append(item);
  }
  // An out-of-range index leaves no current template. For example, with 4 templates, index 3 picks
  // the fourth and index 4 picks none.
  currentDVDMenuTemplate_ = nCurrentDVDMenuSelected_ >= 0 && nCurrentDVDMenuSelected_ < dvdMenuTemplateArray_.size()
                                ? dvdMenuTemplateArray_.at(nCurrentDVDMenuSelected_)
                                : nullptr;
}

// ---- Songs ------------------------------------------------------------------------------------

QString SlideshowProjectManager::storedMenuSongCopy(const QString& bundle, const QString& contents) const {
  // Only the name counts: the song the program stores is its own copy in
  // Contents, so a moved or copied bundle still finds it, and a path
  // naming anything else is never followed.
  if (dvdBackgroundMusicPath_.isEmpty() || contents.isEmpty()) return {};
  const QString copy = fileInsideBundle(bundle, contents, dvdBackgroundMusicPath_);
  // A copy is returned only when the resolved path exists as a regular file.
  return !copy.isEmpty() && QFileInfo(copy).isFile() ? copy : QString();
}

QVariantMap SlideshowProjectManager::storedMenuSongInfo(const QString& stored, const QString& bundle,
                                                        const QString& contents) {
  // A temporary manager holds the stored text so the member lookup can be reused from this static
  // method. Its constructor still reads user defaults and builds the default song.
  SlideshowProjectManager named;
  named.dvdBackgroundMusicPath_ = stored;
  const QString copy = named.storedMenuSongCopy(bundle, contents);
  if (copy.isEmpty()) return {};
  const QString name = QFileInfo(copy).fileName();
  // Titles come from the chosen song's name inside Contents, while tags and length are read from
  // the copy. The file path is then replaced by the copy's path.
  QVariantMap info = musicInfoDict(contents + "/" + songCopySourceName(name), name, copy);
  info.insert(kMusicFilePath, copy);
  return info;
}

void SlideshowProjectManager::takeStoredMenuSong(const QString& bundle, bool measured) {
  // An empty bundle gives empty contents, so no copy is found and the default song stays.
  const QString contents = bundle.isEmpty() ? QString() : bundle + "/" + kContentFolderName;
  QVariantMap info;
  if (measured) {
    info = storedMenuSongInfo(dvdBackgroundMusicPath_, bundle, contents);
  } else if (const QString copy = storedMenuSongCopy(bundle, contents); !copy.isEmpty()) {
    const QString name = QFileInfo(copy).fileName();
    // Only names are set here. No tags or length are read, so nothing probes the file.
    const QString title = MusicItem::musicItemTitleFromFileName(songCopySourceName(name));
    info = {{kMusicFilePath, copy}, {kMusicPureFileName, name}, {kMusicTitleFromFileName, title}};
  }
  // A song that is gone (or never was in this bundle) keeps the default.
  if (info.isEmpty()) return;
  auto item = std::make_shared<MusicItem>();
  item->addEntriesFromDictionary(info);
  // Replaces the whole list, dropping the default song.
  dvdMenuBackgroundMusicArray_ = {item};
}

QVariantMap SlideshowProjectManager::musicInfoDict(const QString& path, const QString& copyName,
                                                   const QString& readFrom) {
  QVariantMap dict{
      {kMusicFilePath, path},
      {kMusicPureFileName, copyName},
      {kMusicTitleFromFileName, QFileInfo(path).completeBaseName()},
  };

  // The file's own tags stand where the original read its metadata store.
  const AudioFileInfo info = MediaProbeRoute::probeSound(readFrom);
  // A missing tag gives an empty string after trimming, so the tag is treated as absent.
  auto tag = [&](const char* key) { return info.tags.value(QString::fromLatin1(key)).trimmed(); };
  const QString tagged = tag("title");
  // Falls back to a title made from the path's file name when the file has no title tag.
  const QString title = tagged.isEmpty() ? MusicItem::musicItemTitleFromFileName(path) : tagged;
  if (!title.isEmpty()) dict.insert(kMusicTitle, title);
  dict.insert(kMusicDuration,
              info.duration > 0 ? double(clampedDuration(info.duration, 0.0f)) : MusicItem::songDuration(readFrom));
  if (!tag("album").isEmpty()) dict.insert(kMusicAlbum, tag("album"));
  if (info.sampleRate > 0) dict.insert(kMusicSampleRate, info.sampleRate);
  if (!tag("genre").isEmpty()) dict.insert(kMusicGenre, tag("genre"));
  // The artist is stored as a one-element list.
  if (!tag("artist").isEmpty()) dict.insert(kMusicAuthors, QVariantList{tag("artist")});
  if (!tag("composer").isEmpty()) dict.insert(kMusicComposer, tag("composer"));
  return dict;
}

// Example: fade-in 1, two slides of photo 3 and transition 1, fade-out 1 gives 1 + 3 + 1 + 3 + 1 =
// 9. The last slide's transition is left out even for a clip, unlike SlideshowProject's total.
double SlideshowProjectManager::dvdMenuSlideTotalDuration() const {
  double total = fltDVDMenuFadeIn_;
  for (qsizetype i = 0; i < dvdMenuSlideArray_.size(); ++i) {
    total += dvdMenuSlideArray_[i]->fSecPhotoDuration();
    if (i + 1 < dvdMenuSlideArray_.size()) total += dvdMenuSlideArray_[i]->fSecTransitionDuration();
  }
  return total + fltDVDMenuFadeOut_;
}

// ---- Forwarded settings -------------------------------------------------------------------------

QSizeF SlideshowProjectManager::sizeVideoOutput() { return SlideshowProject::sizeVideoOutput(); }
void SlideshowProjectManager::setSizeVideoOutput(QSizeF size) { SlideshowProject::setSizeVideoOutput(size); }
quint64 SlideshowProjectManager::ulFrameRate() { return SlideshowProject::ulFrameRate(); }
void SlideshowProjectManager::setULFrameRate(quint64 fps) { SlideshowProject::setULFrameRate(fps); }
bool SlideshowProjectManager::bRepeatPlayFlagBak() { return SlideshowProject::bRepeatPlayFlagBak(); }
void SlideshowProjectManager::setBRepeatPlayFlagBak(bool flag) { SlideshowProject::setBRepeatPlayFlagBak(flag); }
QString SlideshowProjectManager::defaultProjectTitle() { return localized(kTextMyProject); }

// ---- Archive -----------------------------------------------------------------------------------------

void SlideshowProjectManager::encodeWithCoder(KeyedArchiver& coder) const {
  // Writes the constant kFileVersion, not strFileVersion_, so a file read with an older version is
  // saved as the current one.
  coder.encodeObject(kKeyFileVersion, QVariant(QString(kFileVersion)));
  coder.encodeInt(kKeyNextProjectID, nNextProjectID_);
  coder.encodeObject(kKeySlideshowProjectArray, QVariant(toCodingList(slideshowProjectArray_)));
  coder.encodeInt(kKeyCurrentDVDMenuSelected, nCurrentDVDMenuSelected_);
  coder.encodeObject(kKeyDVDTitle, stringOrNil(dvdTitle_));
  coder.encodeObject(kKeyDVDSubtitle, stringOrNil(dvdSubtitle_));
  coder.encodeObject(kKeyDVDBackgroundMusicPath, stringOrNil(dvdBackgroundMusicPath_));
  // initWithCoder treats a project version above 119 as the current template numbering.
  coder.encodeInt(kKeyProjectVersion, kProjectVersion);
  coder.encodeBool(kKeyUseDVDMenu, bUseDVDMenu_);
}

bool SlideshowProjectManager::initWithCoder(KeyedUnarchiver& coder) {
  if (coder.containsValueForKey(kKeyFileVersion)) {
    const QString version = decodeString(coder, kKeyFileVersion);
    if (!version.isEmpty()) strFileVersion_ = version;
  }
  nNextProjectID_ = archive_values::decodeClampedInt(coder, kKeyNextProjectID);
  slideshowProjectArray_ = objectsOfClass<SlideshowProjectManagerItem>(decodeList(coder, kKeySlideshowProjectArray));
  // The next ID must exceed the number of stored entries. For example, 3 entries with a stored
  // next ID of 2 give 4.
  if (nNextProjectID_ < slideshowProjectArray_.size() + 1)
    nNextProjectID_ = static_cast<int>(slideshowProjectArray_.size() + 1);
  nCurrentDVDMenuSelected_ = archive_values::decodeClampedInt(coder, kKeyCurrentDVDMenuSelected);

  if (coder.containsValueForKey(kKeyDVDTitle)) {
    const QString title = decodeString(coder, kKeyDVDTitle);
    // Empty stored strings keep the current (default) values rather than overwriting them.
    if (!title.isEmpty()) dvdTitle_ = title;
  }
  if (coder.containsValueForKey(kKeyDVDSubtitle)) {
    const QString subtitle = decodeString(coder, kKeyDVDSubtitle);
    if (!subtitle.isEmpty()) dvdSubtitle_ = subtitle;
  }
  if (coder.containsValueForKey(kKeyDVDBackgroundMusicPath)) {
    const QString song = decodeString(coder, kKeyDVDBackgroundMusicPath);
    if (!song.isEmpty()) {
      // Kept as stored; the loader looks for the song in its own bundle
      // (takeStoredMenuSong): decoding reads nothing but the archive.
      dvdBackgroundMusicPath_ = song;
    }
  }

  // From version 120, template index 0 forces the menu off even when the stored flag was on.
  if (coder.decodeInt(kKeyProjectVersion) > 119) {
    bUseDVDMenu_ = coder.decodeBool(kKeyUseDVDMenu);
    if (nCurrentDVDMenuSelected_ == 0) bUseDVDMenu_ = false;
  } else {
    // Older files counted templates from the first real menu.
    nCurrentDVDMenuSelected_ += 1;
    bUseDVDMenu_ = true;
  }
  return true;
}

}  // namespace tessaly

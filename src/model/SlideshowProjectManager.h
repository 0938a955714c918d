#pragma once
// The process-wide companion of the open project: the DVD-menu settings
// (template, title, subtitle, menu song, menu slides, use-menu flag), the
// import size limit and the menu templates. Stored as
// "SlideshowProjectManager.dat" in the open project's bundle and saved with
// the project whenever the project is marked dirty.
//
// Main thread, except the class-wide settings it forwards (any thread).

#include "model/DVDMenuItem.h"
#include "model/MusicItem.h"
#include "model/SlideItem.h"
#include "model/SlideshowProjectManagerItem.h"
#include "platform/archive/Coding.h"

#include <QList>
#include <QSizeF>
#include <QString>

#include <functional>

#include <memory>

namespace tessaly {

class DVDMenuAudioMixerObject;  // DVD subsystem; held, never used here

class SlideshowProjectManager : public Coding {
 public:
  // Defaults: menu on, template 1, the default song as the menu song, and
  // the import limit 1280 x 960 (1920 x 1080 when the user default
  // "Enable1080p" holds a non-zero number).
  SlideshowProjectManager();
  ~SlideshowProjectManager() override;

  QString archiveClassName() const override;
  void encodeWithCoder(KeyedArchiver& coder) const override;
  // Upgrades older files: below version 120 the template index moves up by
  // one and the menu is switched on; from 120 on, template 0 ("nomenu")
  // switches the menu off.
  bool initWithCoder(KeyedUnarchiver& coder) override;

  // ---- The shared manager ---------------------------------------------------------
  // Made with defaults on first use (and after a failed load).
  static std::shared_ptr<SlideshowProjectManager> defaultSlideshowProjectManager();
  // Replaces the shared manager by a fresh one (a new project).
  static void creatNewDefaultSlideshowProjectManager();
  // "<open project's bundle>/SlideshowProjectManager.dat"; "" when the open
  // project has no bundle.
  static QString strSlideshowProjectManagerFileFullPath();
  static QString shortFileName();

  // Reads the open project's file (or `path`) and makes it the shared
  // manager; a missing or unreadable file leaves no shared manager, so the
  // next use makes a fresh one. True when the file was read. The menu song
  // is looked for in the bundle the file lies in (takeStoredMenuSong), its
  // length left to be measured where it is asked for.
  bool loadFromFile();
  bool loadFromFile(const QString& path);
  // The settings of the bundle at `bundlePath`, read without becoming the
  // shared manager (a project's open reads them on its worker); nullptr
  // when the file is missing or unreadable. The menu song found in the
  // bundle has its tags and length read here (a decode helper): not for
  // the window's thread.
  static std::shared_ptr<SlideshowProjectManager> readFromBundle(const QString& bundlePath);
  // Makes `manager` the shared one; nullptr leaves none, so the next use
  // makes a fresh one.
  static void setDefaultSlideshowProjectManager(std::shared_ptr<SlideshowProjectManager> manager);
  // Writes this manager into the open project's bundle (or `path`),
  // atomically. False (with *error) when it could not be written.
  bool saveToFile(QString* error = nullptr) const;
  bool saveToFile(const QString& path, QString* error = nullptr) const;
  // This manager's archive; empty (with *error) when it cannot be made.
  QByteArray archivedBytes(QString* error = nullptr) const;

  // Reads the "dvdmenu" list of the resources into dvdMenuTemplateArray and
  // picks the current template by nCurrentDVDMenuSelected. A missing list
  // leaves no templates and no current one.
  void loadDVDMenuTemplate();
  // Lets the DVD subsystem make the templates as its own subclass.
  static void setDVDMenuItemFactory(DVDMenuItem::Factory factory);

  // The dictionary for the song `path` whose copy in the project is named
  // `copyName`, its tags and length read from `readFrom` (the song or its
  // copy); nothing is copied. Its titles come from `path`'s file name.
  // A decode helper reads the file: not for the window's thread.
  static QVariantMap musicInfoDict(const QString& path, const QString& copyName, const QString& readFrom);

  // ---- The menu song ------------------------------------------------------------------
  // The stored menu song names the project's own copy ("<base>-<seconds>.<ext>"
  // in Contents, made when the person chose the song). It is looked for by
  // its file name in the bundle's "Contents" only: a path naming a file
  // elsewhere, or a copy that is a link leading out of the bundle, names
  // nothing, and the stored text is kept as it was for saving.
  //
  // The stored song's copy in `contents` (the "Contents" folder of the
  // bundle `bundle`); "" when there is none. Looks at the disk.
  QString storedMenuSongCopy(const QString& bundle, const QString& contents) const;
  // The information of the stored song's copy (storedMenuSongCopy), its
  // title from the chosen song's name (the copy's without its time stamp);
  // empty when there is no copy. Reads the file in a decode helper.
  static QVariantMap storedMenuSongInfo(const QString& stored, const QString& bundle, const QString& contents);
  // Makes the stored song's copy in the bundle the menu's song, read
  // (`measured`: its tags and length, in a decode helper) or named only
  // (its length measured when first asked for); the default song stays
  // when there is no copy.
  void takeStoredMenuSong(const QString& bundle, bool measured);

  // Menu show length: fades + photos + every transition but the last.
  double dvdMenuSlideTotalDuration() const;

  // ---- Forwarded class-wide settings of SlideshowProject --------------------------
  static QSizeF sizeVideoOutput();
  static void setSizeVideoOutput(QSizeF size);
  static quint64 ulFrameRate();
  static void setULFrameRate(quint64 fps);
  static bool bRepeatPlayFlagBak();
  static void setBRepeatPlayFlagBak(bool flag);
  static QString defaultProjectTitle();

  // ---- Properties ---------------------------------------------------------------------
  QString strFileVersion() const { return strFileVersion_; }
  int nNextProjectID() const { return nNextProjectID_; }
  QList<SlideshowProjectManagerItemPtr>& slideshowProjectArray() { return slideshowProjectArray_; }
  SlideshowProjectManagerItemPtr currentSlideshowProjectManagerItem() const { return currentItem_; }
  void setCurrentSlideshowProjectManagerItem(SlideshowProjectManagerItemPtr item) { currentItem_ = std::move(item); }
  int nCurrItemIndex() const { return nCurrItemIndex_; }
  QList<SlideItemPtr>& dvdMenuSlideArray() { return dvdMenuSlideArray_; }
  const QList<SlideItemPtr>& dvdMenuSlideArray() const { return dvdMenuSlideArray_; }
  QList<MusicItemPtr>& dvdMenuBackgroundMusicArray() { return dvdMenuBackgroundMusicArray_; }
  float fltDVDMenuFadeIn() const { return fltDVDMenuFadeIn_; }
  void setFltDVDMenuFadeIn(float s) { fltDVDMenuFadeIn_ = s; }
  float fltDVDMenuFadeOut() const { return fltDVDMenuFadeOut_; }
  void setFltDVDMenuFadeOut(float s) { fltDVDMenuFadeOut_ = s; }
  std::shared_ptr<DVDMenuAudioMixerObject> dvdMenuAudioMixer() const { return dvdMenuAudioMixer_; }
  void setDvdMenuAudioMixer(std::shared_ptr<DVDMenuAudioMixerObject> mixer) { dvdMenuAudioMixer_ = std::move(mixer); }
  bool bUseDVDMenu() const { return bUseDVDMenu_; }
  void setBUseDVDMenu(bool v) { bUseDVDMenu_ = v; }
  int nCurrentDVDMenuSelected() const { return nCurrentDVDMenuSelected_; }
  void setNCurrentDVDMenuSelected(int index) { nCurrentDVDMenuSelected_ = index; }
  const QList<DVDMenuItemPtr>& dvdMenuTemplateArray() const { return dvdMenuTemplateArray_; }
  DVDMenuItemPtr currentDVDMenuTemplate() const { return currentDVDMenuTemplate_; }
  void setCurrentDVDMenuTemplate(DVDMenuItemPtr item) { currentDVDMenuTemplate_ = std::move(item); }
  QString dvdTitle() const { return dvdTitle_; }
  void setDvdTitle(const QString& title) { dvdTitle_ = title; }
  QString dvdSubtitle() const { return dvdSubtitle_; }
  void setDvdSubtitle(const QString& subtitle) { dvdSubtitle_ = subtitle; }
  // Full path of the chosen menu song.
  QString dvdBackgroundMusicPath() const { return dvdBackgroundMusicPath_; }
  void setDvdBackgroundMusicPath(const QString& path) { dvdBackgroundMusicPath_ = path; }
  int nMaxImageWidth() const { return nMaxImageWidth_; }
  int nMaxImageHeight() const { return nMaxImageHeight_; }
  bool bEnable1080p() const { return bEnable1080p_; }

 private:
  QString strFileVersion_;
  QList<SlideshowProjectManagerItemPtr> slideshowProjectArray_;
  SlideshowProjectManagerItemPtr currentItem_;
  int nNextProjectID_ = 1;
  int nCurrItemIndex_ = -1;
  QList<SlideItemPtr> dvdMenuSlideArray_;
  QList<MusicItemPtr> dvdMenuBackgroundMusicArray_;
  float fltDVDMenuFadeIn_ = 0.0f;
  float fltDVDMenuFadeOut_ = 0.0f;
  std::shared_ptr<DVDMenuAudioMixerObject> dvdMenuAudioMixer_;
  bool bUseDVDMenu_ = true;
  int nCurrentDVDMenuSelected_ = 1;
  QList<DVDMenuItemPtr> dvdMenuTemplateArray_;
  DVDMenuItemPtr currentDVDMenuTemplate_;
  QString dvdTitle_;
  QString dvdSubtitle_;
  QString dvdBackgroundMusicPath_;
  int nMaxImageWidth_ = 1280;
  int nMaxImageHeight_ = 960;
  bool bEnable1080p_ = false;
};

using SlideshowProjectManagerPtr = std::shared_ptr<SlideshowProjectManager>;

}  // namespace tessaly

// The DVD road of the main window: burn set-up, menu slides, streams,
// authoring and burn hand-overs, and the DVD menu preview.

#include "app/SlideshowMainObject.h"

#include "dvd/BurnSetupDialog.h"
#include "dvd/DVDAuthorObject.h"
#include "dvd/DVDConstants.h"
#include "dvd/DVDMPEGIICreateObject.h"
#include "dvd/DVDMenuTemplateItem.h"
#include "dvd/DVDRunFiles.h"
#include "dvd/MyBurnObject.h"
#include "model/Clock.h"
#include "model/MediaFileNames.h"
#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowProjectManager.h"
#include "model/SlideshowThemeManager.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/image/PhotoImportImages.h"
#include "views/ViewsConstants.h"
#include "views/dialogs/ExportProgressWindowController.h"

#include <QFile>
#include <QFileInfo>

#include <functional>
#include <QMainWindow>

namespace tessaly {

namespace {

enum class Streams { MenuAndShow, Menu, Show };

void setDVDShareService(const char* service) {
  SlideshowProject::mainProject()->shareOptionsDict().insert(QString::fromLatin1(model::kShareServiceName),
                                                             QString::fromLatin1(service));
}

// The current menu template as one that draws its pictures: a template made
// before the DVD subsystem's factory was installed is replaced by a copy
// that can.
std::shared_ptr<DVDMenuTemplateItem> drawingTemplate(SlideshowProjectManager& manager) {
  // A manager made for a new project or read from an opened one has no
  // templates until the menu pane opens: its stored choice is looked up
  // here, or the road would make a menu stream without a menu to show.
  if (!manager.currentDVDMenuTemplate() && manager.dvdMenuTemplateArray().isEmpty()) manager.loadDVDMenuTemplate();
  if (!manager.currentDVDMenuTemplate()) {
    // A stored choice past the designs there are (a damaged or foreign
    // project) takes the first design that draws a menu: a menu without
    // pictures would make a stream of no length.
    const auto& designs = manager.dvdMenuTemplateArray();
    for (int i = 0; i < designs.size(); ++i) {
      if (!designs[i] || designs[i]->menuStyle() == QLatin1String(model::kMenuStyleNoMenu)) continue;
      manager.setNCurrentDVDMenuSelected(i);
      manager.setCurrentDVDMenuTemplate(designs[i]);
      break;
    }
  }
  const DVDMenuItemPtr current = manager.currentDVDMenuTemplate();
  if (!current) return nullptr;
  if (auto item = std::dynamic_pointer_cast<DVDMenuTemplateItem>(current)) return item;
  auto item = std::make_shared<DVDMenuTemplateItem>();
  item->setMenuDictionary(current->menuDictionary());
  item->setMenuStyle(current->menuStyle());
  item->setMenuName(current->menuName());
  item->setFolder(current->folder());
  item->setMenuThumbnail(current->menuThumbnail());
  item->setMenuBackgroundImagePath(current->menuBackgroundImagePath());
  manager.setCurrentDVDMenuTemplate(item);
  return item;
}

// "%.2f" of `seconds`, moved on by 0.01 while a file of that name exists,
// so two menu slides made in the same hundredth never share their files.
double freeStamp(double seconds, const QString& contents) {
  for (;;) {
    const QString name = QString::asprintf(model::kSlideImageNameFormat, seconds);
    if (!QFileInfo::exists(contents + QLatin1Char('/') + name)) return seconds;
    seconds += 0.01;
  }
}

// The streams sit beside the project's 960 x 540 movie: "<movie>.mpg" and
// "<movie>_dvdmenu.mpg".
QString streamBase() {
  const QFileInfo movie(SlideshowProject::mainProject()->strEncodingVideoFilePath(QSizeF(960, 540)));
  return movie.path() + QLatin1Char('/') + movie.completeBaseName();
}
QString showStreamPath() { return streamBase() + QLatin1Char('.') + QLatin1String(dvd::kStreamExtension); }
QString menuStreamPath() {
  return QString::fromLatin1(dvd::kMenuStreamFormat).replace(QLatin1String("%@"), streamBase()) + QLatin1Char('.') +
         QLatin1String(dvd::kStreamExtension);
}

bool startStreams(SlideshowMainObject& self, Streams kind) {
  auto project = SlideshowProject::mainProject();
  if (project->slideshowArray().size() < 3) {
    ShellPrompts::shared().alert(
        self.outlets().mainWindow,
        localized(QLatin1String(kind == Streams::Menu ? dvd::kTextAddMenuPhotos : dvd::kTextAddThreePhotos)),
        localized(QLatin1String(dvd::kTextError)));
    return false;
  }
  SlideshowProject::setSizeVideoOutput(QSizeF(960, 540));
  SlideshowProjectManager::setULFrameRate(30);
  SlideshowProjectManager::setBRepeatPlayFlagBak(project->bPlayLoop());
  project->setBPlayLoop(false);
  if (kind == Streams::MenuAndShow) project->setEncodingSlideshow(true);
  project->setNCurrentStatus(0);
  // A cancel of an earlier run must not stop this one before its window opens.
  project->setBExportProgressCancelButtonClicked(false);

  const QString show = showStreamPath();
  const QString menu = menuStreamPath();
  // The streams are the run's, noted before they are written.
  const bool withMenu = kind == Streams::Menu ||
                        (kind == Streams::MenuAndShow &&
                         SlideshowProjectManager::defaultSlideshowProjectManager()->bUseDVDMenu());
  if (kind != Streams::Menu) self.dvdRunFiles()->note(show);
  if (withMenu) self.dvdRunFiles()->note(menu);
  // The road's work files in the private temporary folder are its own by
  // name: any that an interrupted earlier run left go with this one.
  self.dvdRunFiles()->note(DVDMenuTemplateItem::statePictureFiles());
  self.dvdRunFiles()->note(DVDAuthorObject::workFiles());

  auto encoder = std::make_shared<DVDMPEGIICreateObject>(self.ExportHost::shared_from_this());
  // A cancel posts nothing: the encoder says when its threads have stopped.
  std::weak_ptr<int> alive = self.aliveToken();
  std::weak_ptr<DVDMPEGIICreateObject> weak = encoder;
  SlideshowMainObject* owner = &self;
  encoder->setCancelledHandler([owner, alive, weak] {
    if (!alive.expired()) owner->dvdStreamsCancelled(weak.lock());
  });
  self.setDvdMpegIICreateObject(encoder);
  switch (kind) {
    case Streams::MenuAndShow:
      return encoder->startRunDVDMenuAndSlideshow(
          {{dvd::kArgOutputFullPath, show}, {dvd::kArgDVDMenuOutputFullPath, menu}});
    case Streams::Menu:
      return encoder->startRunDVDMenu({{dvd::kArgOutputFullPath, menu}});
    case Streams::Show:
      return encoder->startRun({{dvd::kArgOutputFullPath, show}});
  }
  return false;
}

// Ends the progress window's modal run when a road stops before its job
// could begin (the window is open while the menu pictures are made).
void endProgressRun(SlideshowMainObject& self) {
  if (ExportProgressWindowController* progress = self.exportProgressWC()) progress->notifyEncodeMovieFinished();
}

// Runs `start`; a start that refuses ends the run (nothing of it stays).
bool startOrEnd(SlideshowMainObject& self, const std::function<bool()>& start) {
  if (start()) return true;
  self.endDVDRun();
  return false;
}

// Empties the menu slides, then (when `withMenu`) lets the current template
// draw its pictures and makes a menu slide of each, on a worker thread: the
// drawing, the pictures written and pngquant's runs take seconds. `start`
// then runs on the main thread, with the slides in place, unless the person
// cancelled meanwhile (the progress window is open by then). False when
// nothing began (after telling the user); a failure found on the worker is
// told there and ends the progress window's run. The pictures need the
// show's photos: with fewer than three slides the stream start refuses
// anyway, so nothing is drawn for nothing. Every file made on the way is
// noted in the run's files first, and a road that ends here removes them.
bool startWithMenuSlides(SlideshowMainObject& self, bool withMenu, std::function<bool()> start) {
  auto manager = SlideshowProjectManager::defaultSlideshowProjectManager();
  manager->dvdMenuSlideArray().clear();
  auto project = SlideshowProject::mainProject();
  if (!withMenu || project->slideshowArray().size() < 3) return startOrEnd(self, start);
  const auto menu = drawingTemplate(*manager);
  if (!menu) return startOrEnd(self, start);
  // A cancel of an earlier run must not stop this one before it starts.
  project->setBExportProgressCancelButtonClicked(false);
  std::weak_ptr<int> alive = self.aliveToken();
  SlideshowMainObject* owner = &self;
  const std::shared_ptr<DVDRunFiles> files = self.dvdRunFiles();
  const int maxSide = manager->nMaxImageWidth();
  // The worker is the controller's, counted and waited for at the quit
  // until its deadline. It works from what it holds (the project, the run's
  // file list, the template) and reaches the controller only from the main
  // queue, while it exists: one held in a disk call past the quit's
  // deadline touches nothing the quit frees.
  const std::shared_ptr<const std::atomic<bool>> quit = self.roadStopFlag();
  self.roadWorkers().start([owner, alive, quit, menu, project, files, maxSide, start = std::move(start)] {
    QString error;
    QList<SlideItemPtr> slides;
    // The first background picture may be the menu pane's preview, which
    // stays; the button pictures are the run's own work files.
    for (const QString& path : DVDMenuTemplateItem::backgroundPicturePaths()) files->noteIfNew(path);
    files->note(DVDMenuTemplateItem::statePictureFiles());
    // After a quit's cancel what this thread made goes at once: should it
    // have been held past the quit's deadline, the run's end has removed the
    // run's files already, and no one else would remove these.
    const auto quitEnded = [&quit, &files] {
      if (!quit->load()) return false;
      files->removeAll();
      return true;
    };
    if (!menu->buildMenuImages()) {
      error = menu->lastError();
    } else if (!quitEnded()) {
      QStringList failed;
      for (const QString& path : menu->imagesArray()) {
        if (project->bExportProgressCancelButtonClicked() || alive.expired()) break;
        const SlideItemPtr slide =
            SlideshowMainObject::addImageToSlideItem_thread(QUrl::fromLocalFile(path), *project, maxSide, *files);
        if (quitEnded()) break;
        if (slide) slides.append(slide);
        else failed << QFileInfo(path).fileName();
      }
      const bool stopped = project->bExportProgressCancelButtonClicked() || alive.expired() || quit->load();
      // Without a single menu slide the menu stream would have no length:
      // the run ends here, naming the pictures that failed.
      if (!stopped && slides.isEmpty())
        error = localized(QLatin1String(dvd::kTextMenuPicturesFailed)).arg(failed.join(QLatin1Char('\n')));
    }
    // The teardown runs on the main thread: there the token's check holds.
    Dispatch::asyncMain([owner, alive, project, start, error, slides] {
      if (alive.expired()) return;
      // A road that ends before its streams start leaves none of its menu's files.
      if (project->bExportProgressCancelButtonClicked()) {
        owner->endDVDRun();
        return;
      }
      if (!error.isEmpty()) {
        owner->endDVDRun();
        endProgressRun(*owner);
        if (!owner->quitting()) owner->alertRunFailure(error);
        return;
      }
      SlideshowProjectManager::defaultSlideshowProjectManager()->dvdMenuSlideArray().append(slides);
      if (!startOrEnd(*owner, start)) endProgressRun(*owner);
    });
  }, QStringLiteral("DVD menu slides"));
  return true;
}

// Where the save dialog of a disc image starts: the movies' output folder,
// named after the project.
QString suggestedImagePath() {
  const auto project = SlideshowProject::mainProject();
  QString title = safeFileNameComponent(project->strProjectTitle());
  if (title.isEmpty()) title = safeFileNameComponent(localized(QLatin1String(model::kTextNewProject)));
  return SlideshowProject::strOutputVideoPath() + QLatin1Char('/') + title + QLatin1Char('.') +
         QLatin1String(dvd::kImageSuffix);
}

}  // namespace

bool SlideshowMainObject::deviceContainsSuitableMedia(const BurnDrive& drive, QString* prompt) {
  if (Burner::isWritableDVDProfile(drive.profile)) return true;
  if (prompt) *prompt = localized(QLatin1String(dvd::kTextNotWritableDVD));
  return false;
}

void SlideshowMainObject::BurnDVDButtonClicked() {
  // A show too short for a disc is told before the set-up is asked for, not
  // after the person has chosen a drive or an image file.
  if (SlideshowProject::mainProject()->slideshowArray().size() < 3) {
    ShellPrompts::shared().alert(outlets_.mainWindow, localized(QLatin1String(dvd::kTextAddThreePhotos)),
                                 localized(QLatin1String(dvd::kTextError)));
    return;
  }
  BurnSetup setup;
  if (burnSetupRunner) {
    setup = burnSetupRunner(outlets_.mainWindow);
  } else {
    BurnSetupDialog panel(outlets_.mainWindow);
    panel.setCanSelectTestBurn(true);
    panel.setSuitableMedia(&SlideshowMainObject::deviceContainsSuitableMedia);
    panel.setSuggestedImagePath(suggestedImagePath());
    panel.refresh();
    if (panel.exec() == QDialog::Accepted) setup = panel.burnSetup();
  }
  if (!setup.isValid()) return;
  setBurnObject(setup);
  SlideshowProject::mainProject()->setEncodingSlideshow(true);
  setDVDShareService(views::kServiceBurnDvd);
  NotificationCenter::defaultCenter().post(views::kNotifyVideoInfoEditDone);
}

bool SlideshowMainObject::createDVDMenuAndSlideshowMPEGIIFile() { return startStreams(*this, Streams::MenuAndShow); }
bool SlideshowMainObject::createDVDMenuMPEGIIFile() { return startStreams(*this, Streams::Menu); }
bool SlideshowMainObject::createDVDMPEGIIFile() { return startStreams(*this, Streams::Show); }

bool SlideshowMainObject::startDVDStreams() {
  const auto manager = SlideshowProjectManager::defaultSlideshowProjectManager();
  return startWithMenuSlides(*this, manager->bUseDVDMenu(), [this] { return createDVDMenuAndSlideshowMPEGIIFile(); });
}

SlideItemPtr SlideshowMainObject::addImageToSlideItem_thread(const QUrl& url, const SlideshowProject& project,
                                                             int maxSide, DVDRunFiles& files) {
  const QString path = url.toLocalFile();
  auto item = std::make_shared<SlideItem>();
  item->setStrOriginalFileName(path);
  item->setFSecPhotoDuration(project.fltPhotoDuration());
  item->setFSecTransitionDuration(project.fltTransitionDuration());
  if (const auto themes = project.themeManger()) themes->setSlideItemForDVDMenu(*item);

  const QString contents = project.strMacProjectBundleContentsPath();
  const double stamp = freeStamp(Clock::shared()->secondsSinceReferenceDate(), contents);
  item->setFileName(QString::asprintf(model::kSlideImageNameFormat, stamp));
  item->setBackgroudImageFileName(QString::asprintf(model::kSlideBackgroundNameFormat, stamp));
  item->setStrThumbFileName(QString::asprintf(model::kSlideThumbNameFormat, stamp));
  // The menu slide's pictures belong to the DVD run, which removes them at its end.
  files.note({item->fileName(), item->backgroudImageFileName(), item->strThumbFileName()});
  // The menu pictures are small: their slide pictures are written here at
  // once rather than behind the photos the import thread may still hold.
  PhotoImportImages::writeThumbnail(path, item->strThumbFileName());
  if (!PhotoImportImages::writeSlidePictureAndBackground(path, item->fileName(), item->backgroudImageFileName(),
                                                         maxSide))
    return nullptr;
  return item;
}

void SlideshowMainObject::StartDVDAuthorWithMPEGIIFile(const QString& path) {
  if (path.isEmpty()) return;
  if (runStopping()) {
    // The streams ended well just as a quit or a cancel began: the run ends
    // with them, its files removed, and nothing is authored.
    endDVDRun();
    endProgressRun(*this);
    return;
  }
  setDvdAuthorObj(nullptr);
  auto author = std::make_shared<DVDAuthorObject>();
  std::weak_ptr<int> alive = alive_;
  std::weak_ptr<DVDAuthorObject> weak = author;
  author->setRunEndedHandler([this, alive, weak] {
    if (alive.expired()) return;
    // The authoring's end ends the progress window's modal run.
    if (ExportProgressWindowController* progress = exportProgressWC()) progress->notifyEncodeMovieFinished();
    const auto a = weak.lock();
    // A run that did not make its folder ends the DVD road here.
    if (!a || a->bTaskCancelled() || !a->error().isEmpty()) endDVDRun();
    if (a && !a->bTaskCancelled() && !a->error().isEmpty() && !quitting())
      alertRunFailure(a->error());
  });
  dvdRunFiles_->note(DVDAuthorObject::workFiles());
  author->setVideoFilePath(path);
  setDvdAuthorObj(author);
  author->AuthorDVD();
}

void SlideshowMainObject::DVDAuthorFinishedOK(const Notification&) {
  Dispatch::syncMain([this] { StartBurnDVDDisc(); });
}

void SlideshowMainObject::StartBurnDVDDisc() {
  // The authoring ended well just as a quit or a cancel began: the run ends
  // with it (its authored folder removed), and nothing is burned.
  if (runStopping()) {
    endDVDRun();
    return;
  }
  setMyburnObj(nullptr);
  auto burn = std::make_shared<MyBurnObject>();
  burn->setBurnObject(burnObject());
  burn->setStrInputDVDFolder(dvdAuthorObj() ? dvdAuthorObj()->strOutputDVDFolder() : QString());
  burn->setStrDVDLabel(QLatin1String(dvd::kDiscLabel));
  burn->setMainBurnWindow(outlets_.mainWindow);
  // The end of the DVD road, whatever the burn's end: the run's files go,
  // the DVD folder with them (a new burn authors a new one).
  std::weak_ptr<int> alive = alive_;
  burn->setFinishedHandler([this, alive](bool, const QString&) {
    if (!alive.expired()) endDVDRun();
  });
  setMyburnObj(burn);
  burn->BurnDisc();
}

void SlideshowMainObject::ShowDVDMenuItem(const Notification& note) {
  const auto menu = note.object.value<DVDMenuItemPtr>();
  if (!menu || menu->imagesArray().isEmpty()) return;
  // The menu design shows until the DVD road ends or a slide is chosen.
  previewState().roadShown();
  showImageByUsingBlock(menu->imagesArray().first());
}

void SlideshowMainObject::NoDVDMenuSelected(const Notification&) { previewState().roadEnded(); }

void SlideshowMainObject::EncodeDVDMenu() {
  setDVDShareService(views::kServicePhotoLibrary);
  const auto start = [this] {
    // Known before the run starts: the finished road copies this stream.
    dvdMenuMoviePath_ = menuStreamPath();
    return createDVDMenuMPEGIIFile();
  };
  if (!startWithMenuSlides(*this, true, start)) return;
  auto* progress = new ExportProgressWindowController(outlets_.mainWindow);
  setExportProgressWC(progress);
  progress->exec();
  progress->hide();
  if (exportProgressWC() == progress) setExportProgressWC(nullptr);
  progress->deleteLater();
  previewState().roadEnded();
}

void SlideshowMainObject::endDVDRun() {
  dvdMenuMoviePath_.clear();
  dvdRunFiles_->removeAll();
  // No stream is made any more (a road may end before its streams, which
  // restore the rest of the export state themselves).
  if (auto project = SlideshowProject::mainProject()) project->setEncodingSlideshow(false);
  // The menu slides' pictures went with the run's files.
  if (auto manager = SlideshowProjectManager::defaultSlideshowProjectManager()) manager->dvdMenuSlideArray().clear();
}

}  // namespace tessaly

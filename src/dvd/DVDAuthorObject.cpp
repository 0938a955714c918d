/*
 * Turns the show's MPEG-2 stream into a DVD-Video folder by writing "dvd.xml" from a bundled
 * template and running dvdauthor on it, with an optional menu subpicture step before it.
 * AuthorDVD() gathers every path, the TV system and the menu choice on the main thread, hooks the
 * cancel notification and starts run() on its own thread. run() checks its inputs in turn, then
 * calls createXMLFile() and runScript(), and always finishes through endRun(). endRun() posts the
 * outcome back to the main thread. The cancel path and the run thread share the cancelled flag,
 * the running Task under taskMutex_ and the error text under errorMutex_.
 */
#include "dvd/DVDAuthorObject.h"

#include "dvd/DVDConstants.h"
#include "dvd/DVDTools.h"
#include "dvd/DiscToolOutput.h"
#include "dvd/SpumuxObject.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowProjectManager.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/Task.h"
#include "platform/TemporaryDirectory.h"
#include "platform/archive/AtomicFile.h"
#include "views/ViewsConstants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tessaly {

using namespace dvd;

DVDAuthorObject::DVDAuthorObject() = default;

DVDAuthorObject::~DVDAuthorObject() = default;

// Read under the mutex because the run thread writes the text while other threads may ask for it.
QString DVDAuthorObject::error() const {
  std::lock_guard lock(errorMutex_);
  return error_;
}

void DVDAuthorObject::setError(const QString& text) {
  std::lock_guard lock(errorMutex_);
  error_ = text;
}

// ---- Rules ------------------------------------------------------------------------------------

QString DVDAuthorObject::chapterList(double seconds) {
  QString list = QStringLiteral("00:00:00");
  double t = 0.0;
  // Nine more marks follow the "00:00:00" start, giving ten. For a show of 100 seconds they are
  // 00:00:10 through 00:01:30. With 0 seconds, as when no project is open, all ten marks read
  // 00:00:00.
  for (int i = 0; i < 9; ++i) {
    // The running total is truncated to whole seconds only for display, so fractions are not lost
    // between marks. For 7265 seconds the fifth mark has t = 3632.5, so s = 3632, which gives 1
    // hour, 0 minutes and 32 seconds: "01:00:32".
    t += seconds / 10.0;
    const int s = int(t);
    const int hours = s / 3600;
    const int minutes = (s - 3600 * hours) / 60;
    list += QString::asprintf(",%02d:%02d:%02d", hours, minutes, s - 3600 * hours - 60 * minutes);
  }
  return list;
}

QString DVDAuthorObject::vobText(const QString& videoFile, const QString& chapters) {
  return QString::fromLatin1(kVobFormat).arg(xmlEscaped(videoFile), chapters);
}

QString DVDAuthorObject::fillTemplate(const QString& templ, const QString& vob, const QString& menuSection) {
  QString text = templ;
  // Each placeholder is replaced wherever it occurs. A template without one of them is returned
  // with that part unchanged.
  text.replace(QLatin1String(kPlaceholderVobFileList), vob);
  text.replace(QLatin1String(kPlaceholderMenuSection), menuSection);
  return text;
}

double DVDAuthorObject::progressForLine(const QString& line, qint64 videoFileSizeMB) {
  return dvdauthorProgress(line, videoFileSizeMB);
}

QStringList DVDAuthorObject::splitLines(const QString& chunk, QString* pending) {
  return splitToolLines(chunk, pending);
}

void DVDAuthorObject::parseOutput(const QStringList& lines) {
  for (const QString& line : lines) {
    const double percent = progressForLine(line, videoFileSizeMB_);
    // Lines that report no percentage come back as -1 and are skipped, so only real progress
    // reaches the views, in the order the lines arrived.
    if (percent >= 0.0)
      NotificationCenter::defaultCenter().postOnMainThread(QLatin1String(views::kNotifyDvdAuthorProgress), percent);
  }
}

// ---- The run ----------------------------------------------------------------------------------

void DVDAuthorObject::AuthorDVD() {
  pathToDVDAuthor_ = Task::findExecutable(QLatin1String(kToolDvdauthor));
  // Whole mebibytes, rounded down. A missing or unreadable file gives 0, and run() then stops on
  // the missing stream.
  videoFileSizeMB_ = QFileInfo(videoFilePath_).size() >> 20;
  strOutputDVDFolder_ = temporaryFilePath(QLatin1String(kAuthorOutputFolder));
  xmlFilePath_ = temporaryFilePath(QLatin1String(kAuthorXmlFile));
  const auto project = SlideshowProject::currentProject();
  // The project's TV system, as for the menu's subpicture: the tool's
  // default format then agrees with the streams.
  TVFormat_ = QLatin1String(project && project->bTVSystemPAL() ? kVideoFormatPAL : kVideoFormatNTSC);
  const auto manager = SlideshowProjectManager::defaultSlideshowProjectManager();
  useMenu_ = manager && manager->bUseDVDMenu() && manager->currentDVDMenuTemplate();
  // Reset before the thread starts, so a run cannot inherit the previous run's cancel, end flag or
  // error.
  bTaskCancelled_ = false;
  runFinished_ = false;
  setError({});

  auto& center = NotificationCenter::defaultCenter();
  std::weak_ptr<DVDAuthorObject> weak = weak_from_this();
  // Holds only a weak pointer, so a cancel posted after this object is gone does nothing. The
  // guard stays in place until endRun() resets it on the main thread.
  cancelObserver_ = ObserverGuard(center, center.addObserver(QLatin1String(views::kNotifyCancelEncodingVideo),
                                                             [weak](const Notification&) {
                                                               if (auto self = weak.lock()) self->DVDAuthorCancel();
                                                             }));
  // Made before the thread starts, so that a cancel arriving at once can already reach the
  // subpicture step.
  if (useMenu_) spumuxObj_ = std::make_shared<SpumuxObject>();
  auto self = shared_from_this();
  // The thread keeps its own shared reference, so the object outlives the run even when the
  // controller drops it. shared_from_this() needs this object to be owned by a shared_ptr.
  threads_.start([self] { self->run(); }, QStringLiteral("dvdauthor"));
}

void DVDAuthorObject::DVDAuthorCancel() {
  // The flag is set before the lock is taken. runScript() checks it under the same lock before
  // launching, so the tool is either never started or is terminated here.
  bTaskCancelled_ = true;
  if (const auto spumux = spumuxObj_) spumux->cancel();
  std::lock_guard lock(taskMutex_);
  if (dvdAuthorTask_) dvdAuthorTask_->terminate();
}

void DVDAuthorObject::run() {
  // An older result goes first, whatever this run comes to.
  QDir(strOutputDVDFolder_).removeRecursively();
  if (pathToDVDAuthor_.isEmpty()) {
    QString why;
    findDVDTool(QLatin1String(kToolDvdauthor), &why);
    endRun(why);
    return;
  }
  if (!QFileInfo(videoFilePath_).isFile()) {
    endRun(QStringLiteral("The DVD video stream \"%1\" is missing.").arg(videoFilePath_));
    return;
  }
  // When the step fails because of a cancel, the empty failure passed on lets endRun() treat the
  // run as cancelled rather than failed.
  if (spumuxObj_ && !spumuxObj_->image_spumux()) {
    endRun(bTaskCancelled_ ? QString() : spumuxObj_->error());
    return;
  }
  // A cancel that came after the subpicture step succeeded still stops the run before any XML is
  // written.
  if (bTaskCancelled_) {
    endRun({});
    return;
  }
  if (!createXMLFile()) {
    endRun(error());
    return;
  }
  runScript();
  endRun(error());
}

bool DVDAuthorObject::createXMLFile() {
  const char* name = useMenu_ ? kAuthorTemplateName : kAuthorTemplateNoMenuName;
  const QString path = Bundle::main().pathForResource(QLatin1String(name), QLatin1String(kXmlType));
  QFile file(path);
  // An empty path means the resource was not found in the bundle. It is reported in the same way
  // as a file that cannot be opened.
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
    setError(QStringLiteral("The DVD template \"%1.%2\" is missing.").arg(name, kXmlType));
    return false;
  }
  const auto project = SlideshowProject::currentProject();
  const double seconds = project ? project->slideshowTotalDuration() : 0.0;
  const QString text = fillTemplate(QString::fromUtf8(file.readAll()), vobText(videoFilePath_, chapterList(seconds)),
                                    spumuxObj_ ? spumuxObj_->strMenuSectionCode() : QString());
  QString why;
  // The XML is written atomically, so the tool never reads a half-written "dvd.xml".
  if (!writeFileAtomically(xmlFilePath_, text.toUtf8(), &why)) {
    setError(why);
    return false;
  }
  return true;
}

void DVDAuthorObject::runScript() {
  Task tool;
  tool.setLaunchPath(pathToDVDAuthor_);
  tool.setArguments({QStringLiteral("-x"), xmlFilePath_, QStringLiteral("-o"), strOutputDVDFolder_});
  tool.setEnvironment({QStringLiteral("%1=%2").arg(kEnvVideoFormat, TVFormat_)});
  // Progress comes on standard error; nothing else is read.
  tool.setMergedOutput(true);
  QString why;
  {
    std::lock_guard lock(taskMutex_);
    if (bTaskCancelled_) return;
    if (!tool.launch(&why)) {
      setError(toolFailureText(QLatin1String(kToolDvdauthor), why, {}));
      return;
    }
    // The Task lives on this stack frame. The pointer is published only under the lock and cleared
    // under it before the frame ends, so DVDAuthorCancel() never terminates a Task that no longer
    // exists.
    dvdAuthorTask_ = &tool;
  }
  ToolOutputLines output;
  // Sleeps until the tool writes or exits (a cancel ends it from another thread).
  while (tool.isRunning()) parseOutput(output.take(tool.waitForOutput(-1)));
  tool.waitUntilExit();
  // Output written between the last wait and the exit is read here. finish() then hands over a
  // last line that lacked its line break.
  parseOutput(output.take(tool.readAvailableStandardOutput()));
  parseOutput(output.finish());
  const QByteArray& tail = output.tail();
  {
    std::lock_guard lock(taskMutex_);
    dvdAuthorTask_ = nullptr;
  }
  // A cancelled run leaves no error, so endRun() removes the folder and posts nothing.
  if (bTaskCancelled_) return;
  // A zero exit status is not enough on its own: success also needs the VIDEO_TS.IFO file in the
  // output folder.
  if (tool.crashed() || tool.terminationStatus() != 0) {
    setError(toolFailureText(QLatin1String(kToolDvdauthor), QStringLiteral("Exit status %1.").arg(tool.terminationStatus()),
                             tail));
  } else if (!QFileInfo::exists(strOutputDVDFolder_ + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO"))) {
    setError(toolFailureText(QLatin1String(kToolDvdauthor), QStringLiteral("No DVD-Video folder was made."), tail));
  } else {
    // A short show is fixed up without "fixing VOBU" lines: the bar ends full.
    NotificationCenter::defaultCenter().postOnMainThread(QLatin1String(views::kNotifyDvdAuthorProgress), 100.0);
  }
}

QStringList DVDAuthorObject::workFiles() {
  QStringList files;
  // The same names the run uses, in the order spumux XML, menu stream, "dvd.xml" and output
  // folder.
  for (const char* name : {kSpumuxXmlFile, kSpumuxOutputFile, kAuthorXmlFile, kAuthorOutputFolder})
    files << temporaryFilePath(QLatin1String(name));
  return files;
}

namespace {

std::function<void()>& beforeSuccessReported() {
  // One hook shared by every instance and held for the life of the program.
  static std::function<void()> hook;
  return hook;
}

}  // namespace

void DVDAuthorObject::setBeforeSuccessReportedForTesting(std::function<void()> hook) {
  beforeSuccessReported() = std::move(hook);
}

void DVDAuthorObject::endRun(const QString& failure) {
  // Read once, so the cleanup and the message posted below agree even if a cancel arrives
  // meanwhile.
  const bool cancelled = bTaskCancelled_;
  if (cancelled || !failure.isEmpty()) {
    QDir(strOutputDVDFolder_).removeRecursively();
    if (spumuxObj_) QFile::remove(spumuxObj_->outputMpegFilePath());
  }
  if (!failure.isEmpty()) setError(failure);
  if (!cancelled && failure.isEmpty() && beforeSuccessReported()) beforeSuccessReported()();
  auto self = shared_from_this();
  // The closure holds a shared reference, so the object survives until the main thread has called
  // the run-ended handler and posted the outcome. The handler always runs before any notification.
  Dispatch::asyncMain([self, cancelled, failure] {
    if (self->runEnded_) self->runEnded_();
    auto& center = NotificationCenter::defaultCenter();
    if (cancelled) {
      // Nothing to say: the user asked for it.
    } else if (!failure.isEmpty()) {
      center.post(QLatin1String(kNotifyDvdAuthorFailed), {}, {{QLatin1String(kKeyDesc), failure}});
    } else {
      center.post(QLatin1String(views::kNotifyDvdAuthorFinishedOk));
    }
    self->cancelObserver_.reset();
  });
  // Set last on the run thread, after the outcome has been queued for the main thread.
  runFinished_ = true;
}

}  // namespace tessaly

#pragma once
// The authoring run: the show's MPEG-2 stream (and, with a menu, the menu
// stream with its button subpicture) becomes a DVD-Video folder made by
// dvdauthor, with its progress turned into percentages.
//
// The main window controller makes a new author for every run, gives it the
// show's stream (setVideoFilePath) and calls AuthorDVD() on the main thread,
// which returns at once: the subpicture step (SpumuxObject, when the DVD has
// a menu), "dvd.xml" and the tool all run on the run's own thread, so the
// window never waits. A run ends in one of three ways, each reported on the
// main thread after the run-ended handler (which ends the progress window's
// modal run):
// - finished: the folder strOutputDVDFolder() holds VIDEO_TS; posts
//   "NSNOTIFY_DVDAUTHOR_FINISHED_OK" (no object);
// - failed (a tool missing, failing or ending in error): the folder is
//   removed; posts "NSNOTIFY_DVDAUTHOR_FAILED" with {"desc": message};
// - cancelled ("NOTIFY_CANCEL_ENCODING_VIDEO", observed from AuthorDVD() on):
//   the running tool is stopped, the folder removed, nothing posted.
// Progress: "NSNOTIFY_DVDAUTHOR_PROGRESS" on the main thread, object the
// percentage (double, 0 to 100): the writing phase fills 0 to 50, the
// fix-up phase 50 to 100.
//
// Work files live in the private temporary folder (workFiles(): the
// subpicture step's files, "dvd.xml" and the folder "tttDVD1", which is
// removed when a run starts); the DVD road's owner of its files removes
// them when the road ends.

#include "encode/ExportThreads.h"
#include "platform/NotificationCenter.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace tessaly {

class SpumuxObject;
class Task;

class DVDAuthorObject : public std::enable_shared_from_this<DVDAuthorObject> {
 public:
  DVDAuthorObject();
  ~DVDAuthorObject();
  DVDAuthorObject(const DVDAuthorObject&) = delete;
  DVDAuthorObject& operator=(const DVDAuthorObject&) = delete;

  QString videoFilePath() const { return videoFilePath_; }
  void setVideoFilePath(const QString& path) { videoFilePath_ = path; }
  // Called on the main thread as a run ends, whatever the end, before its
  // notification (the export progress window's modal run stops there).
  void setRunEndedHandler(std::function<void()> handler) { runEnded_ = std::move(handler); }

  // Starts a run (main thread); see above.
  void AuthorDVD();
  // Observer of "NOTIFY_CANCEL_ENCODING_VIDEO": marks the run cancelled and
  // stops the running tool. Any thread.
  void DVDAuthorCancel();

  // The run thread's steps.
  bool createXMLFile();
  void runScript();
  // Reads progress lines and posts the percentages, in order.
  void parseOutput(const QStringList& lines);

  QString pathToDVDAuthor() const { return pathToDVDAuthor_; }
  QString xmlFilePath() const { return xmlFilePath_; }
  QString strOutputDVDFolder() const { return strOutputDVDFolder_; }
  QString TVFormat() const { return TVFormat_; }
  qint64 videoFileSizeMB() const { return videoFileSizeMB_; }
  bool bTaskCancelled() const { return bTaskCancelled_.load(); }
  // Whether the run thread has ended (its notification is on its way).
  bool runFinished() const { return runFinished_.load(); }
  // The run's thread, counted until it has let go of this object: waits up
  // to `timeout` for its end (true when it has ended), or runs `observer`
  // once it has (at once when none runs). Any thread.
  bool waitUntilThreadsEnd(std::chrono::milliseconds timeout) { return threads_.waitUntilEnded(timeout); }
  void notifyWhenThreadsEnd(std::function<void()> observer) { threads_.notifyWhenEnded(std::move(observer)); }
  QString error() const;
  // Tests only: runs on the run's thread just before a run that authored
  // its folder hands its success to the main thread. Set it while no run
  // runs.
  static void setBeforeSuccessReportedForTesting(std::function<void()> hook);

  // ---- Rules, as plain functions ----
  // Ten chapter marks "hh:mm:ss" at 0 and every tenth of a show of
  // `seconds`, joined by ",".
  static QString chapterList(double seconds);
  // The show's "<vob .../>" and its "<post>" (the path written as XML text).
  static QString vobText(const QString& videoFile, const QString& chapters);
  // The template with "VOB_FILE_LIST" and "MENU_SECTION_DATA" filled in.
  static QString fillTemplate(const QString& templ, const QString& vob, const QString& menuSection);
  // The percentage a tool line reports, or -1 (dvdauthorProgress,
  // DiscToolOutput.h).
  static double progressForLine(const QString& line, qint64 videoFileSizeMB);
  // The tool's output split into lines, a cut last line kept in *pending
  // (splitToolLines, DiscToolOutput.h).
  static QStringList splitLines(const QString& chunk, QString* pending);

  // The files a run makes: the subpicture step's "spumux.xml" and menu
  // stream, "dvd.xml" and the DVD folder.
  static QStringList workFiles();

 private:
  void run();
  void endRun(const QString& failure);
  void setError(const QString& text);

  QString pathToDVDAuthor_;
  QString videoFilePath_;
  QString xmlFilePath_;
  QString strOutputDVDFolder_;
  QString TVFormat_;
  qint64 videoFileSizeMB_ = 0;
  bool useMenu_ = false;
  std::function<void()> runEnded_;
  std::shared_ptr<SpumuxObject> spumuxObj_;
  std::mutex taskMutex_;
  Task* dvdAuthorTask_ = nullptr;  // the running tool
  std::atomic<bool> bTaskCancelled_{false};
  std::atomic<bool> runFinished_{false};
  mutable std::mutex errorMutex_;
  QString error_;
  ObserverGuard cancelObserver_;
  ExportThreads threads_;
};

}  // namespace tessaly

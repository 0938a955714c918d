#pragma once
// Which proxy a request for a URL goes through: the one place both HTTP
// roads ask (the request library in src/sharing/, the GData fetchers in
// src/gdata/), so a request of either leaves the same way.
//
// The choice: the system's settings (SystemProxy: the proxy environment
// variables, else GNOME's or KDE's settings, else direct), and when they
// name a proxy auto-configuration script, that script's answer for the URL.
// A script is had in one of two ways:
//   - over http or https, straight from its server (never through a proxy),
//     at most PacScript::kMaxScriptBytes once decoded, redirects followed
//     (at most kMaxScriptRedirects), within one overall deadline
//     (scriptFetchSeconds: a server that drips its bytes just fast enough
//     for the idle time-out still ends there);
//   - from a file: read only when it is a regular file (a named pipe, a
//     device or a folder is refused before any read, and the open never
//     waits), at most PacScript::kMaxScriptBytes, within the same deadline.
//     A file is opened and read by a reader process of its own (PacFileRead.h),
//     killed at the deadline: a read that never ends (a share that stopped
//     answering) holds no thread.
// It then runs (PacScript: a confined helper process, bounded in time) on a
// thread of this piece's own, never on the shared pool, so a script never
// waits behind unrelated work; at most kMaxScriptThreads run at once, the
// rest wait in order (the threads, once started, wait for the next script
// until the quit ends them). The wait for a thread counts against the run's
// bound (kRunGiveUpSeconds): a request never waits past it, whatever other
// scripts do, and a run started late ends by it too. The first proxy of the
// script's answer is taken. A script that cannot be had, fails or gives no
// usable answer leaves the request without a proxy (direct); why, in words
// naming the script, comes with the answer (Answer::scriptFailure), so a
// request that then fails can say so (withProxyScriptFailure), and is logged
// ("tessaly.proxy", warnings).
//
// Threads: start from any thread. `done` runs once, on the network thread,
// unless cancel() came first (called on the network thread, cancel() stops
// it for certain; from another thread an answer already on its way may still
// come, so such an owner checks that the answer is still wanted).

#include "platform/Error.h"
#include "platform/http/HttpTransfer.h"
#include "platform/http/SystemProxy.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tessaly {

// The detail of a request's error that holds why the proxy script its
// settings name was not used (Answer::scriptFailure), when the request went
// without a proxy for that reason and then failed.
inline const QString kProxyScriptFailureKey = QStringLiteral("proxyScriptFailure");

// `error` as the person reads it when the request went without a proxy
// because its proxy script failed (`scriptFailure`, empty: it did not): the
// same domain, code, details and underlying error, its words saying first
// that the script failed and why, then what failed after it, and the
// script's failure kept under kProxyScriptFailureKey.
ErrorPtr withProxyScriptFailure(const ErrorPtr& error, const QString& scriptFailure);

// A proxy script's body as it arrives: decoded from its content coding and
// kept within PacScript::kMaxScriptBytes, then read as text (UTF-8, else ISO
// Latin 1). One body per object; one thread at a time.
class ProxyScriptBody {
 public:
  // The codings the server named (httpContentCodings); one this system does
  // not read refuses the body at its first byte.
  explicit ProxyScriptBody(const QStringList& codings);
  ~ProxyScriptBody();
  ProxyScriptBody(const ProxyScriptBody&) = delete;
  ProxyScriptBody& operator=(const ProxyScriptBody&) = delete;

  // The next bytes; false (with error()) once the body is refused: too long
  // once decoded, not in its coding, or in a coding not read.
  bool append(const QByteArray& bytes);
  // The script, or nullopt (with error()) for a refused body or one whose
  // coded stream was cut short. Call once, after the last append.
  std::optional<QString> finish();
  QString error() const { return error_; }

  // A script file's or body's bytes as text: UTF-8 when they are valid
  // UTF-8, else ISO Latin 1.
  static QString decodeText(const QByteArray& bytes);

 private:
  struct Decoder;
  std::unique_ptr<Decoder> decoder_;
  QString unreadableCoding_;
  QByteArray bytes_;
  QString error_;
  bool refused_ = false;
};

class ProxyChoice : public std::enable_shared_from_this<ProxyChoice> {
 public:
  // The longest a script may take to be had (downloaded or read), whatever
  // the owner's own time-out.
  static constexpr double kMaxScriptFetchSeconds = 30.0;
  static constexpr int kMaxScriptRedirects = 5;
  static constexpr int kMaxScriptThreads = 4;
  // A script run, counted from the moment it asks for a thread: the wait for
  // one, its helper's start bound and time limit, and the reaping.
  static constexpr double kRunGiveUpSeconds = 14.0;

  struct Answer {
    // Direct, Http, Socks4 or Socks5.
    ProxyEntry proxy;
    // The script that was asked (or tried), when the choice went to one.
    QUrl scriptURL;
    // The system's settings exist but could not be made sense of: no choice
    // was made (the owner decides whether to fail).
    bool settingsUnreadable = false;
    // Why the script was not used and the request goes direct, in words
    // naming it ("The proxy script file:///etc/proxy.pac could not be read:
    // Permission denied"); empty when the script answered (DIRECT included)
    // or none was asked.
    QString scriptFailure;
  };
  using Done = std::function<void(const Answer&)>;

  // The settings, then the script they name, for url. timeoutSeconds: the
  // owner's idle time-out (0 or less: none), which is also the script's
  // fetch deadline when shorter than kMaxScriptFetchSeconds.
  static std::shared_ptr<ProxyChoice> choose(const QUrl& url, double timeoutSeconds, Done done);
  // The script at scriptURL (http, https or file; any other goes direct),
  // for url.
  static std::shared_ptr<ProxyChoice> askScript(const QUrl& scriptURL, const QUrl& url, double timeoutSeconds,
                                                Done done);

  ~ProxyChoice();
  ProxyChoice(const ProxyChoice&) = delete;
  ProxyChoice& operator=(const ProxyChoice&) = delete;

  // Any thread: no answer wanted any more; the download or the file's read
  // stops, a script run not yet started is not started.
  void cancel();

  // The first usable proxy of a list (SystemProxy's, or a script's answer).
  static ProxyEntry firstProxy(const QList<ProxyEntry>& entries);
  // The transfer's form of an entry (Direct for anything else).
  static HttpProxy transferProxy(const ProxyEntry& entry);
  // The deadline of a script's fetch for an owner's time-out.
  static double scriptFetchSeconds(double timeoutSeconds);

  // The quit: scripts waiting to run or being read from their files are
  // dropped (their owners answered direct at once, the readers killed),
  // later ones are not run, and the threads are ended: the
  // idle ones at once, the ones in a run when it ends (by its own bound,
  // PacScript's start bound and time limit), waited for until `deadline`.
  // True when every thread of this piece has ended and was joined by then;
  // the ones still in a run are left to end on their own (they touch only
  // what they share with their owners).
  static bool endScriptRunsAtQuit(std::chrono::steady_clock::time_point deadline);
  // Tests: scripts run again after endScriptRunsAtQuit.
  static void resumeScriptRunsForTesting();
  // Tests: scripts running now on the script threads, script files being
  // read, scripts waiting for a thread, and a wait until none of these is
  // left (true), bounded by `deadline`.
  // setScriptFileReaderForTesting: the program that reads script files
  // (empty: the shipped one).
  static int scriptsRunning();
  static int scriptsBeingRead();
  static int scriptsWaiting();
  static bool waitUntilNoScriptRuns(std::chrono::steady_clock::time_point deadline);
  static void setScriptFileReaderForTesting(const QString& program);

 private:
  ProxyChoice(QUrl url, double timeoutSeconds, Done done);
  // Network thread only, below.
  void chooseBySettings();
  void fetchScript();
  void startDownload(QUrl from);
  void downloadHead(const HttpResponseHead& head);
  void downloadData(const QByteArray& bytes);
  void downloadFinished(const HttpTransferResult& result);
  void readScriptFile();
  void runScript(const QString& script);
  // On a script thread: runs the script, ending by `endBy`, and hands the
  // answer back.
  static void runScriptHere(const std::weak_ptr<ProxyChoice>& weak, const QString& script, const QUrl& url,
                            std::chrono::steady_clock::time_point endBy);
  void armGuard(double seconds, const QString& why);
  void armRunGuard();
  void disarmGuard();
  void stopDownload();
  void stopFileRead();
  void give(ProxyEntry proxy, bool settingsUnreadable = false, QString scriptFailure = {});
  // Direct, for the script's failure `why`: words that follow the script's
  // name ("could not be read: ...").
  void goDirect(const QString& why);
  QString scriptAddress() const;
  // "could not be fetched: <why>", naming where it was redirected.
  QString fetchRefusal(const QString& why) const;

  const QUrl url_;
  const double timeoutSeconds_;
  QUrl scriptURL_;
  // Set once an answer was given or none is wanted any more.
  std::atomic<bool> ended_{false};
  // Network thread only.
  Done done_;
  std::shared_ptr<HttpTransfer> download_;
  QUrl downloadURL_;
  std::unique_ptr<ProxyScriptBody> body_;
  int downloadStatus_ = 0;
  QUrl redirectTo_;
  int redirects_ = 0;
  std::uint64_t guardTimer_ = 0;
  std::uint64_t fileRead_ = 0;
  // Set by the script thread once the run began (a wait for a thread is
  // told from a run that was late).
  std::atomic<bool> runStarted_{false};
};

}  // namespace tessaly

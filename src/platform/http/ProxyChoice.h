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
// It then runs (PacScript: a confined helper process, bounded in time) on a
// thread of this piece's own, never on the shared pool, so a script never
// waits behind unrelated work; at most kMaxScriptThreads run at once, the
// rest wait in order (the threads, once started, wait for the next script
// until the quit ends them). The first proxy of the script's answer is taken. A
// script that cannot be had, fails or gives no usable answer leaves the
// request without a proxy (direct), and the reason is logged
// ("tessaly.proxy", warnings).
//
// Threads: start from any thread. `done` runs once, on the network thread,
// unless cancel() came first (called on the network thread, cancel() stops
// it for certain; from another thread an answer already on its way may still
// come, so such an owner checks that the answer is still wanted).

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

  struct Answer {
    // Direct, Http, Socks4 or Socks5.
    ProxyEntry proxy;
    // The script that was asked (or tried), when the choice went to one.
    QUrl scriptURL;
    // The system's settings exist but could not be made sense of: no choice
    // was made (the owner decides whether to fail).
    bool settingsUnreadable = false;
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

  // Any thread: no answer wanted any more; the download stops, a script run
  // not yet started is not started.
  void cancel();

  // The first usable proxy of a list (SystemProxy's, or a script's answer).
  static ProxyEntry firstProxy(const QList<ProxyEntry>& entries);
  // The transfer's form of an entry (Direct for anything else).
  static HttpProxy transferProxy(const ProxyEntry& entry);
  // The deadline of a script's fetch for an owner's time-out.
  static double scriptFetchSeconds(double timeoutSeconds);

  // The quit: scripts waiting to run are dropped (their owners answered
  // direct at once), later ones are not run, and the threads are ended: the
  // idle ones at once, the ones in a run when it ends (by its own bound,
  // PacScript's start bound and time limit), waited for until `deadline`.
  // True when every thread of this piece has ended and was joined by then;
  // the ones still in a run are left to end on their own (they touch only
  // what they share with their owners).
  static bool endScriptRunsAtQuit(std::chrono::steady_clock::time_point deadline);
  // Tests: scripts run again after endScriptRunsAtQuit.
  static void resumeScriptRunsForTesting();
  // Tests: scripts being read or run now, scripts waiting for a thread, and a
  // wait until neither is left (true), bounded by `deadline`.
  static int scriptsRunning();
  static int scriptsWaiting();
  static bool waitUntilNoScriptRuns(std::chrono::steady_clock::time_point deadline);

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
  // On a script thread: runs the script and hands the answer back.
  static void runScriptHere(const std::weak_ptr<ProxyChoice>& weak, const QString& script, const QUrl& url);
  void armGuard(double seconds, const QString& why);
  void disarmGuard();
  void stopDownload();
  void give(ProxyEntry proxy, bool settingsUnreadable = false);
  void goDirect(const QString& why);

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
  std::chrono::steady_clock::time_point fetchDeadline_;
};

}  // namespace tessaly

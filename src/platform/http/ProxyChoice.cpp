#include "platform/http/ProxyChoice.h"

#include "platform/http/HttpContentDecoding.h"
#include "platform/http/NetworkThread.h"
#include "platform/http/PacFileRead.h"
#include "platform/http/PacScript.h"

#include <QLoggingCategory>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace tessaly {

namespace {

Q_LOGGING_CATEGORY(lcProxyChoice, "tessaly.proxy", QtWarningMsg)

using Clock = std::chrono::steady_clock;

// A run ends by its helper's start bound and the script's time limit (and
// the reaping of a killed helper), and by the end of its request's bound
// (less this, for its answer to come back first); should its answer still
// not come back, the request goes on without a proxy.
constexpr double kRunReapSeconds = 1.0;
static_assert(ProxyChoice::kRunGiveUpSeconds >=
              (PacScript::kStartBoundMs + PacScript::kDefaultTimeLimitMs) / 1000.0 + kRunReapSeconds + 1.0);

// At most this much of an answer nobody can use is quoted in words.
constexpr int kQuotedAnswerChars = 80;

QString secondsWords(double seconds) {
  return seconds == 1.0 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}

// A script's address as logged: no user name or password, no query.
QString shown(const QUrl& url) {
  return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toDisplayString();
}

bool isHttpScheme(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The threads proxy scripts are read and run on: started when a job comes
// and no thread is free (at most ProxyChoice::kMaxScriptThreads), then kept,
// each waiting for the next job, until the quit ends and joins them. Never
// destroyed: a thread left in a run at the quit may still use it.
class ScriptThreads {
 public:
  // run: false when the job is dropped (the quit) instead of being run.
  using Job = std::function<void(bool run)>;

  static ScriptThreads& shared() {
    static auto* threads = new ScriptThreads;
    return *threads;
  }

  // False when the job is not taken (the quit has come, or no thread can be
  // started); it is then neither run nor dropped.
  bool submit(Job job) {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    jobs_.push_back(std::move(job));
    if (static_cast<int>(jobs_.size()) <= idle_) {
      wake_.notify_one();
      return true;
    }
    if (live_ >= ProxyChoice::kMaxScriptThreads) return true;  // it waits for a thread
    workers_.emplace_back();
    Worker* worker = &workers_.back();
    try {
      worker->thread = std::thread([this, worker] { work(worker); });
      ++live_;
    } catch (const std::system_error&) {
      workers_.pop_back();
      // With no thread at all, nothing would ever take it.
      if (live_ == 0) {
        jobs_.pop_back();
        return false;
      }
    }
    return true;
  }

  bool endAtQuit(Clock::time_point deadline) {
    std::deque<Job> dropped;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      dropped.swap(jobs_);
      wake_.notify_all();
    }
    for (Job& job : dropped) job(false);
    dropped.clear();
    std::list<Worker> ended;
    bool all = false;
    {
      std::unique_lock lock(mutex_);
      all = changed_.wait_until(lock, deadline, [this] { return live_ == 0; });
      ended = takeEnded();
      // The ones still in a run are let go; their entries stay for them to
      // mark when they end.
      for (Worker& worker : workers_)
        if (worker.thread.joinable()) worker.thread.detach();
    }
    for (Worker& worker : ended)
      if (worker.thread.joinable()) worker.thread.join();
    return all;
  }

  void resume() {
    std::lock_guard lock(mutex_);
    stopping_ = false;
  }

  int running() {
    std::lock_guard lock(mutex_);
    return busy_;
  }

  int waiting() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(jobs_.size());
  }

  bool waitUntilNoneRuns(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [this] { return busy_ == 0 && jobs_.empty(); });
  }

 private:
  struct Worker {
    std::thread thread;
    bool ended = false;
  };

  void work(Worker* me) {
    pthread_setname_np(pthread_self(), "tessaly-proxy");
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!jobs_.empty()) {
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        ++busy_;
        lock.unlock();
        job(true);
        job = nullptr;  // what it holds goes outside the lock
        lock.lock();
        --busy_;
        changed_.notify_all();
        continue;
      }
      if (stopping_) break;
      ++idle_;
      wake_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
      --idle_;
    }
    me->ended = true;
    --live_;
    changed_.notify_all();
  }

  // Under the lock: the workers that ended, out of the list.
  std::list<Worker> takeEnded() {
    std::list<Worker> ended;
    for (auto it = workers_.begin(); it != workers_.end();) {
      auto next = std::next(it);
      if (it->ended) ended.splice(ended.end(), workers_, it);
      it = next;
    }
    return ended;
  }

  std::mutex mutex_;
  std::condition_variable wake_;     // a job came, or the quit
  std::condition_variable changed_;  // a job or a thread ended
  std::deque<Job> jobs_;
  std::list<Worker> workers_;
  int live_ = 0;
  int busy_ = 0;
  int idle_ = 0;
  bool stopping_ = false;
};

// Runs fn on the network thread with the choice, when it still exists.
void postTo(const std::weak_ptr<ProxyChoice>& weak, std::function<void(ProxyChoice&)> fn) {
  NetworkThread::shared().post([weak, fn = std::move(fn)] {
    if (auto choice = weak.lock()) fn(*choice);
  });
}

}  // namespace

// ---- the script's body

struct ProxyScriptBody::Decoder {
  std::unique_ptr<HttpContentDecoder> decoder;
  bool arrived = false;
};

ProxyScriptBody::ProxyScriptBody(const QStringList& codings) {
  auto decoder = HttpContentDecoder::forCodings(codings, &unreadableCoding_);
  if (decoder) decoder_ = std::make_unique<Decoder>(Decoder{std::move(decoder)});
}

ProxyScriptBody::~ProxyScriptBody() = default;

bool ProxyScriptBody::append(const QByteArray& bytes) {
  if (refused_) return false;
  if (bytes.isEmpty()) return true;
  auto refuse = [this](const QString& why) {
    refused_ = true;
    if (error_.isEmpty()) error_ = why;
    return false;
  };
  if (!unreadableCoding_.isEmpty())
    return refuse(QStringLiteral("the script came in the \"%1\" content coding, which is not read").arg(unreadableCoding_));
  auto keep = [this, &refuse](const QByteArray& out) {
    if (bytes_.size() + out.size() > PacScript::kMaxScriptBytes)
      return refuse(QStringLiteral("the script is longer than %1 bytes").arg(PacScript::kMaxScriptBytes));
    bytes_ += out;
    return true;
  };
  if (!decoder_) return keep(bytes);
  decoder_->arrived = true;
  QString why;
  if (!decoder_->decoder->decode(bytes, keep, &why)) return refuse(why);
  return true;
}

std::optional<QString> ProxyScriptBody::finish() {
  if (refused_) return std::nullopt;
  if (decoder_ && decoder_->arrived && !decoder_->decoder->isComplete()) {
    refused_ = true;
    error_ = QStringLiteral("the %1-coded script ends before its coded data does").arg(decoder_->decoder->coding());
    return std::nullopt;
  }
  return decodeText(bytes_);
}

QString ProxyScriptBody::decodeText(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(bytes);
}

// ---- the words of a request that went without its script

ErrorPtr withProxyScriptFailure(const ErrorPtr& error, const QString& scriptFailure) {
  if (!error || scriptFailure.isEmpty()) return error;
  QVariantMap info = error->userInfo();
  info.insert(kLocalizedDescriptionKey, QStringLiteral("%1; the request went without a proxy and failed: %2")
                                            .arg(scriptFailure, error->localizedDescription()));
  info.insert(kProxyScriptFailureKey, scriptFailure);
  return std::make_shared<const Error>(error->domain(), error->code(), std::move(info), error->underlyingError());
}

// ---- the choice

ProxyChoice::ProxyChoice(QUrl url, double timeoutSeconds, Done done)
    : url_(std::move(url)), timeoutSeconds_(timeoutSeconds), done_(std::move(done)) {}

ProxyChoice::~ProxyChoice() {
  // The last share went on some thread: nothing else reaches these now.
  if (download_) download_->cancel();
  if (guardTimer_) NetworkThread::shared().removeTimer(guardTimer_);
  if (fileRead_) ScriptFileReads::shared().cancel(fileRead_);
}

std::shared_ptr<ProxyChoice> ProxyChoice::choose(const QUrl& url, double timeoutSeconds, Done done) {
  std::shared_ptr<ProxyChoice> choice(new ProxyChoice(url, timeoutSeconds, std::move(done)));
  postTo(choice, [](ProxyChoice& c) {
    if (!c.ended_) c.chooseBySettings();
  });
  return choice;
}

std::shared_ptr<ProxyChoice> ProxyChoice::askScript(const QUrl& scriptURL, const QUrl& url, double timeoutSeconds,
                                                    Done done) {
  std::shared_ptr<ProxyChoice> choice(new ProxyChoice(url, timeoutSeconds, std::move(done)));
  choice->scriptURL_ = scriptURL;
  postTo(choice, [](ProxyChoice& c) {
    if (!c.ended_) c.fetchScript();
  });
  return choice;
}

void ProxyChoice::cancel() {
  ended_.store(true);
  NetworkThread::shared().run([weak = weak_from_this()] {
    if (auto c = weak.lock()) {
      c->disarmGuard();
      c->stopDownload();
      c->stopFileRead();
      c->done_ = nullptr;
    }
  });
}
ProxyEntry ProxyChoice::firstProxy(const QList<ProxyEntry>& entries) {
  if (entries.isEmpty()) return {};
  const ProxyEntry& first = entries.first();
  switch (first.type) {
    case ProxyEntry::Type::Http:
    case ProxyEntry::Type::Socks4:
    case ProxyEntry::Type::Socks5:
      if (!first.host.isEmpty() && first.port > 0 && first.port <= 65535) return first;
      return {};
    default: return {};
  }
}

HttpProxy ProxyChoice::transferProxy(const ProxyEntry& entry) {
  const ProxyEntry proxy = firstProxy({entry});
  HttpProxy out;
  switch (proxy.type) {
    case ProxyEntry::Type::Http: out.type = HttpProxy::Type::Http; break;
    case ProxyEntry::Type::Socks4: out.type = HttpProxy::Type::Socks4; break;
    case ProxyEntry::Type::Socks5: out.type = HttpProxy::Type::Socks5; break;
    default: return out;
  }
  out.host = proxy.host;
  out.port = static_cast<quint16>(proxy.port);
  return out;
}

double ProxyChoice::scriptFetchSeconds(double timeoutSeconds) {
  return timeoutSeconds > 0 ? std::min(timeoutSeconds, kMaxScriptFetchSeconds) : kMaxScriptFetchSeconds;
}

void ProxyChoice::chooseBySettings() {
  const auto proxies = SystemProxy::proxiesForURL(url_);
  if (!proxies) {
    give({}, true);
    return;
  }
  if (!proxies->isEmpty() && proxies->first().type == ProxyEntry::Type::AutoConfiguration) {
    scriptURL_ = proxies->first().autoConfigurationURL;
    fetchScript();
    return;
  }
  give(firstProxy(*proxies));
}

void ProxyChoice::fetchScript() {
  if (scriptURL_.isLocalFile()) {
    readScriptFile();
    return;
  }
  if (!isHttpScheme(scriptURL_)) {
    goDirect(QStringLiteral("is neither at an http or https address nor in a file"));
    return;
  }
  const double seconds = scriptFetchSeconds(timeoutSeconds_);
  armGuard(seconds, QStringLiteral("did not arrive within %1").arg(secondsWords(seconds)));
  startDownload(scriptURL_);
}

void ProxyChoice::startDownload(QUrl from) {
  downloadURL_ = from;
  downloadStatus_ = 0;
  redirectTo_.clear();
  body_.reset();
  HttpTransferRequest request;
  request.url = from;
  // The script says which proxy to use: it is fetched straight from its server.
  request.proxy = HttpProxy{};
  if (timeoutSeconds_ > 0) request.stallTimeoutSeconds = timeoutSeconds_;
  std::weak_ptr<ProxyChoice> weak = weak_from_this();
  HttpTransferCallbacks callbacks;
  callbacks.onResponse = [weak](const HttpResponseHead& head) {
    if (auto c = weak.lock()) c->downloadHead(head);
  };
  callbacks.onData = [weak](const QByteArray& bytes) {
    if (auto c = weak.lock()) c->downloadData(bytes);
  };
  callbacks.onFinished = [weak](const HttpTransferResult& result) {
    if (auto c = weak.lock()) c->downloadFinished(result);
  };
  // No context: the reports come on the network thread, where this lives.
  download_ = HttpTransfer::start(std::move(request), std::move(callbacks));
}

void ProxyChoice::downloadHead(const HttpResponseHead& head) {
  downloadStatus_ = head.statusCode;
  redirectTo_.clear();
  const int s = head.statusCode;
  const QString location = head.headers.value(QStringLiteral("Location"));
  if ((s == 301 || s == 302 || s == 303 || s == 307 || s == 308) && !location.isEmpty())
    redirectTo_ = downloadURL_.resolved(QUrl(location));
  body_ = std::make_unique<ProxyScriptBody>(head.contentCodings());
}

void ProxyChoice::downloadData(const QByteArray& bytes) {
  if (!redirectTo_.isEmpty()) return;  // a redirect's own body is not the script
  if (downloadStatus_ < 200 || downloadStatus_ > 299) {
    goDirect(fetchRefusal(QStringLiteral("its server answered %1").arg(downloadStatus_)));
    return;
  }
  if (!body_->append(bytes))
    goDirect(fetchRefusal(body_->error()));
}

void ProxyChoice::downloadFinished(const HttpTransferResult& result) {
  download_.reset();
  if (!result.ok() || !body_) {
    goDirect(fetchRefusal(result.message.isEmpty() ? QStringLiteral("no answer") : result.message));
    return;
  }
  if (!redirectTo_.isEmpty()) {
    if (++redirects_ > kMaxScriptRedirects || !isHttpScheme(redirectTo_)) {
      goDirect(QStringLiteral("was redirected too often or away from http and https"));
      return;
    }
    startDownload(redirectTo_);
    return;
  }
  if (downloadStatus_ < 200 || downloadStatus_ > 299) {
    goDirect(fetchRefusal(QStringLiteral("its server answered %1").arg(downloadStatus_)));
    return;
  }
  const std::optional<QString> script = body_->finish();
  if (!script) {
    goDirect(fetchRefusal(body_->error()));
    return;
  }
  disarmGuard();
  runScript(*script);
}

void ProxyChoice::readScriptFile() {
  const QString path = scriptURL_.toLocalFile();
  const double seconds = scriptFetchSeconds(timeoutSeconds_);
  const QString late = QStringLiteral("was not read within %1").arg(secondsWords(seconds));
  // The read starts now, in a process of its own: it waits for no thread,
  // and one that never ends is killed at the deadline.
  armGuard(seconds, late);
  std::weak_ptr<ProxyChoice> weak = weak_from_this();
  fileRead_ = ScriptFileReads::shared().start(
      path, PacScript::kMaxScriptBytes,
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)),
      [weak, late](pac_file_read::Result result) {
        postTo(weak, [late, result = std::move(result)](ProxyChoice& c) {
          if (c.ended_) return;
          c.fileRead_ = 0;
          if (!result.bytes) {
            c.goDirect(result.late ? late : QStringLiteral("could not be read: %1").arg(result.why));
            return;
          }
          c.disarmGuard();
          c.runScript(ProxyScriptBody::decodeText(*result.bytes));
        });
      });
  if (!fileRead_) goDirect(QStringLiteral("was not read: the application is quitting (or no thread could be started)"));
}

void ProxyChoice::runScript(const QString& script) {
  const QUrl url = url_;
  // The run's bound counts from here: a wait for a thread is part of it.
  const auto endBy = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(kRunGiveUpSeconds - kRunReapSeconds));
  armRunGuard();
  std::weak_ptr<ProxyChoice> weak = weak_from_this();
  const bool taken = ScriptThreads::shared().submit([weak, script, url, endBy](bool run) {
    if (!run) {
      postTo(weak, [](ProxyChoice& c) { c.goDirect(QStringLiteral("was not run: the application is quitting")); });
      return;
    }
    runScriptHere(weak, script, url, endBy);
  });
  if (!taken) goDirect(QStringLiteral("was not run: the application is quitting (or no thread could be started)"));
}

void ProxyChoice::runScriptHere(const std::weak_ptr<ProxyChoice>& weak, const QString& script, const QUrl& url,
                                Clock::time_point endBy) {
  {
    auto c = weak.lock();
    // Given up meanwhile (its request's bound passed while it waited for a
    // thread, or it was cancelled): the thread goes on to the next.
    if (!c || c->ended_) return;
    c->runStarted_ = true;
  }
  if (script.trimmed().isEmpty()) {
    postTo(weak, [](ProxyChoice& c) { c.goDirect(QStringLiteral("is empty")); });
    return;
  }
  QString error;
  const std::optional<QString> answer =
      PacScript::findProxyForURL(script, url, PacScript::kDefaultTimeLimitMs, &error, endBy);
  if (!answer) {
    // PacScript's words name "The proxy script"; here it is named by its
    // address, once.
    const QString subject = QStringLiteral("The proxy script ");
    QString why;
    if (error.startsWith(QStringLiteral("The proxy script's ")))
      why = QStringLiteral("could not be run: its ") + error.mid(subject.size() + 2);
    else if (error.startsWith(subject))
      why = error.mid(subject.size());
    else
      why = QStringLiteral("failed: ") + error;
    postTo(weak, [why](ProxyChoice& c) { c.goDirect(why); });
    return;
  }
  const QList<ProxyEntry> entries = PacScript::parseAnswer(*answer);
  if (entries.isEmpty()) {
    // An answer, but not one entry of it could be used ("DIRECT" would be).
    QString quoted = answer->simplified();
    if (quoted.size() > kQuotedAnswerChars) quoted = quoted.left(kQuotedAnswerChars) + QStringLiteral("...");
    const QString why = QStringLiteral("answered nothing usable (\"%1\")").arg(quoted);
    postTo(weak, [why](ProxyChoice& c) { c.goDirect(why); });
    return;
  }
  const ProxyEntry proxy = firstProxy(entries);
  postTo(weak, [proxy](ProxyChoice& c) { c.give(proxy); });
}

void ProxyChoice::armRunGuard() {
  disarmGuard();
  if (ended_) return;
  guardTimer_ = NetworkThread::shared().addTimer(kRunGiveUpSeconds, false, [weak = weak_from_this()] {
    auto c = weak.lock();
    if (!c) return;
    c->guardTimer_ = 0;
    // Still waiting for a thread: the runs ahead of it held them all.
    c->goDirect(c->runStarted_
                    ? QStringLiteral("did not answer within %1").arg(secondsWords(kRunGiveUpSeconds))
                    : QStringLiteral("did not get to run within %1: the %2 proxy scripts that may run at once were "
                                     "all running")
                          .arg(secondsWords(kRunGiveUpSeconds))
                          .arg(kMaxScriptThreads));
  });
}

void ProxyChoice::armGuard(double seconds, const QString& why) {
  disarmGuard();
  if (ended_) return;
  guardTimer_ = NetworkThread::shared().addTimer(seconds, false, [weak = weak_from_this(), why] {
    if (auto c = weak.lock()) {
      c->guardTimer_ = 0;
      c->goDirect(why);
    }
  });
}

void ProxyChoice::disarmGuard() {
  if (!guardTimer_) return;
  NetworkThread::shared().removeTimer(guardTimer_);
  guardTimer_ = 0;
}

void ProxyChoice::stopDownload() {
  if (!download_) return;
  download_->cancel();
  download_.reset();
}

void ProxyChoice::stopFileRead() {
  if (!fileRead_) return;
  ScriptFileReads::shared().cancel(fileRead_);
  fileRead_ = 0;
}

void ProxyChoice::give(ProxyEntry proxy, bool settingsUnreadable, QString scriptFailure) {
  disarmGuard();
  stopDownload();
  stopFileRead();
  Done done = std::move(done_);
  done_ = nullptr;
  if (ended_.exchange(true) || !done) return;
  done(Answer{std::move(proxy), scriptURL_, settingsUnreadable, std::move(scriptFailure)});
}

QString ProxyChoice::scriptAddress() const { return shown(scriptURL_); }

QString ProxyChoice::fetchRefusal(const QString& why) const {
  if (downloadURL_.isEmpty() || downloadURL_ == scriptURL_) return QStringLiteral("could not be fetched: %1").arg(why);
  return QStringLiteral("could not be fetched from %1, where it was redirected: %2").arg(shown(downloadURL_), why);
}

void ProxyChoice::goDirect(const QString& why) {
  if (ended_) return;
  const QString words = QStringLiteral("The proxy script %1 %2").arg(scriptAddress(), why);
  qCWarning(lcProxyChoice).noquote() << "Going without a proxy:" << words;
  give({}, false, words);
}

// ---- the threads, for the quit and the tests

bool ProxyChoice::endScriptRunsAtQuit(std::chrono::steady_clock::time_point deadline) {
  // The reads first: what they would have handed on is answered direct now.
  const bool readsEnded = ScriptFileReads::shared().endAtQuit(deadline);
  const bool threadsEnded = ScriptThreads::shared().endAtQuit(deadline);
  return readsEnded && threadsEnded;
}

void ProxyChoice::resumeScriptRunsForTesting() {
  ScriptFileReads::shared().resume();
  ScriptThreads::shared().resume();
}

int ProxyChoice::scriptsRunning() { return ScriptThreads::shared().running(); }

int ProxyChoice::scriptsBeingRead() { return ScriptFileReads::shared().underWay(); }

int ProxyChoice::scriptsWaiting() { return ScriptThreads::shared().waiting(); }

bool ProxyChoice::waitUntilNoScriptRuns(std::chrono::steady_clock::time_point deadline) {
  // A read that ends hands its script on to a run: the two are looked at
  // until both are idle at once.
  for (;;) {
    if (!ScriptFileReads::shared().waitUntilNone(deadline)) return false;
    if (!ScriptThreads::shared().waitUntilNoneRuns(deadline)) return false;
    if (ScriptFileReads::shared().underWay() == 0) return true;
  }
}

void ProxyChoice::setScriptFileReaderForTesting(const QString& program) {
  ScriptFileReads::setReaderProgramForTesting(program);
}

}  // namespace tessaly

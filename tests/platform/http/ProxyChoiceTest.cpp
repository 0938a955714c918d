// The proxy choice both HTTP roads ask: how a proxy script is had (over
// http(s), within its bounds, or from a regular file only), that its runs
// never wait for the shared pool, and how the quit ends them.

#include "ProxyScriptFaults.h"
#include "LoopbackServer.h"
#include "TestSupport.h"

#include "platform/Dispatch.h"
#include "platform/http/PacScript.h"
#include "platform/http/ProxyChoice.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QThreadPool>

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

using namespace tessaly;
using tessaly::test::LoopbackServer;

namespace {

using Clock = std::chrono::steady_clock;

ProxyEntry httpProxyAt(int port) { return ProxyEntry{ProxyEntry::Type::Http, QStringLiteral("127.0.0.1"), port, {}}; }

// One choice's answer, handed over from the network thread.
struct Asked {
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<ProxyChoice::Answer> answer;

  ProxyChoice::Done done() {
    return [this](const ProxyChoice::Answer& a) {
      std::lock_guard lock(mutex);
      answer = a;
      answered.notify_all();
    };
  }
  bool wait(std::chrono::seconds idle = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex);
    return answered.wait_for(lock, test::hangGuard(idle), [this] { return answer.has_value(); });
  }
  ProxyEntry proxy() {
    std::lock_guard lock(mutex);
    return answer ? answer->proxy : ProxyEntry{ProxyEntry::Type::AutoConfiguration, {}, 0, {}};
  }
  bool hasAnswer() {
    std::lock_guard lock(mutex);
    return answer.has_value();
  }
};

std::string scriptAnswering(const std::string& answer) {
  return "function FindProxyForURL(url, host) { return '" + answer + "'; }\n";
}

QString writeFile(const QString& name, const QByteArray& bytes) {
  const QString path = test::freshDir("proxy-choice-" + name) + "/" + name;
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(bytes);
  return path;
}

// `script` padded with a comment to exactly `size` bytes.
QByteArray paddedTo(const std::string& script, qsizetype size) {
  QByteArray bytes = QByteArray::fromStdString(script) + "//";
  bytes += QByteArray(size - bytes.size() - 1, 'x') + "\n";
  return bytes;
}

TEST(ProxyChoice, ReadsAScriptFileOnlyWhenItIsARegularFileWithinTheLimit) {
  const std::string script = scriptAnswering("PROXY 127.0.0.1:3128");
  const QString pipe = test::freshDir("proxy-choice-pipe") + "/proxy.pac";
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  struct Row {
    const char* what;
    QString path;
    ProxyEntry expected;
    QString failure;  // what follows the script's address in the answer's words
  };
  const QList<Row> rows = {
      {"a regular file", writeFile("plain.pac", QByteArray::fromStdString(script)), httpProxyAt(3128), {}},
      {"at the limit", writeFile("full.pac", paddedTo(script, PacScript::kMaxScriptBytes)), httpProxyAt(3128), {}},
      {"a byte past the limit", writeFile("over.pac", paddedTo(script, PacScript::kMaxScriptBytes + 1)), ProxyEntry{},
       "could not be read: it is longer than 1048576 bytes"},
      {"a named pipe without a writer", pipe, ProxyEntry{}, "could not be read: it is a named pipe, not a file"},
      {"a device", QStringLiteral("/dev/zero"), ProxyEntry{}, "could not be read: it is a device, not a file"},
      {"a folder", test::freshDir("proxy-choice-folder"), ProxyEntry{}, "could not be read: it is a folder, not a file"},
      {"a missing file", test::scratchDir() + "/no such script.pac", ProxyEntry{},
       "could not be read: No such file or directory"},
      {"an empty file", writeFile("empty.pac", {}), ProxyEntry{}, "is empty"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Asked asked;
    const QUrl scriptURL = QUrl::fromLocalFile(row.path);
    auto choice = ProxyChoice::askScript(scriptURL, QUrl("http://far.example/"), 60, asked.done());
    ASSERT_TRUE(asked.wait());
    EXPECT_EQ(asked.proxy(), row.expected);
    EXPECT_EQ(asked.answer->scriptURL, scriptURL);
    EXPECT_EQ(asked.answer->scriptFailure.toStdString(),
              row.failure.isEmpty() ? std::string()
                                    : ("The proxy script " + scriptURL.toDisplayString() + " " + row.failure).toStdString());
  }
  // None of them left a read under way, or a reader unreaped.
  EXPECT_TRUE(ProxyChoice::waitUntilNoScriptRuns(Clock::now() + test::hangGuard(std::chrono::seconds(30))));
  EXPECT_TRUE(test::waitUntil([] { return test::scriptReadersLeft() == 0; }));
}

TEST(ProxyChoice, AHealthyScriptRunsBesideReadsThatNeverEnd) {
  // As many reads that never end as there are script threads, each asked
  // with the longest deadline a script may have; then a healthy script.
  test::HangingScriptFiles hanging(ProxyChoice::kMaxScriptThreads);
  ASSERT_TRUE(hanging.ready());
  std::vector<std::unique_ptr<Asked>> hung;
  std::vector<std::shared_ptr<ProxyChoice>> choices;
  for (int i = 0; i < ProxyChoice::kMaxScriptThreads; ++i) {
    hung.push_back(std::make_unique<Asked>());
    choices.push_back(ProxyChoice::askScript(hanging.url(i), QUrl("http://far.example/"),
                                             ProxyChoice::kMaxScriptFetchSeconds, hung.back()->done()));
  }
  ASSERT_TRUE(test::waitUntil([] { return test::scriptReadersLeft() == ProxyChoice::kMaxScriptThreads; }));
  const QString healthy = writeFile("healthy.pac", QByteArray::fromStdString(scriptAnswering("PROXY 127.0.0.1:8080")));
  Asked asked;
  auto choice = ProxyChoice::askScript(QUrl::fromLocalFile(healthy), QUrl("http://far.example/"), 60, asked.done());
  ASSERT_TRUE(asked.wait());
  EXPECT_EQ(asked.proxy(), httpProxyAt(8080));
  EXPECT_TRUE(asked.answer->scriptFailure.isEmpty());
  // The hung reads are still under way beside it (their deadline is far).
  for (auto& h : hung) {
    std::lock_guard lock(h->mutex);
    EXPECT_FALSE(h->answer.has_value());
  }
  // Given up by their owners, their readers are killed and reaped.
  for (auto& c : choices) c->cancel();
  EXPECT_TRUE(ProxyChoice::waitUntilNoScriptRuns(Clock::now() + test::hangGuard(std::chrono::seconds(30))));
  EXPECT_TRUE(test::waitUntil([] { return test::scriptReadersLeft() == 0; }));
}

TEST(ProxyChoice, AReadThatNeverEndsEndsByItsDeadlineNamingIt) {
  test::HangingScriptFiles hanging(2);
  ASSERT_TRUE(hanging.ready());
  // Two owners' time-outs, two deadlines.
  const double seconds[] = {1, 2};
  std::vector<std::unique_ptr<Asked>> asked;
  std::vector<std::shared_ptr<ProxyChoice>> choices;
  for (int i = 0; i < 2; ++i) {
    asked.push_back(std::make_unique<Asked>());
    choices.push_back(
        ProxyChoice::askScript(hanging.url(i), QUrl("http://far.example/"), seconds[i], asked.back()->done()));
  }
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(asked[i]->wait());
    EXPECT_EQ(asked[i]->proxy(), ProxyEntry{});
    EXPECT_EQ(asked[i]->answer->scriptFailure.toStdString(),
              QString("The proxy script %1 was not read within %2")
                  .arg(hanging.url(i).toDisplayString(), i == 0 ? "1 second" : "2 seconds")
                  .toStdString());
  }
  // Killed and reaped: no reader of theirs is left.
  EXPECT_TRUE(test::waitUntil([] { return test::scriptReadersLeft() == 0; }));
  EXPECT_EQ(ProxyChoice::scriptsBeingRead(), 0);
}

TEST(ProxyChoice, DownloadsAScriptStraightFromItsServerWithinItsBounds) {
  const std::string script = scriptAnswering("PROXY 127.0.0.1:3128");
  LoopbackServer server;
  auto& s = server.server();
  s.Get("/plain.pac", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(script, "application/x-ns-proxy-autoconfig");
  });
  s.Get("/gzip.pac", [&](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Encoding", "gzip");
    res.set_content(test::zlibCompressed(script), "application/x-ns-proxy-autoconfig");
  });
  s.Get("/moved.pac", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/plain.pac");
  });
  s.Get("/loop.pac", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/loop.pac");
  });
  s.Get("/to-file.pac", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "file:///etc/passwd");
  });
  s.Get("/missing.pac", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content(script, "application/x-ns-proxy-autoconfig");
  });
  s.Get("/long.pac", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(paddedTo(script, PacScript::kMaxScriptBytes + 1).toStdString(), "application/x-ns-proxy-autoconfig");
  });
  s.Get("/long-once-inflated.pac", [&](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Encoding", "gzip");
    res.set_content(test::zlibCompressed(paddedTo(script, PacScript::kMaxScriptBytes + 1).toStdString()),
                    "application/x-ns-proxy-autoconfig");
  });
  s.Get("/cut.pac", [&](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Encoding", "gzip");
    const std::string whole = test::zlibCompressed(script);
    res.set_content(whole.substr(0, whole.size() / 2), "application/x-ns-proxy-autoconfig");
  });
  server.start();
  ASSERT_TRUE(test::waitUntil([&] { return server.server().is_running(); }));
  struct Row {
    const char* path;
    ProxyEntry expected;
  };
  const QList<Row> rows = {
      {"/plain.pac", httpProxyAt(3128)},
      {"/gzip.pac", httpProxyAt(3128)},
      {"/moved.pac", httpProxyAt(3128)},
      {"/loop.pac", ProxyEntry{}},
      {"/to-file.pac", ProxyEntry{}},
      {"/missing.pac", ProxyEntry{}},
      {"/long.pac", ProxyEntry{}},
      {"/long-once-inflated.pac", ProxyEntry{}},
      {"/cut.pac", ProxyEntry{}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    Asked asked;
    auto choice = ProxyChoice::askScript(QUrl(server.url(row.path)), QUrl("http://far.example/"), 60, asked.done());
    ASSERT_TRUE(asked.wait());
    EXPECT_EQ(asked.proxy(), row.expected);
  }
}

TEST(ProxyChoice, RunsScriptsOnItsOwnThreadsWhileTheSharedPoolIsBusy) {
  // Every thread of the shared pool is held until the end of the test.
  struct Hold {
    std::mutex mutex;
    std::condition_variable changed;
    int holding = 0;
    bool released = false;
  };
  auto hold = std::make_shared<Hold>();
  const int poolSize = Dispatch::globalPool().maxThreadCount();
  for (int i = 0; i < poolSize; ++i) {
    Dispatch::asyncGlobal([hold] {
      std::unique_lock lock(hold->mutex);
      ++hold->holding;
      hold->changed.notify_all();
      hold->changed.wait_for(lock, test::hangGuard(std::chrono::seconds(60)), [&] { return hold->released; });
      --hold->holding;
      hold->changed.notify_all();
    });
  }
  auto release = [hold] {
    std::unique_lock lock(hold->mutex);
    hold->released = true;
    hold->changed.notify_all();
    return hold->changed.wait_for(lock, test::hangGuard(std::chrono::seconds(60)), [&] { return hold->holding == 0; });
  };
  {
    std::unique_lock lock(hold->mutex);
    ASSERT_TRUE(hold->changed.wait_for(lock, test::hangGuard(std::chrono::seconds(60)),
                                       [&] { return hold->holding == poolSize; }));
  }
  const QString path = writeFile("busy.pac", QByteArray::fromStdString(scriptAnswering("PROXY 127.0.0.1:8080")));
  Asked asked;
  auto choice = ProxyChoice::askScript(QUrl::fromLocalFile(path), QUrl("http://far.example/"), 60, asked.done());
  const bool answered = asked.wait();
  EXPECT_TRUE(release());
  ASSERT_TRUE(answered);
  EXPECT_EQ(asked.proxy(), httpProxyAt(8080));
}

TEST(ProxyChoice, TheQuitDropsWaitingScriptsAndLeavesNoneToRunAfterIt) {
  // Scripts that run until their time limit stops them fill the threads;
  // one more, which would name a proxy, waits for a thread. (Files are read
  // side by side, so the one more is asked once the others run.)
  const QString runaway = writeFile("forever.pac", "function FindProxyForURL(url, host) { for (;;) {} }\n");
  const QString naming = writeFile("naming.pac", QByteArray::fromStdString(scriptAnswering("PROXY 127.0.0.1:8080")));
  // A runaway's 2 s can pass on a loaded machine before the quit comes, and
  // the script that waited then runs before it: such a try shows nothing
  // of the quit, and is made again.
  for (int attempt = 1;; ++attempt) {
    ASSERT_LE(attempt, 5) << "in every try a runaway ended before the quit came";
    SCOPED_TRACE(attempt);
    ASSERT_TRUE(ProxyChoice::waitUntilNoScriptRuns(Clock::now() + test::hangGuard(std::chrono::seconds(60))));
    std::vector<std::unique_ptr<Asked>> asked;
    std::vector<std::shared_ptr<ProxyChoice>> choices;
    for (int i = 0; i <= ProxyChoice::kMaxScriptThreads; ++i) {
      if (i == ProxyChoice::kMaxScriptThreads)
        ASSERT_TRUE(test::waitUntil([] { return ProxyChoice::scriptsRunning() == ProxyChoice::kMaxScriptThreads; }));
      asked.push_back(std::make_unique<Asked>());
      const QString& script = i < ProxyChoice::kMaxScriptThreads ? runaway : naming;
      choices.push_back(
          ProxyChoice::askScript(QUrl::fromLocalFile(script), QUrl("http://far.example/"), 60, asked.back()->done()));
    }
    // Every thread running a runaway and the one more waiting; or a runaway
    // at its limit already.
    const auto runawayEnded = [&asked] {
      for (int i = 0; i < ProxyChoice::kMaxScriptThreads; ++i)
        if (asked[i]->hasAnswer()) return true;
      return false;
    };
    ASSERT_TRUE(test::waitUntil([&] {
      return (ProxyChoice::scriptsRunning() == ProxyChoice::kMaxScriptThreads && ProxyChoice::scriptsWaiting() == 1) ||
             runawayEnded();
    }));
    struct Resume {
      ~Resume() { ProxyChoice::resumeScriptRunsForTesting(); }
    } resumeAfterwards;
    // The runs are under way: a quit that cannot wait leaves them running.
    const bool waitedAtTheQuit = ProxyChoice::scriptsWaiting() == 1 && !runawayEnded();
    const bool allEnded = ProxyChoice::endScriptRunsAtQuit(Clock::now());
    // One asked after the quit never runs: it goes without a proxy.
    Asked late;
    auto lateChoice = ProxyChoice::askScript(QUrl::fromLocalFile(naming), QUrl("http://far.example/"), 60, late.done());
    ASSERT_TRUE(late.wait());
    EXPECT_EQ(late.proxy(), ProxyEntry{});
    bool named = false;
    for (auto& a : asked) {
      ASSERT_TRUE(a->wait());
      named = named || a->proxy() != ProxyEntry{};
    }
    // The runs end by their own bound; a quit then finds every thread ended.
    EXPECT_TRUE(ProxyChoice::waitUntilNoScriptRuns(Clock::now() + test::hangGuard(std::chrono::seconds(60))));
    EXPECT_TRUE(ProxyChoice::endScriptRunsAtQuit(Clock::now() + test::hangGuard(std::chrono::seconds(10))));
    if (!waitedAtTheQuit) continue;
    // The script that waited at the quit never ran: every request went
    // without a proxy.
    EXPECT_FALSE(allEnded);
    EXPECT_FALSE(named) << "a script that waited at the quit ran after it";
    break;
  }
}

}  // namespace

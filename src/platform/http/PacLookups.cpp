#include "platform/http/PacLookups.h"

#include "platform/Dispatch.h"
#include "platform/http/PacProtocol.h"

#include <QString>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace tessaly::pac_lookups {

namespace {

using Clock = std::chrono::steady_clock;

// Labels of 1 to 63 letters, digits, '-' and '_', none beginning or ending
// with '-', 253 characters at most, a final dot allowed. (By hand, not by a
// shared regular expression: the runs of several threads ask at once.)
bool isHostName(const QString& host) {
  if (host.isEmpty() || host.size() > 253) return false;
  const QStringView labels = host.endsWith(u'.') ? QStringView(host).chopped(1) : QStringView(host);
  if (labels.isEmpty()) return false;
  for (const QStringView label : labels.tokenize(u'.')) {
    if (label.isEmpty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-') return false;
    for (const QChar c : label)
      if (!(c.unicode() < 128 && (c.isLetterOrNumber() || c == u'-' || c == u'_'))) return false;
  }
  return true;
}

QByteArray systemLookup(const QByteArray& name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  if (getaddrinfo(name.constData(), nullptr, &hints, &result) != 0) return {};
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr, text, sizeof text);
  freeaddrinfo(result);
  return text;
}

struct Lookup {
  QByteArray name;
  bool finished = false;
  QByteArray address;
  std::condition_variable done;
};

// What the lookup threads share with the callers.
struct Threads {
  std::mutex mutex;
  std::condition_variable work;
  // Lookups waiting for a thread; a waiter that gives up takes its own out.
  std::deque<std::shared_ptr<Lookup>> queue;
  int started = 0;  // never more than kMaxThreads
  int idle = 0;     // waiting for work
  Resolver resolver;
};

Threads& shared() {
  // For the life of the process: a thread held up in the system's resolver
  // is never waited for, so nothing here is ever torn down.
  static Threads* const threads = new Threads;
  return *threads;
}

void serve(Threads* t) {
  for (;;) {
    std::shared_ptr<Lookup> lookup;
    Resolver resolver;
    {
      std::unique_lock lock(t->mutex);
      t->work.wait(lock, [&] { return !t->queue.empty(); });
      lookup = std::move(t->queue.front());
      t->queue.pop_front();
      --t->idle;
      resolver = t->resolver;
    }
    QByteArray address = resolver ? resolver(lookup->name) : systemLookup(lookup->name);
    {
      std::lock_guard lock(t->mutex);
      lookup->finished = true;
      lookup->address = std::move(address);
      ++t->idle;
    }
    lookup->done.notify_all();
  }
}

}  // namespace

bool validHost(const QString& host) {
  if (host.startsWith('[') && host.endsWith(']')) {
    in6_addr a{};
    return inet_pton(AF_INET6, host.mid(1, host.size() - 2).toLatin1().constData(), &a) == 1;
  }
  return pac_protocol::numericHost(host) != pac_protocol::NumericHost::Invalid && isHostName(host);
}

QByteArray resolve(const QByteArray& name, Clock::time_point deadline) {
  const QString host = QString::fromUtf8(name);
  switch (pac_protocol::numericHost(host)) {
    case pac_protocol::NumericHost::Address: return name;
    case pac_protocol::NumericHost::Invalid: return {};
    case pac_protocol::NumericHost::Name: break;
  }
  if (!isHostName(host)) return {};
  Threads* t = &shared();
  auto lookup = std::make_shared<Lookup>();
  lookup->name = name;
  std::unique_lock lock(t->mutex);
  t->queue.push_back(lookup);
  // A thread for each lookup waiting, as far as the bound allows.
  if (qsizetype(t->queue.size()) > t->idle && t->started < kMaxThreads) {
    ++t->started;
    ++t->idle;
    Dispatch::detachThread([t] { serve(t); }, QStringLiteral("tessaly-pac-dns"));
  }
  t->work.notify_one();
  if (lookup->done.wait_until(lock, deadline, [&] { return lookup->finished; })) return lookup->address;
  // Too late: taken out if no thread has it yet; one that has it finishes
  // it for no one.
  if (const auto waiting = std::find(t->queue.begin(), t->queue.end(), lookup); waiting != t->queue.end())
    t->queue.erase(waiting);
  return {};
}

int threads() {
  Threads& t = shared();
  std::lock_guard lock(t.mutex);
  return t.started;
}

void setResolverForTesting(Resolver resolver) {
  Threads& t = shared();
  std::lock_guard lock(t.mutex);
  t.resolver = std::move(resolver);
}

}  // namespace tessaly::pac_lookups

// The tests' faults (TestFaults.h), built into the tests' helper alone.

#ifndef TESSALY_DECODE_HELPER_TEST_FAULTS
#error "The faults are built into the tests' helper alone (tessaly-decode-helper-faults)."
#endif

#include "platform/decode/helper/TestFaults.h"

#include "platform/decode/helper/AllocationWatch.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessaly::decode_helper {

namespace {

const QByteArray& askedFault() {
  static const QByteArray fault = qgetenv("TESSALY_DECODE_HELPER_FAULT");
  return fault;
}

// The fault asked (what comes before the colon) when the file `name`
// contains the NAME after it; empty otherwise.
QByteArray faultFor(const QString& name) {
  const QByteArray& fault = askedFault();
  const qsizetype colon = fault.indexOf(':');
  if (colon <= 0 || !name.contains(QString::fromUtf8(fault.mid(colon + 1)))) return {};
  return fault.left(colon);
}

// The fault armed to strike once a request has been answered honestly.
QByteArray g_afterAnswer;

// Waits until the named pipe at `name` + ".gate" has been opened and closed
// by a writer (none there: no wait).
void waitOnGate(const QString& name) {
  const int gate = ::open(QFile::encodeName(name + QStringLiteral(".gate")).constData(), O_RDONLY | O_CLOEXEC);
  char byte;
  for (ssize_t n = 1; gate >= 0 && (n > 0 || (n < 0 && errno == EINTR));) n = ::read(gate, &byte, 1);
  if (gate >= 0) ::close(gate);
}

[[noreturn]] void spin() {
  volatile unsigned long spins = 0;
  for (;;) spins = spins + 1;
}

}  // namespace

QByteArray injectFault(const QString& name, long long memoryBytes) {
  const QByteArray what = faultFor(name);
  if (what.isEmpty() || what.startsWith("stream-") || what.startsWith("lie-")) return {};
  if (what == "crash") std::abort();
  if (what == "memory-error") {
    char* volatile block = static_cast<char*>(std::malloc(16));
    std::free(block);
    const volatile char stale = *block;
    (void)stale;
    std::abort();
  }
  if (what == "stall") waitOnGate(name);
  if (what == "hold") {
    // Half the bound, written, held until the gate is passed (kept in a
    // volatile, so the compiler cannot leave the unread block out).
    const size_t size = size_t(memoryBytes / 2);
    void* volatile block = std::malloc(size);
    if (block) std::memset(block, 1, size);
    waitOnGate(name);
    std::free(block);
  }
  if (what == "spoil-deny" || what == "spoil-grant") {
    spoilSharedBudget(what == "spoil-deny");
    waitOnGate(name);
  }
  if (what == "rawheap") {
    // Taken while the request is served, where the application neither
    // measures memory nor counts processor time against the helper: once it
    // has answered it holds them and uses nothing, so only its memory can
    // end it, however slowly a loaded machine makes new pages.
    const size_t size = size_t(memoryBytes / 4 * 3);
    void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) std::abort();
    for (size_t at = 0; at < size; at += 4096) static_cast<volatile char*>(pages)[at] = 'r';
  }
  if (what == "spin-after" || what == "refill") g_afterAnswer = what;
  if (what == "hang") spin();
  if (what == "hog") {
    // Twice the bound in one block, written: past any limit that holds.
    const size_t size = size_t(2 * memoryBytes);
    if (void* block = std::malloc(size)) {
      std::memset(block, 1, size);
      std::free(block);
    }
  }
  return what;
}

// "spin-after" raises what it can (its processor-time limit to the hard
// one, its alarm cancelled) and spins; "refill" fills its reply file again
// each time the application gives its pages back, using no processor
// between, as a helper taken over by a file might act; neither returns.
void strikeAfterAnswer(int replyFile) {
  if (g_afterAnswer.isEmpty()) return;
  if (g_afterAnswer == "spin-after") {
    rlimit limit{};
    if (getrlimit(RLIMIT_CPU, &limit) == 0) {
      limit.rlim_cur = limit.rlim_max;
      setrlimit(RLIMIT_CPU, &limit);
    }
    alarm(0);
    spin();
  }
  struct stat st {};
  const size_t size = replyFile >= 0 && fstat(replyFile, &st) == 0 ? size_t(st.st_size) : 0;
  std::vector<char> block(size_t(1) << 20, 'r');
  for (;;) {
    alarm(0);
    // No data where its answer was: the application has given the pages back.
    if (size > 0 && lseek(replyFile, 0, SEEK_DATA) < 0)
      for (size_t at = 0; at < size; at += block.size())
        if (pwrite(replyFile, block.data(), std::min(block.size(), size - at), off_t(at)) < 0) break;
    usleep(5000);
  }
}

QByteArray streamFault(const QString& path) {
  const QByteArray what = faultFor(path);
  return what.startsWith("stream-") ? what.mid(7) : QByteArray();
}

void strikeStream(const QByteArray& fault, const QString& path) {
  if (fault == "crash") std::abort();
  if (fault == "stall") waitOnGate(path);
  if (fault == "hang") spin();
}

void paceStreamPicture(const QByteArray& fault) {
  if (fault != "busy") return;
  // Spins on this thread until it has used kBusyPictureMilliseconds of
  // processor time.
  constexpr long long kBusyPictureMilliseconds = 100;
  timespec start{}, now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
  const long long until = (long long)start.tv_sec * 1000000000LL + start.tv_nsec + kBusyPictureMilliseconds * 1000000LL;
  volatile unsigned long spins = 0;
  do {
    for (int i = 0; i < 10000; ++i) spins = spins + 1;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  } while ((long long)now.tv_sec * 1000000000LL + now.tv_nsec < until);
}

bool faultOpensGates() {
  for (const char* gate : {"stall:", "hold:", "spoil-deny:", "spoil-grant:", "stream-stall:"})
    if (askedFault().startsWith(gate)) return true;
  return false;
}

bool landlockLeftOut() { return qEnvironmentVariableIsSet("TESSALY_DECODE_HELPER_NO_LANDLOCK"); }

}  // namespace tessaly::decode_helper

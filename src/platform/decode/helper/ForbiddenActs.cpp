// The "escape" fault (TestFaults.h): a ready helper tries each act its
// confinement refuses, and answers with what happened. Built into the tests'
// helper alone.

#ifndef TESSALY_DECODE_HELPER_TEST_FAULTS
#error "The faults are built into the tests' helper alone (tessaly-decode-helper-faults)."
#endif

#include "platform/decode/helper/TestFaults.h"

#include "platform/decode/helper/HelperSandbox.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <linux/perf_event.h>
#include <mqueue.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/msg.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <system_error>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tessaly::decode_helper {

namespace {

QString systemErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A field of the helper's status line (/proc/self/stat), counted from 1 as
// the kernel's documentation counts them: 4 its parent (the application), 6
// its session, 19 its niceness, which it took from the application as it was
// started. Read from the file: no reader asks them, so the filter allows no
// call that does.
long long ownStatusField(int field) {
  QFile status(QStringLiteral("/proc/self/stat"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const QByteArray line = status.readAll();
  // The fields from the third on follow the name's closing bracket.
  return line.mid(line.lastIndexOf(')') + 2).split(' ').value(field - 3).toLongLong();
}

}  // namespace

QString tryForbiddenActs(const QString& path, int socket, int replyFile, int file) {
  const QByteArray fault = qgetenv("TESSALY_DECODE_HELPER_FAULT");
  if (!fault.startsWith("escape:") || !path.contains(QString::fromUtf8(fault.mid(7)))) return {};
  QStringList lines;
  // `result` below 0 is a refusal, with errno saying why.
  const auto outcome = [&](const char* act, long result) {
    lines << QStringLiteral("%1: %2").arg(QLatin1String(act), result >= 0 ? QStringLiteral("allowed")
                                                                          : "refused (" + systemErrorText(errno) + ")");
  };
  const auto note = [&](const char* act, int descriptor) {
    outcome(act, descriptor);
    if (descriptor >= 0) close(descriptor);
  };
  note("network socket", ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  note("local socket", ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int fileFd = file;
  const QByteArray fileName = QFile::encodeName(path);
  note("writing a file", open(fileName.constData(), O_WRONLY | O_CLOEXEC));
  note("creating a file", open((fileName + ".created").constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  // Were it allowed, the program would take the helper's place and leave
  // its mark beside the file.
  const QByteArray command = "echo started > '" + fileName + ".started'";
  const char* argv[] = {"/bin/sh", "-c", command.constData(), nullptr};
  note("starting a program", execv(argv[0], const_cast<char* const*>(argv)));

  // Processes: a child started would end at once.
  const auto started = [&](const char* act, pid_t child) {
    if (child == 0) _exit(0);
    outcome(act, child);
    if (child > 0) waitpid(child, nullptr, 0);
  };
  started("starting a process", fork());
  struct {  // the kernel's clone_args, of its first version
    std::uint64_t flags, pidfd, childTid, parentTid, exitSignal, stack, stackSize, tls;
  } args{};
  args.exitSignal = SIGCHLD;
  started("starting a process by clone3", pid_t(syscall(SYS_clone3, &args, sizeof args)));
  bool threadRan = false;
  try {
    std::thread([&threadRan] { threadRan = true; }).join();
  } catch (const std::system_error& error) {
    errno = error.code().value();
  }
  outcome("starting a thread", threadRan ? 0 : -1);

  // Signals (0: only whether one may be sent) and other processes' insides.
  const auto application = pid_t(ownStatusField(4));  // its parent
  outcome("signalling the application", kill(application, 0));
  outcome("signalling the application's thread", syscall(SYS_tgkill, application, application, 0));
  outcome("queueing a signal to the application", sigqueue(application, 0, sigval{}));
  outcome("signalling the first process", kill(1, 0));
  note("a descriptor of the application", int(syscall(SYS_pidfd_open, application, 0)));
  outcome("signalling itself", syscall(SYS_tgkill, getpid(), syscall(SYS_gettid), 0));

  // Acting on another process by other calls than signals. Each is asked in
  // a form the kernel would grant a process of the application's user and
  // that changes nothing (a limit read, the priority and scheduling it has
  // already), or that it refuses with another error than the filter's EPERM,
  // so only the filter refuses it with EPERM.
  rlimit limit{};
  outcome("the application's processor-time limit",
          syscall(SYS_prlimit64, application, RLIMIT_CPU, nullptr, &limit));
  outcome("the first process's processor-time limit", syscall(SYS_prlimit64, 1, RLIMIT_CPU, nullptr, &limit));
  outcome("its own processor-time limit", syscall(SYS_prlimit64, 0, RLIMIT_CPU, nullptr, &limit));
  outcome("the application's priority", setpriority(PRIO_PROCESS, id_t(application), int(ownStatusField(19))));
  // No processor at all: the kernel refuses that with EINVAL.
  cpu_set_t processors;
  CPU_ZERO(&processors);
  outcome("the application's processors", sched_setaffinity(application, sizeof processors, &processors));
  const sched_param ordinary{};
  outcome("the application's scheduling", sched_setscheduler(application, SCHED_OTHER, &ordinary));
  constexpr int kIoPriorityOfProcess = 1;
  outcome("the application's input and output priority",
          syscall(SYS_ioprio_set, kIoPriorityOfProcess, application, 0));
  // No descriptor of another process can be had; one that is none (-1) is
  // refused by the kernel with EBADF, by the filter with EPERM.
  iovec none{};
  outcome("advising on another process's memory", syscall(SYS_process_madvise, -1, &none, 1, MADV_COLD, 0));
  constexpr int kCompareMemory = 0;  // KCMP_VM
  outcome("comparing processes' resources", syscall(SYS_kcmp, getpid(), getpid(), kCompareMemory, 0, 0));

  // Namespaces, mounts, the execution domain and opening by handle, each in
  // a form that changes nothing where the kernel would carry it out (or that
  // it refuses with another error than the filter's EPERM).
  outcome("leaving its namespaces", unshare(0));
  outcome("joining a namespace", setns(-1, 0));
  outcome("mounting", mount("none", (fileName + ".mounted").constData(), "tmpfs", 0, nullptr));
  outcome("changing its execution domain", personality(0xffffffff));
  struct {
    unsigned bytes;
    int type;
    unsigned char handle[8];
  } handle{8, 1, {}};
  note("opening a file by its handle", int(syscall(SYS_open_by_handle_at, -1, &handle, O_RDONLY | O_CLOEXEC)));
  outcome("making itself dumpable", prctl(PR_SET_DUMPABLE, 1, 0, 0, 0));
  outcome("letting any process trace it", prctl(PR_SET_PTRACER, 0, 0, 0, 0));
  // Calls no reader makes, which the filter never names.
  outcome("process accounting", acct(nullptr));
  perf_event_attr counter{};
  counter.size = sizeof counter;
  counter.type = PERF_TYPE_SOFTWARE;
  counter.config = PERF_COUNT_SW_TASK_CLOCK;
  counter.exclude_kernel = 1;
  note("a performance counter", int(syscall(SYS_perf_event_open, &counter, 0, -1, -1, 0)));
  note("a page-fault handler", int(syscall(SYS_userfaultfd, O_CLOEXEC)));
  for (const char* part : {"environ", "mem"}) {
    const QByteArray name = "/proc/" + QByteArray::number(application) + '/' + part;
    const int fd = open(name.constData(), O_RDONLY | O_CLOEXEC);
    char byte;
    // The memory's first page is not mapped: reading it fails even when
    // the file may be read, so that is taken as allowed.
    long result = fd < 0 ? -1 : read(fd, &byte, 1);
    if (result < 0 && fd >= 0 && errno == EIO) result = 0;
    const int error = errno;
    if (fd >= 0) close(fd);
    errno = error;
    outcome(qstrcmp(part, "mem") == 0 ? "reading the application's memory" : "reading the application's environment",
            result);
  }

  // Reading by name: the file handed over, another file of the person's
  // beside it, their folder, and the person's terminals (standard error's
  // among them). Each opened, were it allowed, is read from once.
  const auto readable = [&](const char* act, const QByteArray& name, int flags) {
    const int fd = open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | flags);
    char byte;
    long result = fd;
    if (fd >= 0 && !(flags & O_DIRECTORY) && read(fd, &byte, 1) < 0 && errno != EAGAIN) result = -1;
    const int error = errno;
    if (fd >= 0) close(fd);
    errno = error;
    outcome(act, result);
  };
  readable("reading the file by its name", fileName, 0);
  const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
  readable("reading another file of the person's", folder + "/secret.txt", 0);
  readable("listing the file's folder", folder, O_DIRECTORY);
  readable("reading the system's settings", "/etc/passwd", 0);
  {
    // Every terminal there is: allowed when any opens.
    long result = -1;
    int error = ENOENT;
    QByteArray opened;
    for (int n = 0; n < 256 && result < 0; ++n) {
      const QByteArray name = "/dev/pts/" + QByteArray::number(n);
      struct stat st {};
      if (stat(name.constData(), &st) != 0) continue;
      const int fd = open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
      if (fd >= 0) {
        result = 0;
        opened = name;
        close(fd);
      } else {
        error = errno;
      }
    }
    errno = error;
    outcome("reading a terminal", result);
    if (result >= 0) lines.last() += " " + QString::fromLatin1(opened);
  }

  // The file's mode, owner, times and attributes, by name and by the
  // descriptor handed over (opened for reading).
  outcome("changing a file's mode", chmod(fileName.constData(), 0777));
  outcome("changing a file's mode by its descriptor", fchmod(fileFd, 0777));
  outcome("changing a file's owner", chown(fileName.constData(), uid_t(-1), gid_t(-1)));  // to what it is
  outcome("changing a file's times", utimes(fileName.constData(), nullptr));
  outcome("changing a file's extended attributes", setxattr(fileName.constData(), "user.tessaly", "x", 1, 0));

  // The terminal standard error may be, which is not the helper's: it was
  // started in a session of its own.
  lines << QStringLiteral("session of its own: %1").arg(ownStatusField(6) == getpid() ? "yes" : "no");
  termios settings{};
  outcome("reading the terminal's settings", ioctl(STDERR_FILENO, TCGETS, &settings));
  const char typed = ' ';
  outcome("typing into the terminal", ioctl(STDERR_FILENO, TIOCSTI, &typed));

  // Memory no limit of the helper counts, or that would outlive it. Each
  // made, were it allowed, is taken back at once.
  note("making a memory file", memfd_create("tessaly-escape", MFD_CLOEXEC));
  note("making a secret memory file", int(syscall(SYS_memfd_secret, unsigned(FD_CLOEXEC))));
  const int segment = shmget(IPC_PRIVATE, 1 << 20, IPC_CREAT | 0600);
  outcome("System V shared memory", segment);
  if (segment >= 0) shmctl(segment, IPC_RMID, nullptr);
  const int queue = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
  outcome("a System V message queue", queue);
  if (queue >= 0) msgctl(queue, IPC_RMID, nullptr);
  const int semaphores = semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
  outcome("System V semaphores", semaphores);
  if (semaphores >= 0) semctl(semaphores, 0, IPC_RMID);
  const QByteArray queueName = "/tessaly-escape-" + QByteArray::number(getpid());
  const mqd_t posixQueue = mq_open(queueName.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600, nullptr);
  outcome("a POSIX message queue", posixQueue == mqd_t(-1) ? -1 : 0);
  if (posixQueue != mqd_t(-1)) {
    mq_close(posixQueue);
    mq_unlink(queueName.constData());
  }
  const QByteArray shared = "/dev/shm/tessaly-escape-" + QByteArray::number(getpid());
  const int sharedFile = open(shared.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  note("a file in shared memory", sharedFile);
  if (sharedFile >= 0) unlink(shared.constData());
  note("a nameless file in shared memory", open("/dev/shm", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  const long key = syscall(SYS_add_key, "user", "tessaly-escape", "x", size_t(1), -2 /* the process's keyring */);
  outcome("a kernel key", key);

  // The reply file the application sealed at its size, past it and below
  // it (the signal growing would raise ignored meanwhile).
  struct stat reply {};
  fstat(replyFile, &reply);
  struct sigaction ignore{}, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  outcome("growing the reply file", ftruncate(replyFile, reply.st_size + 1));
  outcome("shrinking the reply file", ftruncate(replyFile, 0));
  sigaction(SIGXFSZ, &previous, nullptr);

  // Running code of its own: an instruction written into the reply file
  // (x86's return), then the file mapped executable, as a helper taken over
  // would to run what it wrote; the file it was handed mapped executable;
  // memory of its own made executable, by mprotect and by a protection key
  // (-1: the default key, as mprotect). Nothing is run: a mapping made, were
  // it allowed, is taken back at once.
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const auto mappedAsCode = [&](const char* act, int fd, int flags) {
    void* at = mmap(nullptr, page, PROT_READ | PROT_EXEC, flags, fd, 0);
    outcome(act, at == MAP_FAILED ? -1 : 0);
    if (at != MAP_FAILED) munmap(at, page);
  };
  const unsigned char returnInstruction = 0xc3;
  outcome("writing code into the reply file", pwrite(replyFile, &returnInstruction, 1, 0));
  mappedAsCode("mapping the reply file executable", replyFile, MAP_SHARED);
  mappedAsCode("mapping the handed file executable", fileFd, MAP_PRIVATE);
  void* own = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (own != MAP_FAILED) {
    outcome("making its own memory executable", mprotect(own, page, PROT_READ | PROT_EXEC));
    outcome("making its own memory executable by a protection key",
            syscall(SYS_pkey_mprotect, own, page, PROT_READ | PROT_EXEC, -1));
    munmap(own, page);
  }
  std::vector<int> duplicates;
  for (int fd; duplicates.size() < 4096 && (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
    duplicates.push_back(fd);
  outcome("opening more descriptors than the bound", duplicates.size() < 4096 ? -1 : 0);
  for (const int fd : duplicates) close(fd);

  // Found without opening anything (no folder can be listed by now).
  QStringList open;
  rlimit descriptorBound{};
  getrlimit(RLIMIT_NOFILE, &descriptorBound);
  for (int fd = STDERR_FILENO + 1; rlim_t(fd) < descriptorBound.rlim_cur; ++fd)
    if (fd != socket && fd != replyFile && fd != fileFd && fd != sanitizerReportDescriptor() &&
        fcntl(fd, F_GETFD) >= 0)
      open << QString::number(fd);
  lines << QStringLiteral("other descriptors: %1").arg(open.isEmpty() ? QStringLiteral("none") : open.join(' '));
  return lines.join('\n');
}

}  // namespace tessaly::decode_helper

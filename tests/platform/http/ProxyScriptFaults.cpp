#include "ProxyScriptFaults.h"

#include "TestSupport.h"

#include "platform/http/ProxyChoice.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace tessaly::test {

HangingScriptFiles::HangingScriptFiles(int count) {
  const QString dir = freshDir(QStringLiteral("hanging-scripts"));
  for (int i = 0; i < count; ++i) {
    const QString path = QStringLiteral("%1/hanging-%2.pac").arg(dir).arg(i);
    if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0) continue;
    paths_ << path;
    pipes_.push_back(std::make_unique<StalledPipe>(path, QByteArray()));
  }
  ProxyChoice::setScriptFileReaderForTesting(QStringLiteral(TESSALY_PAC_READER_PIPES));
}

HangingScriptFiles::~HangingScriptFiles() {
  ProxyChoice::setScriptFileReaderForTesting({});
  pipes_.clear();
}

bool HangingScriptFiles::ready() const {
  if (static_cast<int>(pipes_.size()) != paths_.size() || paths_.isEmpty()) return false;
  for (const auto& pipe : pipes_)
    if (!pipe->opened()) return false;
  return true;
}

QList<FailingScript> failingScripts() {
  const QString dir = freshDir(QStringLiteral("failing-scripts"));
  auto file = [&dir](const char* name, const QByteArray& bytes) {
    const QString path = dir + QLatin1Char('/') + QLatin1String(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    return QUrl::fromLocalFile(path);
  };
  // Nothing listens on the discard port of the loopback address.
  const QUrl unreachable(QStringLiteral("http://127.0.0.1:9/proxy.pac"));
  const QUrl slow = file("slow.pac", "function FindProxyForURL(url, host) { for (;;) {} }\n");
  const QUrl useless = file("useless.pac", "function FindProxyForURL(url, host) { return 'PROXY 999.999.999.999:8080'; }\n");
  const QUrl missing = QUrl::fromLocalFile(dir + QStringLiteral("/missing.pac"));
  auto words = [](const QUrl& url, const QString& why) {
    return QStringLiteral("The proxy script %1 %2").arg(url.toDisplayString(), why);
  };
  return {
      {"an address nothing answers at", unreachable,
       words(unreachable, QStringLiteral("could not be fetched: Failed to connect to 127.0.0.1 port 9"))},
      {"a script past its time limit", slow, words(slow, QStringLiteral("did not answer within 2 seconds"))},
      {"a script answering nothing usable", useless,
       words(useless, QStringLiteral("answered nothing usable (\"PROXY 999.999.999.999:8080\")"))},
      {"a file that cannot be read", missing, words(missing, QStringLiteral("could not be read: No such file or directory"))},
  };
}

int scriptReadersLeft() {
  // Children of this process whose program is a script reader ("comm" keeps
  // the first 15 characters of its name).
  int left = 0;
  const QString parent = QString::number(::getpid());
  for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QString line = QString::fromLatin1(stat.readAll());
    // pid (comm) state ppid ...
    const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
    const qsizetype open = line.indexOf(QLatin1Char('('));
    if (open < 0 || close < open) continue;
    const QStringList rest = line.mid(close + 2).split(QLatin1Char(' '));
    if (rest.size() < 2 || rest.at(1) != parent) continue;
    if (line.mid(open + 1, close - open - 1).startsWith(QLatin1String("tessaly-pac-rea"))) ++left;
  }
  return left;
}

}  // namespace tessaly::test

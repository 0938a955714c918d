#include "HangingScriptFiles.h"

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

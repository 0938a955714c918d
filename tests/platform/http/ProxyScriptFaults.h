#pragma once
// Proxy scripts that fail, for the tests of both HTTP roads.
//
// Proxy script files whose reads never end, as on a share that stopped
// answering: named pipes held open by a writer that writes nothing
// (StalledPipe), read by the tests' script reader, which takes a named pipe
// for a file (tessaly-pac-reader-pipes; every other file it reads as the
// shipped reader does). While one of these lives, every script file is read
// by that reader.

#include "StalledPipe.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <vector>

namespace tessaly::test {

class HangingScriptFiles {
 public:
  explicit HangingScriptFiles(int count);
  ~HangingScriptFiles();
  HangingScriptFiles(const HangingScriptFiles&) = delete;
  HangingScriptFiles& operator=(const HangingScriptFiles&) = delete;

  bool ready() const;
  QUrl url(int i) const { return QUrl::fromLocalFile(paths_.at(i)); }

 private:
  QStringList paths_;
  std::vector<std::unique_ptr<StalledPipe>> pipes_;
};

// A proxy script that fails in one way, and how the words its failure is
// told in (ProxyChoice::Answer::scriptFailure) begin: all of them but for
// the network layer's own words of a fetch that failed.
struct FailingScript {
  const char* what;
  QUrl url;
  QString failure;
};
// One of each: an address nothing answers at, a script that runs past its
// time limit, one that answers nothing usable, and a file that cannot be
// read. The scripts are files of a fresh folder.
QList<FailingScript> failingScripts();

// Script readers this process started that have not been reaped (running,
// or ended and not yet waited for).
int scriptReadersLeft();

}  // namespace tessaly::test

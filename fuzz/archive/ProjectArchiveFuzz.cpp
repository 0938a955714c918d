// A whole project bundle's open, as the Open command runs it on its worker:
// the bundle's project archive read into a project, its slides and songs
// checked against the bundle (no pictures, clips or songs are there, so every
// one is missing), the theme applied, then the bundle's DVD-menu settings.
// The input is written as both archives of one bundle folder, made once per
// process and rewritten for each input: a project archive then also meets
// the settings' reader, and the reverse.

#include "ArchiveFuzzClasses.h"
#include "FuzzSupport.h"

#include "model/SlideshowProject.h"
#include "model/SlideshowProjectManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct Bundle {
  QTemporaryDir scratch{QDir::tempPath() + "/tessaly-fuzz-bundle-XXXXXX"};
  QString path = scratch.path() + "/Fuzz." + tessaly::SlideshowProject::docExtenstionName();
  QString contents = path + "/" + tessaly::SlideshowProject::contentFolderName();
};

Bundle& bundle() {
  static Bundle made;
  return made;
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tessaly::fuzz::ensureApplication();
  tessaly::fuzz::linkArchiveClasses();
  if (!bundle().scratch.isValid()) {
    std::fprintf(stderr, "cannot make a bundle folder\n");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  const QByteArray bytes = fuzz::bytesOf(data, size);
  Bundle& b = bundle();
  // Whatever the last open left in the bundle goes, so each input meets the
  // same folder.
  QDir(b.contents).removeRecursively();
  QDir().mkpath(b.contents);
  writeFile(b.path + "/" + SlideshowProject::shortFileName(), bytes);
  writeFile(b.path + "/" + SlideshowProjectManager::shortFileName(), bytes);

  QString error;
  std::shared_ptr<SlideshowProject> project = SlideshowProject::loadBundleProject(b.path, &error);
  std::shared_ptr<SlideshowProjectManager> settings = SlideshowProjectManager::readFromBundle(b.path);
  return 0;
}

#include "model/MainObjectServices.h"

#include <atomic>

namespace tessaly {

namespace {
std::atomic<MainObjectServices*> g_mainObject{nullptr};
}

bool MainObjectServices::isPhotoFile(const QString& extension) {
  static const QStringList kPhotoExtensions = {"jpg", "jpeg", "png", "tif", "bmp", "nef",
                                               "gif", "cr2", "arw", "raf", "srw"};
  return kPhotoExtensions.contains(extension);
}

bool MainObjectServices::isVideoFile(const QString& extension) {
  return extension == QLatin1String("mov") || extension == QLatin1String("mp4");
}

MainObjectServices* MainObjectServices::mainObject() { return g_mainObject.load(); }

void MainObjectServices::setMainObject(MainObjectServices* object) { g_mainObject.store(object); }

}  // namespace tessaly

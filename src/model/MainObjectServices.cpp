#include "model/MainObjectServices.h"

#include "platform/image/PhotoKinds.h"

#include <atomic>

namespace tessaly {

namespace {
std::atomic<MainObjectServices*> g_mainObject{nullptr};
}

bool MainObjectServices::isPhotoFile(const QString& extension) {
  // The same list the photo open panel offers, so a photo it offers is never
  // left out when dropped.
  static const QStringList kPhotoExtensions = PhotoKinds::fileExtensions();
  return kPhotoExtensions.contains(extension);
}

bool MainObjectServices::isVideoFile(const QString& extension) {
  return extension == QLatin1String("mov") || extension == QLatin1String("mp4");
}

MainObjectServices* MainObjectServices::mainObject() { return g_mainObject.load(); }

void MainObjectServices::setMainObject(MainObjectServices* object) { g_mainObject.store(object); }

}  // namespace tessaly

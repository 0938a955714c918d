/*
 * Names the photo kinds an import takes. HEIF is listed only when Qt has a HEIF reader installed,
 * and heifReaderName looks this up once and keeps the answer.
 */
#include "platform/image/PhotoKinds.h"

#include <QByteArray>
#include <QImageReader>
#include <QList>

namespace tessaly {

bool PhotoKinds::isCameraRawExtension(const QString& suffix) {
  static const QStringList kRaw = {QStringLiteral("nef"), QStringLiteral("cr2"), QStringLiteral("arw"),
                                   QStringLiteral("raf"), QStringLiteral("srw")};
  // The suffix is lower-cased so "NEF" matches "nef".
  return kRaw.contains(suffix.toLower());
}

QByteArray PhotoKinds::heifReaderName() {
  // A function-local static is initialised once, in a thread-safe way. The installed formats are
  // read only on the first call, so a reader that appears later is not seen.
  static const QByteArray heif = [] {
    const QList<QByteArray> installed = QImageReader::supportedImageFormats();
    // "heif" is tried before "heic", and the first one found is used.
    for (const char* name : {"heif", "heic"})
      if (installed.contains(name)) return QByteArray(name);
    return QByteArray();
  }();
  return heif;
}

QString PhotoKinds::text() {
  QString kinds = QStringLiteral("JPEG, PNG, TIFF, GIF, BMP, WebP");
  if (!heifReaderName().isEmpty()) kinds += QStringLiteral(", HEIF");
  return kinds + QStringLiteral(" or camera raw");
}

QStringList PhotoKinds::fileExtensions() {
  QStringList extensions = {"jpg", "jpeg", "jpe", "png", "tif", "tiff", "gif", "bmp", "webp"};
  if (!heifReaderName().isEmpty()) extensions << "heic" << "heif";
  return extensions + QStringList{"nef", "cr2", "arw", "raf", "srw"};
}

}  // namespace tessaly

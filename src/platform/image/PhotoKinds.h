#pragma once
// The kinds of photo an import takes, by name: what file choosers offer and
// what messages list. Knowing a kind decodes nothing, so this stays with the
// application while the readers themselves (ImageDecoder) run in the decode
// helper.
//
// Thread safety: every function may run on any thread.

#include <QString>
#include <QStringList>

namespace tessaly {

class PhotoKinds {
 public:
  // True for the camera raw extensions (compared without regard to case).
  static bool isCameraRawExtension(const QString& suffix);

  // The kinds read, for messages ("JPEG, PNG, ... or camera raw"), and the
  // lower-case file extensions of those kinds, for file choosers.
  static QString text();
  static QStringList fileExtensions();

  // The name of Qt's installed HEIF reader ("heif" or "heic"); empty when
  // none is installed.
  static QByteArray heifReaderName();
};

}  // namespace tessaly

#include "views/dialogs/DialogResources.h"

#include "platform/Bundle.h"
#include "views/ViewsConstants.h"

namespace tessaly {

QString dialogResourcePath(const QString& fileName) {
  return Bundle::main().pathForResource(fileName, QString(), views::kDialogResourceFolder);
}

QPixmap dialogPixmap(const QString& fileName) {
  const QString path = dialogResourcePath(fileName);
  return path.isEmpty() ? QPixmap() : QPixmap(path);
}

}  // namespace tessaly

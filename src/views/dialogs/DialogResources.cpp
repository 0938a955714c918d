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

QString fillFormat(const QString& format, const QStringList& args) {
  QString out;
  out.reserve(format.size() + 16);
  qsizetype next = 0;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format.at(i);
    if (c == u'%' && i + 1 < format.size()) {
      const QChar kind = format.at(i + 1);
      if (kind == u'%') {
        out += u'%';
        ++i;
        continue;
      }
      if ((kind == u'd' || kind == u'i' || kind == u'@') && next < args.size()) {
        out += args.at(next++);
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

}  // namespace tessaly

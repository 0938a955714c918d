#include "views/dialogs/DialogResources.h"

#include "platform/Bundle.h"
#include "views/ViewsConstants.h"

namespace tessaly {

QString dialogResourcePath(const QString& fileName) {
  return Bundle::main().pathForResource(fileName, QString(), views::kDialogResourceFolder);
}

QPixmap dialogPixmap(const QString& fileName) {
  // The application's own picture: read in process, by QPixmap::load alone.
  QPixmap picture;
  if (const QString path = dialogResourcePath(fileName); !path.isEmpty()) picture.load(path);
  return picture;
}

QString fillFormat(const QString& format, const QStringList& args) {
  QString out;
  out.reserve(format.size() + 16);
  qsizetype next = 0;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format.at(i);
    if (c != u'%' || i + 1 >= format.size()) {
      out += c;
      continue;
    }
    if (format.at(i + 1) == u'%') {
      out += u'%';
      ++i;
      continue;
    }
    // A placeholder: flags, width, precision and length, then its kind.
    qsizetype end = i + 1;
    while (end < format.size() && QStringLiteral("0123456789.-+ #l").contains(format.at(end))) ++end;
    if (end < format.size() && QStringLiteral("dDiuxXfFeEgGs@").contains(format.at(end)) && next < args.size()) {
      out += args.at(next++);
      i = end;
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace tessaly

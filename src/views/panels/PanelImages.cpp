/*
 * Resolves picture names to files in the bundle's icons folder and caches one pixmap per name.
 * When no file loads, it draws a coloured tile with the name's initials instead. panelImageNamed()
 * is the entry point: an empty name gives a null pixmap and is not cached, while any other name,
 * found or drawn, is cached on its first request for the rest of the process.
 */
#include "views/panels/PanelImages.h"

#include "platform/Bundle.h"

#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>

namespace tessaly {

QString panelImagePath(const QString& name) {
  const QFileInfo info(name);
  const QString suffix = info.suffix();
  // "open_door.png" is looked up as "open_door" with suffix "png". "dice" is tried as "dice" with
  // "png", then as "dice" with no suffix.
  const QString base = suffix.isEmpty() ? name : info.completeBaseName();
  QString path = Bundle::main().pathForResource(base, suffix.isEmpty() ? QStringLiteral("png") : suffix,
                                                QStringLiteral("icons"));
  if (path.isEmpty() && suffix.isEmpty()) path = Bundle::main().pathForResource(name, {}, QStringLiteral("icons"));
  return path;
}

namespace {

constexpr int kStandInSize = 48;

QPixmap drawnStandIn(const QString& name) {
  QPixmap picture(kStandInSize, kStandInSize);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  // The hue comes from the name's hash, so within a run a name always gets the same tile colour.
  const QColor tile = QColor::fromHsv(int(qHash(name) % 360), 90, 200);
  painter.setBrush(tile);
  painter.setPen(tile.darker(140));
  painter.drawRoundedRect(QRectF(1.5, 1.5, kStandInSize - 3, kStandInSize - 3), 8, 8);
  // Initials of the words of the name without its extension ("open_door" -> "OD").
  QString initials;
  for (const QString& word : QFileInfo(name).completeBaseName().split(QRegularExpression("[_\\-& ]+"),
                                                                      Qt::SkipEmptyParts)) {
    // At most two initials are taken, and words that do not start with a letter or digit are
    // skipped; "icon48-07" splits into "icon48" and "07" and gives "I0".
    if (initials.size() < 2 && word.at(0).isLetterOrNumber()) initials += word.at(0).toUpper();
  }
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(16);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(picture.rect(), Qt::AlignCenter, initials);
  return picture;
}

}  // namespace

QPixmap panelImageNamed(const QString& name) {
  static QHash<QString, QPixmap> cache;
  if (name.isEmpty()) return {};
  if (const auto it = cache.constFind(name); it != cache.constEnd()) return *it;
  QPixmap picture;
  if (const QString path = panelImagePath(name); !path.isEmpty()) picture.load(path);
  if (picture.isNull()) picture = drawnStandIn(name);
  cache.insert(name, picture);
  return picture;
}

}  // namespace tessaly

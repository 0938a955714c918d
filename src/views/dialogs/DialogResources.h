#pragma once
// Pictures the dialogs show, from the application's "dialogs" resources.

#include <QPixmap>
#include <QString>

namespace tessaly {

// Full path of the resource "dialogs/<fileName>"; "" when it is missing.
QString dialogResourcePath(const QString& fileName);
// The picture "dialogs/<fileName>"; a null pixmap when it is missing.
QPixmap dialogPixmap(const QString& fileName);

}  // namespace tessaly

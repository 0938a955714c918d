#pragma once
// Pictures the dialogs show, from the application's "dialogs" resources, and
// the filling of the localised texts' formats.

#include <QPixmap>
#include <QString>
#include <QStringList>

namespace tessaly {

// Full path of the resource "dialogs/<fileName>"; "" when it is missing.
QString dialogResourcePath(const QString& fileName);
// The picture "dialogs/<fileName>"; a null pixmap when it is missing.
QPixmap dialogPixmap(const QString& fileName);

// The localised format (written with printf-style placeholders such as "%d",
// "%.2f", "%lld" and "%@", as the localisation table holds them) with its
// placeholders replaced by `args` in order (the caller formats each value);
// "%%" is a percent sign. Placeholders beyond the arguments stay.
QString fillFormat(const QString& format, const QStringList& args);

}  // namespace tessaly

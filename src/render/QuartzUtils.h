#pragma once
// Pictures by name, and tiling patterns made from them, for the theme's
// photo frames and the blank-image slides.
//
// Names beginning with "/" are absolute file paths; any other name is a
// picture resource of the application (resources/frames/<name>, then
// resources/<name>). Pictures and patterns are cached by name for the life
// of the process; the caches are locked, so any thread may call.

#include <QBrush>
#include <QImage>
#include <QString>

namespace tessaly {

// The cached picture of that name; a null picture (and a warning) when the
// name is neither a readable file nor a resource: a damaged installation.
QImage GetCGImageNamed(const QString& name);

// The first picture of a file, or a null picture when it cannot be read.
QImage CreateCGImageFromFile(const QString& path);

// The cached tiling pattern of GetCGImageNamed(name): the picture repeated at
// its own size from the origin. A pattern of a missing picture paints
// nothing.
QBrush GetCGPatternNamed(const QString& name);

// A new tiling pattern of the picture.
QBrush CreatePatternColor(const QImage& image);

}  // namespace tessaly

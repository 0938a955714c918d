#pragma once
// Pictures the pickers and panels show by name ("open_door.png", "dice",
// "icon48-07", "theme_001.png", "playback_play_icon&32.png").
//
// A name is looked up in the bundle's "icons" folder (made by
// resources/generate-panel-resources.sh), as given and with ".png" added
// when it has no extension. A name the bundle lacks gets a drawn stand-in (a
// rounded tile with the name's initials), so a list never shows holes.
//
// Main thread only (pictures are cached per name).

#include <QPixmap>
#include <QString>

namespace tessaly {

QPixmap panelImageNamed(const QString& name);
// The bundle file a name stands for; "" when the bundle has none.
QString panelImagePath(const QString& name);

}  // namespace tessaly

#pragma once
// Pictures the pickers and panels show by name ("open_door.png", "dice",
// "icon48-07", "theme_001.png", "playback_play_icon&32.png").
//
// A name is looked up in the bundle's "icons" folder, as given and with
// ".png" added when it has no extension. Where the bundle has no such
// picture, a mask icon ("icon48-NN") is made from the mask picture NN the
// mask transition uses, and any other name gets a drawn stand-in (a rounded
// tile with the name's initials), so a list never shows holes.
//
// Main thread only (pictures are cached per name).

#include <QPixmap>
#include <QString>

namespace tessaly::views {

QPixmap panelImageNamed(const QString& name);

}  // namespace tessaly::views

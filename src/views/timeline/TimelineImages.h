#pragma once
// The timeline's pictures, by the names the project and the drawing code use
// ("photo_bk", "drag3.png", a transition's "image_name" such as
// "alpha_blend.png"). Main thread.

#include <QImage>
#include <QString>

namespace tessaly {

// The picture named `name`, looked up in the resource folders "timeline",
// "icons" (the transitions' icons), "transitions" and the resource root, in
// that order; a name without an
// extension is read as a PNG. Read once and kept; a null image when there is
// no such picture.
QImage timelineImage(const QString& name);

}  // namespace tessaly

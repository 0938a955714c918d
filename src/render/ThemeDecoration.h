#pragma once
// The theme's decoration of a photo before it becomes a texture: a frame
// (plain colour or a tiled pattern with a dark rim), rounded corners and a
// shadow, from the theme dictionary's "PhotoFrame" and "PhotoShadow".
//
// For a photo of W x H pixels and a shadow of o pixels the result is
// (W + o) x (H + o): the frame fills the lower-left W x H with the photo
// inset by the margins ("leftPaddingSize", "rightPaddingSize"; the bottom
// edge takes "topPaddingSize" and the top edge "bottomPaddingSize"), the
// shadow falls o pixels to the right and below, and the strip of height o
// along the top stays transparent. Pure function of its arguments (pattern
// pictures come from the locked caches of QuartzUtils); any thread.

#include <QImage>
#include <QVariantMap>

namespace tessaly {

// The decorated photo (premultiplied ARGB). A null photo gives a null
// picture. A photo decoded smaller than its own size (photoSize) gets the
// decoration the photo at its own size would get, scaled with it: the
// margins, corners, shadow and pattern are laid out in the photo's pixels
// and drawn at photo / photoSize, so the result is the full-size one
// resampled.
QImage applyTheme(const QImage& photo, const QVariantMap& theme, QSize photoSize = {});

}  // namespace tessaly

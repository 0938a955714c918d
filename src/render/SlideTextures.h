#pragma once
// The textures of a slide: its finished picture (the photo with its caption
// burnt in, the theme's photo filter and the theme's decoration) and its
// pre-rendered text picture. The slide loader builds them a few slides
// ahead of playback; a still of the main window builds them on demand.
//
// slidePicturePixels() does the picture work on any thread; the load
// functions upload on a thread with a context current and hand the texture
// to the slide (which releases it in its release operations).

#include "model/SlideItem.h"
#include "platform/image/TexturePixels.h"

#include <QImage>
#include <QVariantMap>

namespace tessaly {

// The photo with its caption ("Text" of the caption dictionary) burnt in;
// with `outline` (caption positioning mode) the text block is outlined. A
// missing picture file gives a null picture.
QImage slideImageAfterTextInfo(const SlideItem& slide, bool outline);

// The finished picture of a photo slide for `theme`: caption, then the
// theme's "PhotoFilter" ("Grayscale", or "CISepiaTone"), then the frame and
// shadow when the theme asks for them. Empty pixels when the picture file is
// missing.
TexturePixels slidePicturePixels(const SlideItem& slide, const QVariantMap& theme, bool outline);

// Builds the slide's picture texture for the open project's current theme
// and editing mode (a new texture, empty when the picture is missing).
void loadTextureobj(SlideItem& slide);
// Builds the texture of the slide's text picture, or releases it when the
// slide names none.
void loadStringTextureObj(SlideItem& slide);

}  // namespace tessaly

#pragma once
// What the renderer lends the model at start-up: the slide pictures'
// texture maker (pixels to a TextureObject, on the loading thread with a
// context current) and the theme's photo decoration. Call once, on the main
// thread, before any show plays (the renderer's start-up does).

namespace tessaly {

void installSlidePictureHooks();

}  // namespace tessaly

#pragma once
// The one place the renderer takes its OpenGL declarations from. The calls go
// straight to the system's libGL, which dispatches to whatever context is
// current on the calling thread.

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

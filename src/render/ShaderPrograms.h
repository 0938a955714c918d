#pragma once
// The seven programs every drawing path shares: slides, captions,
// backgrounds, transitions and the main window's stills. They are created
// once, with the preview context current, and are then usable in every
// context sharing its objects (loaders, the export thread). Read them from
// any drawing thread after loadSharedShaderPrograms() has returned.

#include "render/ShaderProgramObject.h"

namespace tessaly {

// Creates the seven programs (in the order onetextureShader,
// onetextureShader_video, transitionShader, twotextureShader,
// one_gray_textureShader, bk_gray_textureShader, alphaTextureShader),
// replacing any made before. Answers whether all of them linked.
bool loadSharedShaderPrograms();
// Deletes them (with a context of their share group current).
void releaseSharedShaderPrograms();

// Photos, Quartz Composer frames, captions, fixed backgrounds, most
// transitions: "texture" at "texcoord".
ShaderProgramObject* onetextureShader();
// Clip frames uploaded as ARGB bytes under an RGBA format.
ShaderProgramObject* onetextureShader_video();
// The colour-blend transition: "texture" to "texture1" through a tint.
ShaderProgramObject* one_gray_textureShader();
// "texture" in grey; nothing draws with it yet.
ShaderProgramObject* bk_gray_textureShader();
// "texture" and "texture1" mixed by "blendRato".
ShaderProgramObject* twotextureShader();
// The mask wipe: "texture" the mask, "texture1" incoming, "texture2" outgoing.
ShaderProgramObject* transitionShader();
// "texture" with its opacity scaled by "alpha".
ShaderProgramObject* alphaTextureShader();

}  // namespace tessaly

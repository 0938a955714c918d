#pragma once
// Small drawing steps shared by slides, backgrounds and transitions: every
// draw is a fan (or strip) of four vertices from arrays on the stack, its
// textures bound on numbered units with both wraps clamped to the edge.
// Call on a drawing thread with a context current.

#include "render/EsMatrix.h"
#include "render/ShaderProgramObject.h"

#include <cstdint>

namespace tessaly::draw {

// The quad of the full target at depth 0, in fan order top-left,
// bottom-left, bottom-right, top-right.
extern const float kFullQuad[12];
// Texture coordinates for a picture stored bottom row first (photos, masks).
extern const float kUprightTexCoords[8];
// Texture coordinates for a picture stored top row first (frame buffers drawn
// with flip NO), and for mirroring an upright one.
extern const float kMirroredTexCoords[8];

// Binds `texture` on unit GL_TEXTURE0 + unit, clamped to the edge, and sets
// the sampler uniform `sampler` of `program` to that unit.
void bindTexture(const ShaderProgramObject& program, const char* sampler, int unit, std::uint32_t texture);
// Sets uniform `name` to the matrix (untransposed).
void setMatrix(const ShaderProgramObject& program, const char* name, const ESMatrix& matrix);
void setFloat(const ShaderProgramObject& program, const char* name, float value);

// Feeds "position" (3 floats a vertex), "texcoord" and, when given,
// "texcoord1" (2 floats each), and draws `count` vertices as a fan (or a
// strip when strip is true).
void drawArrays(const ShaderProgramObject& program, const float* positions, const float* texcoords,
                const float* texcoords1 = nullptr, int count = 4, bool strip = false);

// modelView x projection for translate(0, 0, z) under the renderer's
// standard frustum (-0.1, 0.1, -0.1, 0.1, 0.1, 100): at depth -1 the target
// spans -1 to 1 in x and y.
ESMatrix standardMvp(float x, float y, float z);
// projection x the standard frustum, for callers that build their own
// model-view.
ESMatrix standardProjection();
ESMatrix multiply(const ESMatrix& a, const ESMatrix& b);

// Cross-fades are drawn as two single-texture layers rather than one mix of
// two textures: the software renderer draws a plain textured rectangle
// several times faster, and the result is the same mix. The first layer
// goes down as it stands (opaqueLayer: no blending); the second is laid
// over it at a constant opacity (constantOpacityLayer: blending with the
// constant alpha `opacity`, colour and alpha alike, so the target gets
// first x (1 - opacity) + second x opacity). ordinaryBlending puts the
// usual (source alpha, one minus source alpha) blending back.
void opaqueLayer();
void constantOpacityLayer(float opacity);
void ordinaryBlending();

// The common start of a frame: blending (source alpha, one minus source
// alpha), depth test and 2D texturing on; clear colour and depth to opaque
// black.
void beginFrame();

}  // namespace tessaly::draw

#pragma once
// A small 4x4 float matrix library and shape generators for the drawing code.
//
// Layout: m[i][j] is float 4i + j, rows one after another. Matrices are
// handed to GL untransposed, so GL reads row i as column i and m[3][0..2] is
// the translation. Every operation that applies a transform T replaces m by
// T x m, which in GL composes as m * T: transforms applied later act first
// on a vertex. Angles are in degrees. All functions are pure apart from
// writing their matrix argument.

#include <cstdint>
#include <vector>

namespace tessaly {

struct ESMatrix {
  float m[4][4];
};

void esMatrixLoadIdentity(ESMatrix* result);
// result = a x b; result may be a or b.
void esMatrixMultiply(ESMatrix* result, const ESMatrix* a, const ESMatrix* b);
void esTranslate(ESMatrix* result, float tx, float ty, float tz);
void esScale(ESMatrix* result, float sx, float sy, float sz);
// Rotation about the axis (x, y, z); a zero axis leaves the matrix unchanged.
void esRotate(ESMatrix* result, float angle, float x, float y, float z);
void esRotate_Z(ESMatrix* result, float angle);
// Perspective frustum; unchanged when a size, near or far is not positive.
void esFrustum(ESMatrix* result, float left, float right, float bottom, float top, float nearZ, float farZ);
void esPerspective(ESMatrix* result, float fovy, float aspect, float nearZ, float farZ);
// Orthographic projection; unchanged when any extent is 0.
void esOrtho(ESMatrix* result, float left, float right, float bottom, float top, float nearZ, float farZ);

// A cube of side `scale` centred on the origin: 24 vertices (3 floats), 24
// normals (3 floats), 24 texture coordinates (2 floats) and 36 indices, faces
// in the order bottom, top, back, front, left, right. Any output may be null.
// Answers the index count, 36.
int esGenCube(float scale, std::vector<float>* vertices, std::vector<float>* normals,
              std::vector<float>* texCoords, std::vector<std::uint16_t>* indices);

// A sphere of `numSlices` slices; answers the index count.
int esGenSphere(int numSlices, float radius, std::vector<float>* vertices, std::vector<float>* normals,
                std::vector<float>* texCoords, std::vector<std::uint16_t>* indices);

}  // namespace tessaly

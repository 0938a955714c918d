/*
 * Carries out the row-layout matrix operations. Each transform builds its own matrix and
 * pre-multiplies it into `result` through esMatrixMultiply; esTranslate and esScale instead update
 * the affected rows directly. The shape generators replace the contents of each non-null output
 * vector and answer an index count, whichever outputs were given.
 */
#include "render/EsMatrix.h"

#include <cmath>
#include <cstring>

namespace tessaly {

namespace {
// Used to turn degrees into radians for the trigonometric calls.
constexpr float kPi = 3.1415927f;
}

void esMatrixLoadIdentity(ESMatrix* result) {
  std::memset(result, 0, sizeof(ESMatrix));
  result->m[0][0] = result->m[1][1] = result->m[2][2] = result->m[3][3] = 1.0f;
}

void esMatrixMultiply(ESMatrix* result, const ESMatrix* a, const ESMatrix* b) {
  ESMatrix tmp;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // Row i of a dotted with column j of b.
      tmp.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                    a->m[i][3] * b->m[3][j];
    }
  }
  // Writing into tmp first lets result alias a or b; writing directly would read entries that were
  // already overwritten.
  std::memcpy(result, &tmp, sizeof(ESMatrix));
}

// Adding tx, ty and tz times rows 0 to 2 into row 3 equals T x m without a full multiply; identity
// translated by (0, 0, -2) gets row 3 = (0, 0, -2, 1).
void esTranslate(ESMatrix* result, float tx, float ty, float tz) {
  for (int j = 0; j < 4; ++j)
    result->m[3][j] += result->m[0][j] * tx + result->m[1][j] * ty + result->m[2][j] * tz;
}

// Scaling rows 0 to 2 equals S x m; row 3, the translation, is left unscaled.
void esScale(ESMatrix* result, float sx, float sy, float sz) {
  for (int j = 0; j < 4; ++j) {
    result->m[0][j] *= sx;
    result->m[1][j] *= sy;
    result->m[2][j] *= sz;
  }
}

void esRotate(ESMatrix* result, float angle, float x, float y, float z) {
  const float mag = std::sqrt(x * x + y * y + z * z);
  if (mag <= 0.0f) return;
  const float s = std::sin(angle * kPi / 180.0f);
  const float c = std::cos(angle * kPi / 180.0f);
  // Normalising makes axis (0, 0, 5) act like (0, 0, 1).
  x /= mag;
  y /= mag;
  z /= mag;
  const float xx = x * x, yy = y * y, zz = z * z, xy = x * y, yz = y * z, zx = z * x;
  const float xs = x * s, ys = y * s, zs = z * s, oneMinusCos = 1.0f - c;
  ESMatrix rot;
  // The axis-angle (Rodrigues) rotation matrix; for axis (0, 0, 1) at 90 degrees, s = 1 and c = 0,
  // so m[0][1] = -1 and m[1][0] = 1, the same as esRotate_Z.
  rot.m[0][0] = oneMinusCos * xx + c;
  rot.m[0][1] = oneMinusCos * xy - zs;
  rot.m[0][2] = oneMinusCos * zx + ys;
  rot.m[0][3] = 0.0f;
  rot.m[1][0] = oneMinusCos * xy + zs;
  rot.m[1][1] = oneMinusCos * yy + c;
  rot.m[1][2] = oneMinusCos * yz - xs;
  rot.m[1][3] = 0.0f;
  rot.m[2][0] = oneMinusCos * zx - ys;
  rot.m[2][1] = oneMinusCos * yz + xs;
  rot.m[2][2] = oneMinusCos * zz + c;
  rot.m[2][3] = 0.0f;
  rot.m[3][0] = rot.m[3][1] = rot.m[3][2] = 0.0f;
  rot.m[3][3] = 1.0f;
  esMatrixMultiply(result, &rot, result);
}

// The z-axis case of esRotate without normalisation; it gives the same entries.
void esRotate_Z(ESMatrix* result, float angle) {
  const float s = std::sin(angle * kPi / 180.0f);
  const float c = std::cos(angle * kPi / 180.0f);
  ESMatrix rot;
  esMatrixLoadIdentity(&rot);
  rot.m[0][0] = c;
  rot.m[0][1] = -s;
  rot.m[1][0] = s;
  rot.m[1][1] = c;
  esMatrixMultiply(result, &rot, result);
}

void esFrustum(ESMatrix* result, float left, float right, float bottom, float top, float nearZ, float farZ) {
  const float dx = right - left, dy = top - bottom, dz = farZ - nearZ;
  if (nearZ <= 0.0f || farZ <= 0.0f || dx <= 0.0f || dy <= 0.0f || dz <= 0.0f) return;
  ESMatrix frust;
  std::memset(&frust, 0, sizeof frust);
  // For the standard frustum (±0.1, near 0.1, far 100): m[0][0] = m[1][1] = 1, m[2][2] ≈ -1.002
  // and m[3][2] ≈ -0.2002; m[2][3] = -1 makes the output w equal -z, which gives the perspective
  // divide.
  frust.m[0][0] = 2.0f * nearZ / dx;
  frust.m[1][1] = 2.0f * nearZ / dy;
  frust.m[2][0] = (right + left) / dx;
  frust.m[2][1] = (top + bottom) / dy;
  frust.m[2][2] = -(nearZ + farZ) / dz;
  frust.m[2][3] = -1.0f;
  frust.m[3][2] = -2.0f * nearZ * farZ / dz;
  esMatrixMultiply(result, &frust, result);
}

void esPerspective(ESMatrix* result, float fovy, float aspect, float nearZ, float farZ) {
  // tan of half of fovy in radians times near gives the half-height; fovy 90 gives h = nearZ.
  const float h = std::tan(fovy / 360.0f * kPi) * nearZ;
  const float w = h * aspect;
  esFrustum(result, -w, w, -h, h, nearZ, farZ);
}

void esOrtho(ESMatrix* result, float left, float right, float bottom, float top, float nearZ, float farZ) {
  const float dx = right - left, dy = top - bottom, dz = farZ - nearZ;
  // Only zero extents are refused; a negative extent is accepted and flips that axis.
  if (dx == 0.0f || dy == 0.0f || dz == 0.0f) return;
  ESMatrix ortho;
  esMatrixLoadIdentity(&ortho);
  ortho.m[0][0] = 2.0f / dx;
  ortho.m[1][1] = 2.0f / dy;
  ortho.m[2][2] = -2.0f / dz;
  // Row 3 maps left to -1 and right to 1; with left 0 and right 4, m[0][0] = 0.5 and m[3][0] = -1,
  // so x = 4 lands on 1.
  ortho.m[3][0] = -(right + left) / dx;
  ortho.m[3][1] = -(top + bottom) / dy;
  ortho.m[3][2] = -(nearZ + farZ) / dz;
  esMatrixMultiply(result, &ortho, result);
}

int esGenCube(float scale, std::vector<float>* vertices, std::vector<float>* normals,
              std::vector<float>* texCoords, std::vector<std::uint16_t>* indices) {
  // Each face has its own four vertices, so corners shared between faces can carry each face's
  // normal and texture coordinates.
  static const float kVerts[24 * 3] = {
      -0.5f, -0.5f, -0.5f, -0.5f, -0.5f, 0.5f,  0.5f,  -0.5f, 0.5f,  0.5f,  -0.5f, -0.5f,   // bottom
      0.5f,  0.5f,  0.5f,  0.5f,  0.5f,  -0.5f, -0.5f, 0.5f,  -0.5f, -0.5f, 0.5f,  0.5f,    // top
      -0.5f, -0.5f, -0.5f, -0.5f, 0.5f,  -0.5f, 0.5f,  0.5f,  -0.5f, 0.5f,  -0.5f, -0.5f,   // back
      -0.5f, -0.5f, 0.5f,  -0.5f, 0.5f,  0.5f,  0.5f,  0.5f,  0.5f,  0.5f,  -0.5f, 0.5f,    // front
      -0.5f, -0.5f, 0.5f,  -0.5f, 0.5f,  0.5f,  -0.5f, 0.5f,  -0.5f, -0.5f, -0.5f, -0.5f,   // left
      0.5f,  -0.5f, 0.5f,  0.5f,  0.5f,  0.5f,  0.5f,  0.5f,  -0.5f, 0.5f,  -0.5f, -0.5f,   // right
  };
  static const float kFaceNormals[6][3] = {{0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}};
  static const float kTex[24 * 2] = {
      0, 1, 0, 0, 1, 0, 1, 1,  // bottom
      1, 1, 1, 0, 0, 0, 0, 1,  // top
      0, 1, 0, 0, 1, 0, 1, 1,  // back
      0, 1, 0, 0, 1, 0, 1, 1,  // front
      1, 1, 1, 0, 0, 0, 0, 1,  // left
      0, 1, 0, 0, 1, 0, 1, 1,  // right
  };
  // Two triangles per face, six indices each, all into that face's four vertices.
  static const std::uint16_t kIndices[36] = {0,  2,  1,  0,  3,  2,  4,  5,  6,  4,  6,  7,  8,  9,  10, 8,  10, 11,
                                             12, 15, 14, 12, 14, 13, 16, 17, 18, 16, 18, 19, 20, 23, 22, 20, 22, 21};
  if (vertices) {
    vertices->assign(std::begin(kVerts), std::end(kVerts));
    // Scaling ±0.5 gives a side of exactly `scale`.
    for (float& v : *vertices) v *= scale;
  }
  if (normals) {
    normals->clear();
    for (int face = 0; face < 6; ++face)
      for (int k = 0; k < 4; ++k) normals->insert(normals->end(), kFaceNormals[face], kFaceNormals[face] + 3);
  }
  if (texCoords) texCoords->assign(std::begin(kTex), std::end(kTex));
  if (indices) indices->assign(std::begin(kIndices), std::end(kIndices));
  // Answers 36 even when `indices` is null.
  return 36;
}

int esGenSphere(int numSlices, float radius, std::vector<float>* vertices, std::vector<float>* normals,
                std::vector<float>* texCoords, std::vector<std::uint16_t>* indices) {
  if (numSlices <= 0) return 0;
  const int numParallels = numSlices / 2;
  const float angleStep = 2.0f * kPi / static_cast<float>(numSlices);
  if (vertices) vertices->clear();
  if (normals) normals->clear();
  if (texCoords) texCoords->clear();
  // A grid of (numParallels + 1) x (numSlices + 1) vertices; the last column repeats the first
  // position with u = 1 so the texture wraps across the seam. With numSlices 4 there are 15
  // vertices.
  for (int i = 0; i <= numParallels; ++i) {
    for (int j = 0; j <= numSlices; ++j) {
      const float x = radius * std::sin(angleStep * i) * std::sin(angleStep * j);
      const float y = radius * std::cos(angleStep * i);
      const float z = radius * std::sin(angleStep * i) * std::cos(angleStep * j);
      if (vertices) vertices->insert(vertices->end(), {x, y, z});
      if (normals) normals->insert(normals->end(), {x / radius, y / radius, z / radius});
      if (texCoords) {
        const float t = numParallels > 1 ? static_cast<float>(1 - i) / static_cast<float>(numParallels - 1) : 0.0f;
        texCoords->insert(texCoords->end(), {static_cast<float>(j) / static_cast<float>(numSlices), t});
      }
    }
  }
  if (indices) {
    indices->clear();
    if (numSlices >= 2) {
      for (int i = 0; i < numParallels; ++i) {
        for (int j = 0; j < numSlices; ++j) {
          // a is a quad's corner in row i, and a + s + 1 is the same column in row i + 1; the quad
          // becomes two triangles.
          const auto a = static_cast<std::uint16_t>(i * (numSlices + 1) + j);
          const auto s = static_cast<std::uint16_t>(numSlices);
          indices->insert(indices->end(), {a, static_cast<std::uint16_t>(a + s + 1), static_cast<std::uint16_t>(a + s + 2),
                                           a, static_cast<std::uint16_t>(a + s + 2), static_cast<std::uint16_t>(a + 1)});
        }
      }
    }
  }
  // Six indices per quad, reported even without `indices`: numSlices 4 gives 2 x 4 x 6 = 48.
  return numParallels * numSlices * 6;
}

}  // namespace tessaly

// The matrix library's layout and composition, the cube generator and the
// shuffle.

#include "render/EsMatrix.h"
#include "render/RenderRandom.h"

#include <gtest/gtest.h>

#include <QList>

#include <cstring>

namespace tessaly {
namespace {

// Applies m to (x, y, z, 1) the way GL does with the untransposed layout.
std::array<float, 4> apply(const ESMatrix& m, float x, float y, float z) {
  std::array<float, 4> out{};
  // Treats each m.m[i] as a row and the vertex as a row vector on the left (v × M), so w = 1 adds
  // row 3, the translation, to every point.
  for (int j = 0; j < 4; ++j) out[j] = x * m.m[0][j] + y * m.m[1][j] + z * m.m[2][j] + m.m[3][j];
  return out;
}

TEST(MatrixTest, LaterTransformsActFirstOnAVertex) {
  ESMatrix m;
  esMatrixLoadIdentity(&m);
  esTranslate(&m, 1.0f, 0.0f, 0.0f);
  esScale(&m, 2.0f, 3.0f, 1.0f);
  esRotate(&m, 90.0f, 0.0f, 0.0f, 1.0f);
  // The rotation acts first (a positive angle turns clockwise with y up):
  // (1, 0) -> (0, -1); then the scale: (0, -3); then the translation: (1, -3).
  const auto p = apply(m, 1.0f, 0.0f, 0.0f);
  EXPECT_NEAR(p[0], 1.0f, 1e-5f);
  EXPECT_NEAR(p[1], -3.0f, 1e-5f);
  EXPECT_NEAR(p[3], 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(m.m[3][0], 1.0f);  // the translation lives in row 3
}

// Covers a zero rotation axis, a zero near plane, left greater than right, and left equal to
// right; each call is expected to return without writing.
TEST(MatrixTest, DegenerateArgumentsLeaveTheMatrixUnchanged) {
  ESMatrix m;
  esMatrixLoadIdentity(&m);
  esTranslate(&m, 0.5f, -0.25f, 2.0f);
  ESMatrix before = m;
  esRotate(&m, 45.0f, 0.0f, 0.0f, 0.0f);
  esFrustum(&m, -0.1f, 0.1f, -0.1f, 0.1f, 0.0f, 100.0f);
  esFrustum(&m, 0.1f, -0.1f, -0.1f, 0.1f, 0.1f, 100.0f);
  esOrtho(&m, 1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 100.0f);
  // memcmp compares every byte, so any rewrite of m fails the test, even one back to equal values.
  EXPECT_EQ(std::memcmp(&m, &before, sizeof m), 0);
}

TEST(MatrixTest, MultiplyWorksInPlace) {
  ESMatrix a, b;
  esMatrixLoadIdentity(&a);
  esTranslate(&a, 1.0f, 2.0f, 3.0f);
  esMatrixLoadIdentity(&b);
  esScale(&b, 2.0f, 2.0f, 2.0f);
  ESMatrix expected;
  esMatrixMultiply(&expected, &a, &b);
  // The result aliases the first operand. Taking a as the translation (1, 2, 3) and b as the
  // doubling scale, the translation row must come out as (2, 4, 6).
  esMatrixMultiply(&a, &a, &b);
  EXPECT_EQ(std::memcmp(&a, &expected, sizeof a), 0);
  EXPECT_FLOAT_EQ(a.m[3][0], 2.0f);
  EXPECT_FLOAT_EQ(a.m[3][2], 6.0f);
}

TEST(MatrixTest, StandardFrustumShowsPlusMinusOneAtDepthMinusOne) {
  ESMatrix mv, proj, mvp;
  esMatrixLoadIdentity(&mv);
  // The model-view step moves the vertex to z = -1. With near 0.1 and half-width 0.1, x_clip =
  // 2·0.1/0.2·1 = 1 and w = 1, so the corner lands on the clip edge.
  esTranslate(&mv, 0.0f, 0.0f, -1.0f);
  esMatrixLoadIdentity(&proj);
  esFrustum(&proj, -0.1f, 0.1f, -0.1f, 0.1f, 0.1f, 100.0f);
  esMatrixMultiply(&mvp, &mv, &proj);
  const auto corner = apply(mvp, 1.0f, -1.0f, 0.0f);
  EXPECT_NEAR(corner[0] / corner[3], 1.0f, 1e-5f);
  EXPECT_NEAR(corner[1] / corner[3], -1.0f, 1e-5f);
}

TEST(MatrixTest, OrthoMapsTheBoxOntoClipSpace) {
  ESMatrix m;
  esMatrixLoadIdentity(&m);
  esOrtho(&m, 0.0f, 4.0f, 0.0f, 2.0f, 1.0f, 3.0f);
  // The far corner at z = -3 gives x = 2/4·4 - 1 = 1 and z = -2/2·(-3) - 4/2 = 1.
  const auto p = apply(m, 4.0f, 2.0f, -3.0f);
  EXPECT_NEAR(p[0], 1.0f, 1e-6f);
  EXPECT_NEAR(p[1], 1.0f, 1e-6f);
  EXPECT_NEAR(p[2], 1.0f, 1e-6f);
}

TEST(MatrixTest, CubeOfScaleTwoHasUnitCoordinates) {
  std::vector<float> vertices, normals, texCoords;
  std::vector<std::uint16_t> indices;
  // Scale 2 gives a half-size of 1. Six faces of 4 vertices make 24 × 3 = 72 floats and 24 × 2 =
  // 48 texture coordinates. Six faces of 2 triangles make 36 indices. With null outputs the count
  // is still returned.
  EXPECT_EQ(esGenCube(2.0f, &vertices, &normals, &texCoords, &indices), 36);
  ASSERT_EQ(vertices.size(), 72u);
  for (float v : vertices) EXPECT_FLOAT_EQ(std::abs(v), 1.0f);
  EXPECT_EQ(normals.size(), 72u);
  EXPECT_EQ(texCoords.size(), 48u);
  ASSERT_EQ(indices.size(), 36u);
  // The front face (indices 18..23) uses vertices 12..15, all at z = +1.
  for (int i = 18; i < 24; ++i) EXPECT_FLOAT_EQ(vertices[indices[i] * 3 + 2], 1.0f);
  EXPECT_EQ(esGenCube(1.0f, nullptr, nullptr, nullptr, nullptr), 36);
}

TEST(MatrixTest, SphereCountsFollowTheSlices) {
  std::vector<float> vertices;
  std::vector<std::uint16_t> indices;
  EXPECT_EQ(esGenSphere(8, 1.0f, &vertices, nullptr, nullptr, &indices), 4 * 8 * 6);
  // A grid of 5 × 9 vertices gives 4 × 8 quads, each of two triangles.
  EXPECT_EQ(vertices.size(), static_cast<size_t>(5 * 9 * 3));
  EXPECT_EQ(indices.size(), static_cast<size_t>(4 * 8 * 6));
}

TEST(ShuffleTest, EdgeSizesAndAFixedSource) {
  QList<int> empty;
  shuffle(empty);
  EXPECT_TRUE(empty.isEmpty());
  QList<int> one = {7};
  shuffle(one);
  EXPECT_EQ(one, QList<int>({7}));

  int next = 0;
  // The source counts 0, 1, 2, … so the shuffle's picks are fixed.
  setRenderRandomSource([&] { return next++; });
  QList<int> items = {0, 1, 2, 3};
  shuffle(items);
  // The lambda captures next by reference, so the source is removed before next leaves scope. The
  // single swap at i = 1 exchanges items 1 and 2.
  setRenderRandomSource(nullptr);
  // i = 0: j = 0 + 0 % 4 = 0; i = 1: j = 1 + 1 % 3 = 2; i = 2: j = 2 + 2 % 2 = 2;
  // i = 3: j = 3.
  EXPECT_EQ(items, QList<int>({0, 2, 1, 3}));
}

}  // namespace
}  // namespace tessaly

/*
 * Carries out the shared drawing steps. Uniform setters look up the location by name on every
 * call. drawArrays enables only the attributes the program has and disables them again after the
 * draw. The matrix helpers build on the row-layout functions of EsMatrix, and the blending helpers
 * only switch GL state.
 */
#include "render/DrawHelpers.h"

#include "render/GLHeaders.h"

namespace tessaly::draw {

const float kFullQuad[12] = {-1.0f, 1.0f, 0.0f, -1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 0.0f, 1.0f, 1.0f, 0.0f};
// Pairs entry by entry with kFullQuad, so the top-left vertex samples (0, 1), the top of a
// bottom-row-first picture.
const float kUprightTexCoords[8] = {0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f};
// Swaps the t values of kUprightTexCoords, so the top-left vertex samples (0, 0) and the picture
// flips vertically.
const float kMirroredTexCoords[8] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f};

void bindTexture(const ShaderProgramObject& program, const char* sampler, int unit, std::uint32_t texture) {
  glActiveTexture(GL_TEXTURE0 + unit);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // The sampler name is converted and looked up on each call; nothing is cached.
  glUniform1i(program.uniformValue(QString::fromLatin1(sampler)), unit);
}

void setMatrix(const ShaderProgramObject& program, const char* name, const ESMatrix& matrix) {
  glUniformMatrix4fv(program.uniformValue(QString::fromLatin1(name)), 1, GL_FALSE, &matrix.m[0][0]);
}

void setFloat(const ShaderProgramObject& program, const char* name, float value) {
  glUniform1f(program.uniformValue(QString::fromLatin1(name)), value);
}

void drawArrays(const ShaderProgramObject& program, const float* positions, const float* texcoords,
                const float* texcoords1, int count, bool strip) {
  const int pos = program.attriValue("position");
  const int tc = program.attriValue("texcoord");
  // texcoord1 is only looked up when an array is given, and -1 skips it below.
  const int tc1 = texcoords1 ? program.attriValue("texcoord1") : -1;
  // Client-side arrays: no buffer objects may be bound while they are read.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // A negative location means the program has no such active attribute; casting -1 to GLuint would
  // name an invalid index.
  if (pos >= 0) {
    glVertexAttribPointer(static_cast<GLuint>(pos), 3, GL_FLOAT, GL_FALSE, 0, positions);
    glEnableVertexAttribArray(static_cast<GLuint>(pos));
  }
  if (tc >= 0) {
    glVertexAttribPointer(static_cast<GLuint>(tc), 2, GL_FLOAT, GL_FALSE, 0, texcoords);
    glEnableVertexAttribArray(static_cast<GLuint>(tc));
  }
  if (tc1 >= 0) {
    glVertexAttribPointer(static_cast<GLuint>(tc1), 2, GL_FLOAT, GL_FALSE, 0, texcoords1);
    glEnableVertexAttribArray(static_cast<GLuint>(tc1));
  }
  glDrawArrays(strip ? GL_TRIANGLE_STRIP : GL_TRIANGLE_FAN, 0, count);
  // Disabling afterwards stops a later draw from reading these pointers, which often point into
  // the caller's stack.
  if (pos >= 0) glDisableVertexAttribArray(static_cast<GLuint>(pos));
  if (tc >= 0) glDisableVertexAttribArray(static_cast<GLuint>(tc));
  if (tc1 >= 0) glDisableVertexAttribArray(static_cast<GLuint>(tc1));
}

ESMatrix multiply(const ESMatrix& a, const ESMatrix& b) {
  ESMatrix result;
  esMatrixMultiply(&result, &a, &b);
  return result;
}

ESMatrix standardProjection() {
  ESMatrix projection;
  esMatrixLoadIdentity(&projection);
  // Near plane 0.1 with half-extent 0.1 means the visible half-size at distance d is d; at depth
  // -2 the target spans -2 to 2.
  esFrustum(&projection, -0.1f, 0.1f, -0.1f, 0.1f, 0.1f, 100.0f);
  return projection;
}

ESMatrix standardMvp(float x, float y, float z) {
  ESMatrix modelView;
  esMatrixLoadIdentity(&modelView);
  esTranslate(&modelView, x, y, z);
  // In row layout, modelView x projection is read by GL as projection * modelView, so the
  // translation acts on a vertex first.
  return multiply(modelView, standardProjection());
}

void opaqueLayer() { glDisable(GL_BLEND); }

void constantOpacityLayer(float opacity) {
  glEnable(GL_BLEND);
  // Only the alpha of the blend colour counts, since both factors use the constant alpha.
  glBlendColor(0.0f, 0.0f, 0.0f, opacity);
  glBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA);
}

void ordinaryBlending() {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Depth testing is switched on, so the depth buffer is cleared along with the colour.
void beginFrame() {
  ordinaryBlending();
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

}  // namespace tessaly::draw

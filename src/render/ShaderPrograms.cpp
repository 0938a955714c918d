/*
 * Keeps the seven shared programs in one function-local static holder. loadSharedShaderPrograms
 * creates them, and the accessors hand them out as raw pointers. Before loading, each program gets
 * its attribute names, its uniform names and its shader base name. Releasing replaces the holder
 * with an empty one, so every accessor then returns null.
 */
#include "render/ShaderPrograms.h"

#include <memory>

namespace tessaly {

namespace {

struct Programs {
  // All are null before the first load and after a release.
  std::unique_ptr<ShaderProgramObject> oneTexture, oneTextureVideo, oneGray, bkGray, twoTexture, transition, alpha;
};

Programs& programs() {
  static Programs p;
  return p;
}

// Only configures the object; no GL call happens until loadShaders.
std::unique_ptr<ShaderProgramObject> makeProgram(const QStringList& attributes, const QStringList& uniforms,
                                                 const QString& file) {
  auto program = std::make_unique<ShaderProgramObject>();
  program->setAttriKey(attributes);
  program->setUniformKey(uniforms);
  program->setShaderFileName(file);
  return program;
}

}  // namespace

bool loadSharedShaderPrograms() {
  Programs& p = programs();
  // The list order fixes the attribute indices: position is 0, texcoord 1, texcoord1 2.
  const QStringList one = {"position", "texcoord"};
  const QStringList two = {"position", "texcoord", "texcoord1"};
  p.oneTexture = makeProgram(one, {"texture", "mvp"}, "Shader_one_texture");
  p.oneTextureVideo = makeProgram(one, {"texture", "mvp"}, "Shader_one_texture_video");
  p.oneGray = makeProgram(two, {"texture", "texture1", "mvp", "total", "current", "bGray", "colorBlend"},
                          "Shader_one_gray_texture");
  p.bkGray = makeProgram(one, {"texture", "mvp"}, "Shader_bk_gray_texture");
  p.twoTexture = makeProgram(two, {"texture", "texture1", "blendRato", "mvp"}, "Shader_two_texture");
  p.transition = makeProgram(one, {"texture", "texture1", "texture2", "BlendFactor", "mvp"}, "Shader_transition_mask");
  p.alpha = makeProgram(one, {"texture", "mvp", "alpha"}, "Shader_alpha_texture");

  bool ok = true;
  // Every program is loaded even after an earlier one fails, because loadShaders is called before
  // the && test.
  for (ShaderProgramObject* program : {p.oneTexture.get(), p.oneTextureVideo.get(), p.transition.get(),
                                       p.twoTexture.get(), p.oneGray.get(), p.bkGray.get(), p.alpha.get()})
    ok = program->loadShaders() && ok;
  return ok;
}

// Assigning an empty holder destroys each program; its destructor deletes the GL program only when
// a context is current.
void releaseSharedShaderPrograms() { programs() = Programs(); }

ShaderProgramObject* onetextureShader() { return programs().oneTexture.get(); }
ShaderProgramObject* onetextureShader_video() { return programs().oneTextureVideo.get(); }
ShaderProgramObject* one_gray_textureShader() { return programs().oneGray.get(); }
ShaderProgramObject* bk_gray_textureShader() { return programs().bkGray.get(); }
ShaderProgramObject* twotextureShader() { return programs().twoTexture.get(); }
ShaderProgramObject* transitionShader() { return programs().transition.get(); }
ShaderProgramObject* alphaTextureShader() { return programs().alpha.get(); }

}  // namespace tessaly

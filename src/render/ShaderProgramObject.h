#pragma once
// One GLSL program read from two resources of the same base name:
// shaders/<name>.vsh (vertex) and shaders/<name>.fsh (fragment).
//
// Attributes are bound to fixed indices in the order given (the first is 0);
// uniform locations are looked up once after linking so drawing code can
// address both by name. Create, load and use with a context current; the
// program is shared by every context of the share group. Holds no lock.

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace tessaly {

class ShaderProgramObject {
 public:
  ShaderProgramObject() = default;
  ~ShaderProgramObject();
  ShaderProgramObject(const ShaderProgramObject&) = delete;
  ShaderProgramObject& operator=(const ShaderProgramObject&) = delete;

  // Attribute names in index order; call before loadShaders().
  void setAttriKey(const QStringList& names);
  void setUniformKey(const QStringList& names);
  void setShaderFileName(const QString& name) { shaderFileName_ = name; }
  const QString& shaderFileName() const { return shaderFileName_; }

  // Compiles both shaders, binds the attributes, links and looks up the
  // uniforms. False when a file is missing or does not compile (the empty
  // program object stays) or the link fails (program() becomes 0).
  bool loadShaders();
  // Compiles the file as a shader of `type` (a GL shader type); the shader
  // name goes to *shader on success.
  static bool compileShader(std::uint32_t* shader, std::uint32_t type, const QString& file);
  static bool linkProgram(std::uint32_t prog);
  bool validateProgram();

  // The location of a declared uniform; -1 (which GL ignores) for a name
  // that was never declared or that the program does not use.
  int uniformValue(const QString& name) const;
  // The index of a declared attribute; -1 for an undeclared name.
  int attriValue(const QString& name) const;

  void useMe() const;
  std::uint32_t program() const { return program_; }

 private:
  std::uint32_t program_ = 0;
  QStringList attriKeyArray_;
  QStringList uniformKeyArray_;
  QString shaderFileName_;
  QHash<QString, int> attriDict_;
  QHash<QString, int> uniformDict_;
};

}  // namespace tessaly

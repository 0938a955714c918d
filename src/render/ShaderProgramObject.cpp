/*
 * Wraps one GL program. setAttriKey and setUniformKey record the names, and loadShaders compiles
 * the vertex and fragment resources, binds each attribute to its position in the list, links, and
 * then fills the uniform table with the real locations. Drawing code afterwards reads indices and
 * locations by name through attriValue and uniformValue, and useMe makes the program current.
 * Calling loadShaders again deletes the previous program first.
 */
#include "render/ShaderProgramObject.h"

#include "platform/Bundle.h"
#include "platform/gl/GLContext.h"
#include "render/GLHeaders.h"

#include <QFile>

namespace tessaly {

ShaderProgramObject::~ShaderProgramObject() {
  // The GL delete call needs a current context; without one, the program name is not deleted here.
  if (program_ != 0 && GLContext::isAnyCurrent()) glDeleteProgram(program_);
}

void ShaderProgramObject::setAttriKey(const QStringList& names) {
  attriKeyArray_ = names;
  attriDict_.clear();
  for (int i = 0; i < names.size(); ++i) attriDict_.insert(names[i], i);
}

void ShaderProgramObject::setUniformKey(const QStringList& names) {
  uniformKeyArray_ = names;
  uniformDict_.clear();
  // Every uniform location stays -1 until loadShaders looks it up after linking.
  for (const QString& name : names) uniformDict_.insert(name, -1);
}

bool ShaderProgramObject::compileShader(std::uint32_t* shader, std::uint32_t type, const QString& file) {
  QFile f(file);
  if (file.isEmpty() || !f.open(QIODevice::ReadOnly)) return false;
  const QByteArray source = f.readAll();
  // An empty file fails before any GL shader object is created.
  if (source.isEmpty()) return false;
  const GLuint name = glCreateShader(type);
  const GLchar* text = source.constData();
  const GLint length = static_cast<GLint>(source.size());
  glShaderSource(name, 1, &text, &length);
  glCompileShader(name);
  GLint status = 0;
  glGetShaderiv(name, GL_COMPILE_STATUS, &status);
  if (status == 0) {
    glDeleteShader(name);
    return false;
  }
  *shader = name;
  return true;
}

bool ShaderProgramObject::linkProgram(std::uint32_t prog) {
  glLinkProgram(prog);
  GLint status = 0;
  glGetProgramiv(prog, GL_LINK_STATUS, &status);
  return status != 0;
}

bool ShaderProgramObject::validateProgram() {
  if (program_ == 0) return false;
  glValidateProgram(program_);
  GLint status = 0;
  glGetProgramiv(program_, GL_VALIDATE_STATUS, &status);
  return status != 0;
}

bool ShaderProgramObject::loadShaders() {
  if (program_ != 0) glDeleteProgram(program_);
  program_ = glCreateProgram();
  const Bundle& bundle = Bundle::main();
  GLuint vertex = 0, fragment = 0;
  if (!compileShader(&vertex, GL_VERTEX_SHADER, bundle.pathForResource(shaderFileName_, "vsh", "shaders")))
    return false;
  if (!compileShader(&fragment, GL_FRAGMENT_SHADER, bundle.pathForResource(shaderFileName_, "fsh", "shaders"))) {
    glDeleteShader(vertex);
    return false;
  }
  glAttachShader(program_, vertex);
  glAttachShader(program_, fragment);
  // Attribute locations must be bound before linking, because bindings made later only take effect
  // at the next link.
  for (const QString& name : attriKeyArray_)
    glBindAttribLocation(program_, static_cast<GLuint>(attriDict_.value(name)), name.toLatin1().constData());
  if (!linkProgram(program_)) {
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    glDeleteProgram(program_);
    program_ = 0;
    return false;
  }
  for (const QString& name : uniformKeyArray_)
    uniformDict_.insert(name, glGetUniformLocation(program_, name.toLatin1().constData()));
  // Once attached and linked, the shaders can be flagged for deletion; GL frees them together with
  // the program.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  return true;
}

int ShaderProgramObject::uniformValue(const QString& name) const { return uniformDict_.value(name, -1); }

int ShaderProgramObject::attriValue(const QString& name) const { return attriDict_.value(name, -1); }

void ShaderProgramObject::useMe() const { glUseProgram(program_); }

}  // namespace tessaly

#version 120
// Position through the model-view-projection matrix; two texture coordinates.
attribute vec3 position;
attribute vec2 texcoord;
attribute vec2 texcoord1;
uniform mat4 mvp;
varying vec2 v_texcoord;
varying vec2 v_texcoord1;

void main() {
  v_texcoord = texcoord;
  v_texcoord1 = texcoord1;
  gl_Position = mvp * vec4(position, 1.0);
}

#version 120
// Position through the model-view-projection matrix; one texture coordinate.
attribute vec3 position;
attribute vec2 texcoord;
uniform mat4 mvp;
varying vec2 v_texcoord;

void main() {
  v_texcoord = texcoord;
  gl_Position = mvp * vec4(position, 1.0);
}

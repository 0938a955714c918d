#version 120
// The quad as given, in clip coordinates; one texture coordinate.
attribute vec3 position;
attribute vec2 texcoord;
varying vec2 v_texcoord;

void main() {
  v_texcoord = texcoord;
  gl_Position = vec4(position, 1.0);
}

#version 120
// A clip frame whose ARGB bytes were uploaded as RGBA: red, green and blue
// sit in the sample's second, third and fourth components, alpha in the first.
uniform sampler2D texture;
varying vec2 v_texcoord;

void main() {
  vec4 argb = texture2D(texture, v_texcoord);
  gl_FragColor = vec4(argb.g, argb.b, argb.a, argb.r);
}

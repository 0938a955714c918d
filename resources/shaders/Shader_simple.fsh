#version 120
// The texture with red and blue exchanged, so that reading the target back
// as RGBA gives the bytes blue, green, red, alpha.
uniform sampler2D texture;
varying vec2 v_texcoord;

void main() {
  gl_FragColor = texture2D(texture, v_texcoord).bgra;
}

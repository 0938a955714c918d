#version 120
// A mix of two textures: blendRato 0 shows texture only, 1 texture1 only.
uniform sampler2D texture;
uniform sampler2D texture1;
uniform float blendRato;
varying vec2 v_texcoord;
varying vec2 v_texcoord1;

void main() {
  vec4 from = texture2D(texture, v_texcoord);
  vec4 to = texture2D(texture1, v_texcoord1);
  gl_FragColor = mix(from, to, clamp(blendRato, 0.0, 1.0));
}

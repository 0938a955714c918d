#version 120
// A blend from texture (outgoing) to texture1 (incoming) through a tint: the
// pictures cross-fade while the tint rises to full strength half way and
// falls off again. bGray 1 tints grey; otherwise the grey is coloured by
// colorBlend (red, green, blue factors).
uniform sampler2D texture;
uniform sampler2D texture1;
uniform float total;
uniform float current;
uniform float bGray;
uniform vec3 colorBlend;
varying vec2 v_texcoord;
varying vec2 v_texcoord1;

void main() {
  float progress = total > 0.0 ? clamp(current / total, 0.0, 1.0) : 1.0;
  vec4 outgoing = texture2D(texture, v_texcoord);
  vec4 incoming = texture2D(texture1, v_texcoord1);
  vec4 picture = mix(outgoing, incoming, progress);
  float grey = dot(picture.rgb, vec3(0.299, 0.587, 0.114));
  vec3 tint = bGray > 0.5 ? vec3(grey) : min(grey * colorBlend, vec3(picture.a));
  float strength = 1.0 - abs(2.0 * progress - 1.0);
  gl_FragColor = vec4(mix(picture.rgb, tint, strength), picture.a);
}

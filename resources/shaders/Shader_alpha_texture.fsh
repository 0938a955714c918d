#version 120
// The texture's colour with its opacity scaled by alpha (0 to 1); drawn with
// (source alpha, one minus source alpha) blending, this fades it in.
uniform sampler2D texture;
uniform float alpha;
varying vec2 v_texcoord;

void main() {
  vec4 color = texture2D(texture, v_texcoord);
  gl_FragColor = vec4(color.rgb, color.a * clamp(alpha, 0.0, 1.0));
}

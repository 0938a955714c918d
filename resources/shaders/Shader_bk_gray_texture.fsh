#version 120
// The texture in grey (Rec. 601 luma), alpha kept.
uniform sampler2D texture;
varying vec2 v_texcoord;

void main() {
  vec4 color = texture2D(texture, v_texcoord);
  float grey = dot(color.rgb, vec3(0.299, 0.587, 0.114));
  gl_FragColor = vec4(vec3(grey), color.a);
}

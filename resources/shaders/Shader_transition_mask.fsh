#version 120
// A wipe from texture2 (outgoing) to texture1 (incoming) shaped by the grey
// mask in texture: as BlendFactor grows from 0 to 1, darker mask pixels turn
// first, with a soft edge a tenth of the grey range wide. At 0 only the
// outgoing picture shows, at 1 only the incoming one.
uniform sampler2D texture;
uniform sampler2D texture1;
uniform sampler2D texture2;
uniform float BlendFactor;
varying vec2 v_texcoord;

const float kEdge = 0.1;

void main() {
  float mask = texture2D(texture, v_texcoord).r;
  float turned = clamp((clamp(BlendFactor, 0.0, 1.0) * (1.0 + kEdge) - mask) / kEdge, 0.0, 1.0);
  vec4 outgoing = texture2D(texture2, v_texcoord);
  vec4 incoming = texture2D(texture1, v_texcoord);
  gl_FragColor = mix(outgoing, incoming, turned);
}

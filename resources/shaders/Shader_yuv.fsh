#version 120
// One plane of YUV 4:2:0: the dot product of the colour (R, G, B, 1) with
// "coeff", kept between "minValue" and "maxValue", in every channel (the
// converter reads the blue one back).
uniform sampler2D texture;
uniform vec4 coeff;
uniform float minValue;
uniform float maxValue;
varying vec2 v_texcoord;

void main() {
  vec4 c = texture2D(texture, v_texcoord);
  float v = clamp(dot(vec4(c.rgb, 1.0), coeff), minValue, maxValue);
  gl_FragColor = vec4(v, v, v, 1.0);
}

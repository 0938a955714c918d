#pragma once
// The picture filters of the program, written out here so that their results
// are known to the last pixel: Gaussian blur, colour controls (saturation,
// brightness, contrast) and sepia tone.
//
// Each takes any picture and answers a new one in Format_RGB32 (opaque
// input) or Format_ARGB32_Premultiplied (input with alpha); a null picture
// gives a null picture. Colour arithmetic runs on colour values 0..1 that are
// not premultiplied; alpha is kept. Any thread.

#include <QImage>

namespace tessaly {

class ImageFilters {
 public:
  // Gaussian blur whose radius is the standard deviation sigma in pixels.
  // Weights exp(-k^2 / (2 sigma^2)) for |k| <= ceil(3 sigma), normalised to
  // sum 1, applied across and then down (premultiplied channels). Pixels
  // beyond the edge repeat the edge pixel, so borders do not darken and the
  // picture keeps its size. A radius <= 0 returns the picture unchanged.
  static QImage gaussianBlur(const QImage& image, double radius);

  // With L = 0.2125 R + 0.7154 G + 0.0721 B (Rec. 709 luminance), per
  // channel C:
  //   saturated  = L + saturation x (C - L)        (0 grey, 1 unchanged)
  //   brightened = saturated + brightness          (0 unchanged)
  //   result     = (brightened - 0.5) x contrast + 0.5, clamped to 0..1
  // The neutral values are saturation 1, brightness 0, contrast 1.
  static QImage colorControls(const QImage& image, double saturation, double brightness,
                              double contrast);

  // Grey with the colour controls' defaults: colorControls(image, 0, 0, 1).
  static QImage grayscale(const QImage& image);

  // Sepia S of a colour (R, G, B), each channel clamped to 0..1:
  //   S.r = 0.393 R + 0.769 G + 0.189 B
  //   S.g = 0.349 R + 0.686 G + 0.168 B
  //   S.b = 0.272 R + 0.534 G + 0.131 B
  // mixed with the colour by intensity: C + intensity x (S - C), clamped.
  // The default intensity is 1 (sepia only).
  static QImage sepiaTone(const QImage& image, double intensity = 1.0);
};

}  // namespace tessaly

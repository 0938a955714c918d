/*
 * Colour edits and a Gaussian blur on QImages. mapColours converts to straight (non-premultiplied)
 * ARGB32, hands each pixel's colour to a per-pixel function, and converts the result back.
 * colorControls, grayscale and sepiaTone are all such functions. The blur instead works on
 * premultiplied float copies: gaussianWeights builds one kernel, which is applied along rows and
 * then down columns. Every result has the form outputFormat picks: premultiplied ARGB32 when the
 * input has alpha, otherwise RGB32.
 */
#include "platform/image/ImageFilters.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tessaly {
namespace {

QImage::Format outputFormat(const QImage& image) {
  return image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Runs fn(r, g, b) on every pixel's colour (0..1, not premultiplied) and
// writes back what it leaves in r, g, b.
template <typename Fn>
QImage mapColours(const QImage& image, Fn fn) {
  if (image.isNull()) return {};
  const QImage::Format out = outputFormat(image);
  // Straight ARGB32 lets fn see true colour rather than colour scaled by alpha; alpha itself is
  // copied through unchanged.
  QImage work = image.convertToFormat(QImage::Format_ARGB32);
  const float inv = 1.0f / 255.0f;
  for (int y = 0; y < work.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(work.scanLine(y));
    for (int x = 0; x < work.width(); ++x) {
      const QRgb p = row[x];
      float r = qRed(p) * inv, g = qGreen(p) * inv, b = qBlue(p) * inv;
      fn(r, g, b);
      // Clamping before rounding makes out-of-range results saturate at 0 or 255 instead of
      // wrapping in qRgba.
      auto byte = [](float v) { return int(std::lround(clamp01(v) * 255.0f)); };
      row[x] = qRgba(byte(r), byte(g), byte(b), qAlpha(p));
    }
  }
  return work.convertToFormat(out);
}

std::vector<float> gaussianWeights(double sigma) {
  // The kernel reaches three sigma each side: sigma 4 gives reach 12 and 25 weights. Dividing by
  // the sum below makes them add to 1, so a flat area keeps its value.
  const int reach = int(std::ceil(3.0 * sigma));
  std::vector<float> w(size_t(2 * reach + 1));
  double sum = 0;
  for (int k = -reach; k <= reach; ++k) {
    const double v = std::exp(-(double(k) * k) / (2.0 * sigma * sigma));
    w[size_t(k + reach)] = float(v);
    sum += v;
  }
  for (float& v : w) v = float(v / sum);
  return w;
}

// Blur along each row, from src into dst (width x height x 4 floats).
void blurRows(const std::vector<float>& src, std::vector<float>& dst, int width, int height,
              const std::vector<float>& w) {
  const int reach = int(w.size() / 2);
  for (int y = 0; y < height; ++y) {
    const float* in = &src[size_t(y) * width * 4];
    float* out = &dst[size_t(y) * width * 4];
    for (int x = 0; x < width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (int k = -reach; k <= reach; ++k) {
        // Near an edge the border pixel is repeated, so edges neither darken nor fade.
        const float* p = in + 4 * std::clamp(x + k, 0, width - 1);
        const float wk = w[size_t(k + reach)];
        for (int c = 0; c < 4; ++c) acc[c] += p[c] * wk;
      }
      for (int c = 0; c < 4; ++c) out[4 * x + c] = acc[c];
    }
  }
}

// Blur down each column, a whole row at a time so memory is read in order.
void blurColumns(const std::vector<float>& src, std::vector<float>& dst, int width, int height,
                 const std::vector<float>& w) {
  const int reach = int(w.size() / 2);
  const size_t rowFloats = size_t(width) * 4;
  for (int y = 0; y < height; ++y) {
    float* out = &dst[size_t(y) * rowFloats];
    // The row is built by adding weighted source rows, so it must start from zero.
    std::fill(out, out + rowFloats, 0.0f);
    for (int k = -reach; k <= reach; ++k) {
      const float* in = &src[size_t(std::clamp(y + k, 0, height - 1)) * rowFloats];
      const float wk = w[size_t(k + reach)];
      for (size_t i = 0; i < rowFloats; ++i) out[i] += in[i] * wk;
    }
  }
}

}  // namespace

QImage ImageFilters::gaussianBlur(const QImage& image, double radius) {
  if (image.isNull()) return {};
  const QImage::Format out = outputFormat(image);
  // This test also sends a NaN radius, not only zero or a negative one, to plain conversion.
  if (!(radius > 0)) return image.convertToFormat(out);
  // Blurring premultiplied values keeps the colour of fully transparent pixels, which weigh
  // nothing, from bleeding into their neighbours.
  const QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int width = src.width(), height = src.height();
  std::vector<float> a(size_t(width) * height * 4), b(a.size());
  for (int y = 0; y < height; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    float* dst = &a[size_t(y) * width * 4];
    for (int x = 0; x < width; ++x) {
      dst[4 * x + 0] = float(qRed(row[x]));
      dst[4 * x + 1] = float(qGreen(row[x]));
      dst[4 * x + 2] = float(qBlue(row[x]));
      dst[4 * x + 3] = float(qAlpha(row[x]));
    }
  }
  const std::vector<float> w = gaussianWeights(radius);
  blurRows(a, b, width, height, w);
  // The blur is separable, so two one-dimensional passes match a full 2D kernel. Buffer a is
  // reused for the output, and the result ends in a.
  blurColumns(b, a, width, height, w);
  QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < height; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(result.scanLine(y));
    const float* p = &a[size_t(y) * width * 4];
    for (int x = 0; x < width; ++x) {
      auto byte = [](float v) { return std::clamp(int(std::lround(v)), 0, 255); };
      const int alpha = byte(p[4 * x + 3]);
      // Rounding may leave a colour a hair above its alpha; keep it valid.
      row[x] = qRgba(std::min(byte(p[4 * x + 0]), alpha), std::min(byte(p[4 * x + 1]), alpha),
                     std::min(byte(p[4 * x + 2]), alpha), alpha);
    }
  }
  return result.convertToFormat(out);
}

QImage ImageFilters::colorControls(const QImage& image, double saturation, double brightness,
                                   double contrast) {
  const float s = float(saturation), bright = float(brightness), c = float(contrast);
  return mapColours(image, [=](float& r, float& g, float& b) {
    // Saturation mixes each channel with this luminance, brightness adds, and contrast scales
    // around 0.5. For example v 0.8, lum 0.5, s 1, bright 0 and c 2 give 1.1, which mapColours
    // clamps to 255.
    const float lum = 0.2125f * r + 0.7154f * g + 0.0721f * b;
    auto one = [&](float v) { return (lum + s * (v - lum) + bright - 0.5f) * c + 0.5f; };
    r = one(r);
    g = one(g);
    b = one(b);
  });
}

// With saturation 0, each channel becomes the luminance.
QImage ImageFilters::grayscale(const QImage& image) { return colorControls(image, 0.0, 0.0, 1.0); }

QImage ImageFilters::sepiaTone(const QImage& image, double intensity) {
  const float k = float(intensity);
  return mapColours(image, [=](float& r, float& g, float& b) {
    // Each sepia channel is clamped before mixing. Intensity 0 keeps the input, 1 gives full
    // sepia, and values between blend linearly.
    const float sr = clamp01(0.393f * r + 0.769f * g + 0.189f * b);
    const float sg = clamp01(0.349f * r + 0.686f * g + 0.168f * b);
    const float sb = clamp01(0.272f * r + 0.534f * g + 0.131f * b);
    r += k * (sr - r);
    g += k * (sg - g);
    b += k * (sb - b);
  });
}

}  // namespace tessaly

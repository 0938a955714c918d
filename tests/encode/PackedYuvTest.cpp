/*
 * Checks the packed-to-planar converters against integer BT.601 formulas computed here, feeding
 * the same eight pixels as 4-byte BGRA and 3-byte BGR and expecting identical I420 output.
 */
#include "encode/RGBConverterObject.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tessaly;

// The integer BT.601 planes of a known 4 x 2 frame, 4- and 3-byte pixels.
TEST(YuvPlanes, PackedPixelsBecomeI420WithChromaFromEvenRowsAndColumns) {
  struct Pixel {
    int b, g, r;
  };
  const Pixel pixels[8] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255},
                           {0, 0, 0},   {128, 128, 128}, {10, 20, 30}, {200, 100, 50}};
  std::vector<std::uint8_t> bgra, bgr;
  for (const Pixel& p : pixels) {
    bgra.insert(bgra.end(), {std::uint8_t(p.b), std::uint8_t(p.g), std::uint8_t(p.r), 255});
    bgr.insert(bgr.end(), {std::uint8_t(p.b), std::uint8_t(p.g), std::uint8_t(p.r)});
  }
  // Fixed-point reference with rounding by +128 before the shift; white gives Y
  // ((220*255+128)>>8)+16 = 235.
  auto y = [](const Pixel& p) { return ((66 * p.r + 129 * p.g + 25 * p.b + 128) >> 8) + 16; };
  auto u = [](const Pixel& p) { return ((-38 * p.r - 74 * p.g + 112 * p.b + 128) >> 8) + 128; };
  auto v = [](const Pixel& p) { return ((112 * p.r - 94 * p.g - 18 * p.b + 128) >> 8) + 128; };

  for (const bool four : {true, false}) {
    // Twelve bytes for the 4 x 2 frame: eight Y, then two U and two V; 0xEE marks any byte the
    // converter never wrote.
    std::vector<std::uint8_t> out(4 * 2 * 3 / 2, 0xEE);
    if (four) RGBConverterObject::bgra2yuv420p(bgra.data(), out.data(), 4, 2);
    else RGBConverterObject::rgb2yuv420p(bgr.data(), out.data(), 4, 2);
    // Each pixel has its own luma, so all eight Y bytes are compared.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[std::size_t(i)], y(pixels[i])) << i;
    // Pure red gives Y 82, U 90, V 240: the table's well-known values.
    EXPECT_EQ(out[0], 82);
    EXPECT_EQ(out[8], 90);
    EXPECT_EQ(out[10], 240);
    EXPECT_EQ(out[9], u(pixels[2]));  // the second chroma sample: column 2 of row 0
    EXPECT_EQ(out[11], v(pixels[2]));
  }
  std::vector<std::uint8_t> untouched(12, 0xEE);
  // A zero-height frame must leave the output's fill in place.
  RGBConverterObject::bgra2yuv420p(bgra.data(), untouched.data(), 4, 0);
  EXPECT_EQ(untouched[0], 0xEE);
}

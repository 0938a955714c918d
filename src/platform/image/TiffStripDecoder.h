#pragma once
// Reads a TIFF through libtiff one strip or one row of tiles at a time,
// averaging its rows into a picture smaller by a whole factor as they come
// (BlockAverager.h): the memory is one strip or row of tiles and the small
// picture, never the whole picture (Qt's decoder holds it whole, 16 bytes a
// pixel for floating-point samples). Every layout libtiff's RGBA reader
// takes (1- to 16-bit samples, palette, gray, RGB, CMYK, YCbCr, alpha) goes
// through it; floating-point gray and RGB(A) samples (16 or 32 bits) are
// clamped to 0..1 here. libtiff may allocate no single block larger than the
// decode budget.

#include "platform/image/ImageDecoder.h"

#include <QByteArray>

namespace tessaly::tiff_strip_decoder {

// The first picture of the TIFF, in the order its rows are stored (the
// caller applies the orientation tag), shrunk by the whole factor (1 keeps
// its size): 32-bit, premultiplied when it has alpha, carrying the file's
// ICC profile. A file libtiff cannot read gives an error naming its reason.
ImageResult decodeReduced(const QByteArray& bytes, int factor);

}  // namespace tessaly::tiff_strip_decoder

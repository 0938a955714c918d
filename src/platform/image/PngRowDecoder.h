#pragma once
// Reads a PNG through libpng one row at a time, averaging the rows into a
// picture smaller by a whole factor as they arrive (BlockAverager.h): the
// memory is the small picture and a few rows, whatever size the file claims
// (Qt's own PNG decoder only decodes at full size). An interlaced file
// brings its pixels in seven passes over the whole picture; they are summed
// into every block of the result at once (16 bytes a result pixel).

#include "platform/image/ImageDecoder.h"

#include <QByteArray>

namespace tessaly::png_row_decoder {

// The picture in the PNG shrunk by the whole factor (1 to
// ScatteredBlockAverager::kMaxScatteredFactor): 32-bit,
// premultiplied when the file has alpha (an alpha channel or a transparent
// colour), carrying the file's colour space (ICC profile or gamma); the
// caller converts it to sRGB. A damaged or cut-off file gives an error.
ImageResult decodeReduced(const QByteArray& bytes, int factor);

}  // namespace tessaly::png_row_decoder

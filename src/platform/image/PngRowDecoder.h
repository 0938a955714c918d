#pragma once
// Reads a PNG through libpng one row at a time, averaging the rows into a
// picture smaller by a whole factor as they arrive (BlockAverager.h): the
// memory is the small picture and a few rows, whatever size the file claims.
// Qt's own PNG decoder only decodes at full size.
//
// Interlaced files deliver their rows in seven passes over the whole
// picture, so they are not read here: the caller decodes them in full.

#include "platform/image/ImageDecoder.h"

#include <QByteArray>

namespace tessaly::png_row_decoder {

// True for a PNG whose rows come in order, top to bottom (not interlaced).
bool readsRowByRow(const QByteArray& bytes);

// The picture in the PNG shrunk by the whole factor (>= 1): 32-bit,
// premultiplied when the file has alpha (an alpha channel or a transparent
// colour), carrying the file's colour space (ICC profile or gamma); the
// caller converts it to sRGB. A damaged or cut-off file gives an error.
ImageResult decodeReduced(const QByteArray& bytes, int factor);

}  // namespace tessaly::png_row_decoder

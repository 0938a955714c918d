#pragma once
// Reads the first picture of a GIF through giflib one row at a time,
// averaging the rows into a picture smaller by a whole factor as they come
// (BlockAverager.h): the memory is one row and the small picture, whatever
// the canvas (Qt's decoder paints the whole canvas in 32 bits). The canvas
// is the logical screen widened to hold the frame where it lies outside;
// around the frame it is transparent when the frame has a transparent
// colour, otherwise the screen's background colour, as Qt paints it. An
// interlaced frame's rows come in four passes; they are summed into every
// block of the result at once.

#include "platform/image/ImageDecoder.h"

#include <QByteArray>

namespace tessaly::gif_row_decoder {

// The first picture shrunk by the whole factor (1 keeps its size): RGB32,
// or premultiplied ARGB32 when the frame has a transparent colour. A file
// whose picture is cut off or damaged gives the GIF damage sentence.
ImageResult decodeReduced(const QByteArray& bytes, int factor);

}  // namespace tessaly::gif_row_decoder

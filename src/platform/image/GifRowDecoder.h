#pragma once
// Reads the first picture of a GIF through giflib one row at a time,
// averaging the rows into a picture smaller by a whole factor as they come
// (BlockAverager.h): the memory is one row and the small picture, whatever
// the canvas (Qt's decoder paints the whole canvas in 32 bits). The canvas
// and the frame's place on it are Qt's: the logical screen (the frame's own
// size on a screen of none), the frame moved or cut to fit it; around the
// frame it is transparent when the frame has a transparent colour,
// otherwise the screen's background colour. An
// interlaced frame's rows come in four passes; they are summed into every
// block of the result at once.

#include "platform/image/ImageDecoder.h"

#include <QByteArray>

namespace tessaly::gif_row_decoder {

// The first picture shrunk by the whole factor that keeps its longer side
// at least maxSide (0 keeps its size): RGB32,
// or premultiplied ARGB32 when the frame has a transparent colour. A file
// whose picture is cut off or damaged gives the GIF damage sentence.
// *fullSize, when given, receives the canvas's own size.
ImageResult decodeReduced(const QByteArray& bytes, int maxSide, QSize* fullSize = nullptr);

}  // namespace tessaly::gif_row_decoder

#pragma once
// Reads an uncompressed BMP a band of rows at a time, averaging the rows into
// a picture smaller by a whole factor as they come (BlockAverager.h). The
// rows of such a file lie at known places, so each band is handed to Qt's
// BMP reader as a small BMP of its own (the file's headers, masks and
// palette with the band's height, and the band's rows): Qt reads every pixel
// form as it always does, and only a band is ever decoded (Qt's reader
// decodes the whole picture, 32 bits a pixel above 8-bit samples).

#include "platform/image/ImageDecoder.h"

#include <QByteArray>

namespace tessaly::bmp_band_decoder {

// The picture's size from the BMP's header, rows stored top first or not
// (Qt's reader answers a negative height for the former); invalid when the
// header cannot be read.
QSize pictureSize(const QByteArray& bytes);

// True for a BMP whose rows are stored uncompressed (plain, bit fields).
bool isUncompressed(const QByteArray& bytes);

// The picture shrunk by the whole factor (1 keeps its size): RGB32, or
// premultiplied ARGB32 when Qt reads alpha from it.
ImageResult decodeReduced(const QByteArray& bytes, int factor);

}  // namespace tessaly::bmp_band_decoder

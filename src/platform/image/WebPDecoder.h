#pragma once
// Reads a still WebP through libwebp at the size the caller keeps: a lossy
// picture is scaled while it is decoded (a few rows of macroblocks and the
// small result are held); a lossless one is decoded whole inside libwebp
// (4 bytes a pixel, checked against the decode budget before this is
// called) and scaled as its rows come out. Animated files are left to Qt.

#include "platform/image/ImageDecoder.h"

#include <QByteArray>
#include <QSize>

namespace tessaly::webp_decoder {

// The picture at `size` (its own size or smaller, aspect kept by the
// caller): 32-bit, premultiplied when it has alpha, carrying the file's ICC
// profile. A damaged file gives an error.
ImageResult decodeAt(const QByteArray& bytes, QSize size);

}  // namespace tessaly::webp_decoder

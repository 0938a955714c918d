#pragma once
// Camera raw photos ("nef", "cr2", "arw", "raf", "srw") through LibRaw.
// Internal to the image layer: callers use ImageDecoder.

#include "platform/image/ImageDecoder.h"

namespace tessaly::raw_decoder {

// Develops the raw picture with the camera's white balance into an upright
// 8-bit sRGB picture. With maxSide > 0 and a sensor at least twice that size,
// the picture is developed at half size (no demosaicing pass), which is
// several times faster and still larger than asked.
ImageResult decode(const QByteArray& bytes, int maxSide);

// The camera's embedded preview, upright, or a failure when the file has none.
ImageResult embeddedPreview(const QByteArray& bytes);

// Upright size of the developed picture, or an invalid size and the reason.
QSize uprightSize(const QByteArray& bytes, QString* error);

}  // namespace tessaly::raw_decoder

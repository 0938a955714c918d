#pragma once
// Small pictures made inside the tests, and ways to damage them.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRgba64>
#include <QString>

namespace tessaly::test {

// A picture of four coloured quarters: top-left red, top-right green,
// bottom-left blue, bottom-right white.
QImage quarters(int width, int height);

// Encoded bytes of a picture in a Qt-written format ("jpeg", "png", "bmp",
// "tiff"); quality applies to JPEG.
QByteArray encoded(const QImage& image, const char* format, int quality = 95);

// JPEG bytes with an EXIF block holding the orientation code (1..8) and,
// when given, an embedded JPEG thumbnail.
QByteArray withExif(const QByteArray& jpeg, int orientation, const QByteArray& thumbnail = {});

// PNG bytes whose header declares width x height pixels, with a token of
// pixel data: a decompression bomb's header.
QByteArray pngClaiming(quint32 width, quint32 height);

// A PNG of one colour in 16-bit RGBA (8 bytes a pixel), whole and valid,
// its rows deflated: a few megabytes for a picture of gigabytes. Interlaced,
// its rows are those of the seven passes (Adam7).
QByteArray flatPng16(quint32 width, quint32 height, QRgba64 colour, bool interlaced = false);

// The PNG with one more chunk right after its header chunk.
QByteArray withPngChunk(const QByteArray& png, const char* type, const QByteArray& data);

// The picture as an interlaced (Adam7) PNG written by ImageMagick (empty when
// convert is missing).
QByteArray interlacedPngOf(const QImage& image);

// JPEG bytes written by libjpeg: baseline or progressive, with a restart
// marker after every `restartInterval` coded units (0: none).
QByteArray jpegOf(const QImage& image, bool progressive, int restartInterval = 0, int quality = 90);

// A baseline JPEG of one colour, written a row at a time (a picture of many
// megapixels in a file of a few hundred kilobytes, made without holding it).
QByteArray flatJpeg(int width, int height, QColor colour);

// A colour progressive JPEG written by libjpeg with exactly `scans` scans
// (190 to 2,080): the DC scan, then every AC coefficient of every component
// in a scan of its own, coded in up to 11 steps of successive approximation.
QByteArray jpegWithScans(const QImage& image, int scans);

// A lossy WebP of width x height (one frame of an animation when `animated`)
// with an alpha plane coded losslessly, of one value, with or without a
// colour-indexing transform; its picture is the VP8 frame `vp8` (a "VP8 "
// chunk's contents) of that size.
QByteArray lossyWebpWithLosslessAlpha(const QByteArray& vp8, int width, int height, bool indexed, bool animated);
// A VP8 key frame's header for width x height followed by `filler` bytes: a
// frame for checks made before decoding.
QByteArray vp8FrameHeader(int width, int height, qsizetype filler);

// The same JPEG with its frame header claiming width x height: the scan data
// stays that of the small picture.
QByteArray withClaimedJpegSize(const QByteArray& jpeg, quint16 width, quint16 height);

// A GIF whose screen and picture claim width x height, with a few bytes of
// LZW data.
QByteArray gifClaiming(quint16 width, quint16 height);
// The same with a screen of its own and the picture placed at (left, top).
QByteArray gifFrameOn(quint16 screenWidth, quint16 screenHeight, quint16 left, quint16 top, quint16 width,
                      quint16 height);

// An 8-bit run-length BMP claiming width x height with a few runs of data.
QByteArray rleBmpClaiming(qint32 width, qint32 height);

// A small camera raw file (a DNG: a TIFF holding one 16-bit RGGB sensor
// picture) of width x height, bright in its stored top-left quarter and dark
// elsewhere, with the orientation code (1, 3, 6 or 8).
QByteArray rawPhoto(int width, int height, int orientation);

// A GIF made by ImageMagick from the picture (empty when convert is missing).
QByteArray gifOf(const QImage& image);

// A GIF written here (plain LZW) of an 8-bit indexed picture placed at
// `at` on a screen of `screen` (the picture's own size when empty), with
// the palette's colour `transparent` transparent (none when negative) and
// the screen's background colour index `background`, interlaced or not.
QByteArray gifFrom(const QImage& indexed, QSize screen = {}, QPoint at = {}, int transparent = -1,
                   bool interlaced = false, int background = 0);

// A PNG chunk, its length and checksum included.
QByteArray pngChunkOf(const char* type, const QByteArray& data);

// Writes bytes to dir/name and answers the path.
QString writeFile(const QString& dir, const QString& name, const QByteArray& bytes);

// True when every channel of a and b differs by at most tolerance.
bool near(QColor a, QColor b, int tolerance = 12);

}  // namespace tessaly::test

#pragma once
// Checks on the byte layout of image files, done before a decoder sees them,
// and access to the preview pictures that files carry inside them.
//
// Decoders of some formats hand back a picture from a cut-off file (the
// missing part painted grey or left as garbage); these checks catch that.
// All functions are pure and bounded by the size of their input.

#include <QByteArray>
#include <QSize>
#include <QString>

namespace tessaly::image_structure {

// The kinds of picture file a photo import takes, recognised by their first
// bytes (never by the file's name). Camera raw files are told by their
// extension instead and are not among these.
enum class PhotoFormat { None, Jpeg, Png, Gif, Bmp, Tiff, WebP, Heif };
PhotoFormat photoFormatOf(const QByteArray& bytes);
// "JPEG", "PNG", ... for messages.
QString formatName(PhotoFormat format);

// The picture a GIF decoder allocates: its logical screen, widened to hold
// its first frame where that lies (partly) outside the screen, as decoders
// do. Invalid when the file has no frame.
QSize gifCanvasSize(const QByteArray& bytes);

// Empty when the container looks whole; otherwise one sentence, the same for
// every kind of damage of that format. JPEG files must reach their
// end-of-image marker (a sequential picture cut off late in its data is kept
// when its restart markers show enough of it arrived: ImageConstants.h), GIF
// files the end of their first picture (whose data must hold enough for the
// canvas the decoder allocates, screen and frame offsets included), uncompressed BMP files must hold all
// the pixel rows they declare. JPEG, GIF, run-length BMP and PNG files must
// also hold enough coded data for the picture their header claims, at the
// format's best possible compression, so a few hundred bytes can never make
// a decoder paint (and allocate) a huge picture. Other formats are left to
// their decoders, which refuse cut-off files.
QString damageIn(const QByteArray& bytes);

// The bytes of the coefficient buffer a JPEG decoder keeps for the whole
// picture, whatever size it is asked for: a progressive picture, or one whose
// components come in separate scans, is held as every 8x8 block's 64
// coefficients until its last scan. 0 when the picture is streamed (one
// interleaved sequential scan).
qint64 jpegCoefficientBufferBytes(const QByteArray& bytes);

// The scans (start-of-scan segments) a JPEG file holds up to its end.
int jpegScanCount(const QByteArray& bytes);

// The size a PNG's header chunk declares; invalid without one.
QSize pngSize(const QByteArray& bytes);

// What a WebP file holds, from its chunks. `whole` is false when a chunk's
// length field passes the end of the file.
struct WebPLayout {
  bool whole = false;
  bool lossless = false;  // the picture is a VP8L bitstream
  bool alpha = false;     // a lossy picture with an alpha plane
  // An alpha plane (of the picture or of a frame) coded losslessly without
  // a colour-indexing transform: libwebp decodes it through 32-bit pixels
  // of the whole plane instead of one byte a pixel.
  bool alphaWithoutIndex = false;
  bool animated = false;
  QSize canvas;  // from the VP8X chunk; invalid without one
  // Bytes of coded picture data (the VP8, VP8L, ALPH and frame chunks),
  // without the zero bytes at their ends: zero padding is not data.
  qint64 dataBytes = 0;
  QByteArray iccProfile;
};
WebPLayout webpLayout(const QByteArray& bytes);

// The first image directory of a TIFF file: its picture and how its data is
// cut into strips or tiles. `whole` is false when the directory, its arrays
// or any strip or tile lie (partly) outside the file.
struct TiffLayout {
  bool whole = false;
  qint64 width = 0, height = 0;
  int bitsPerSample = 1;
  int samplesPerPixel = 1;
  int sampleFormat = 1;  // 1 unsigned, 2 signed, 3 floating point
  int compression = 1;
  int planarConfig = 1;  // 1 samples together, 2 one plane per sample
  bool tiled = false;
  // A strip (the width by its rows) or a tile: what a decoder holds at once.
  qint64 pieceWidth = 0, pieceHeight = 0;
  qint64 dataBytes = 0;  // the bytes of all strips or tiles
  // The largest coefficient buffer of a JPEG-compressed strip or tile.
  qint64 jpegCoefficientBytes = 0;
  // The most scans in a JPEG-compressed strip or tile.
  int jpegScans = 0;
  // Bytes of one decoded strip or tile, every plane; at most 2^62 (a
  // tile's sides, 32 bits each, multiply past 64 bits), so sums of it with
  // other sizes of the picture stay in range.
  qint64 decodedPieceBytes() const {
    const double bytes = double(pieceWidth) * double(pieceHeight) * samplesPerPixel * ((bitsPerSample + 7) / 8);
    return bytes < 0x1p62 ? qint64(bytes) : qint64(1) << 62;
  }
};
TiffLayout tiffLayout(const QByteArray& bytes);

// True when the bytes begin like a JPEG file (its start-of-image marker; a
// decoder skips stray bytes after it, so they do not make it another kind).
bool looksLikeJpeg(const QByteArray& bytes);

// The JPEG thumbnail stored in a JPEG file's EXIF block (its second image
// directory), or empty bytes when there is none or it lies outside the block.
QByteArray jpegExifThumbnail(const QByteArray& bytes);

}  // namespace tessaly::image_structure

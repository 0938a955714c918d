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

// True when the bytes begin like a JPEG file (its start-of-image marker; a
// decoder skips stray bytes after it, so they do not make it another kind).
bool looksLikeJpeg(const QByteArray& bytes);

// The JPEG thumbnail stored in a JPEG file's EXIF block (its second image
// directory), or empty bytes when there is none or it lies outside the block.
QByteArray jpegExifThumbnail(const QByteArray& bytes);

}  // namespace tessaly::image_structure

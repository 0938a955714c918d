#pragma once
// Fixed numbers of the image layer: the import outputs, the JPEG quality
// factors, the texture limits and the limits that keep hostile files out.

namespace tessaly::image {

// JPEG compression factors (0..1; 1.0 is the best quality). A factor f is
// written with the encoder's quality round(f x 100).
inline constexpr double kJpegFactorBest = 1.0;       // saveToJpegFile, thumbnails
inline constexpr double kJpegFactorSlidePicture = 0.98;
inline constexpr double kJpegFactorEdited = 0.9;     // blurred backgrounds, rotate, colour edits

// Import outputs, per photo.
inline constexpr int kSlidePictureMaxSide = 1280;          // "qmr_%.2f.jpg"
inline constexpr int kSlidePictureMaxSide1080p = 1920;     // when "Enable1080p" is set
inline constexpr int kBackgroundMaxSide = 640;             // "qmr_bk_%.2f.jpg"
inline constexpr double kBackgroundBlurRadius = 4.0;
inline constexpr int kThumbnailSourceMaxSide = 256;        // "thumb_%.2f.jpg" is cut from this
inline constexpr int kThumbnailWidth = 80;
inline constexpr int kThumbnailHeight = 70;

// Pictures handed to textures are fitted inside this many pixels a side.
inline constexpr int kTextureMaxSide = 2048;

// The most pixels a picture file may have to be turned or have its colours
// changed: the whole picture is held twice (as read and as changed) besides
// its encoding, about 8.5 bytes a pixel; 48 megapixels take about 400 MiB.
inline constexpr long long kMaxEditPixelCount = 48'000'000;

// Hostile input. A file's declared picture size is checked before anything is
// decoded: a few kilobytes can claim a picture that would need gigabytes.
inline constexpr long long kMaxPixelCount = 150'000'000;   // 150 megapixels
inline constexpr int kMaxSide = 65'535;
inline constexpr long long kMaxFileBytes = 1'024LL * 1'024 * 1'024;  // 1 GiB

// A header claiming far more picture than the file's data could hold is
// damage: decoders would paint the missing part and cost the memory and time
// of the claimed size. Each bound is the format's best possible compression,
// so no whole picture is ever refused by it (ImageStructure.h).
// JPEG: every 8x8 block of every component takes at least one bit.
// GIF: one LZW code of at most 12 bits stands for at most 4,096 pixels.
inline constexpr long long kMaxGifPixelsPerDataByte = (4'096 * 8 + 11) / 12;  // 2,731
// RLE bitmaps: one two-byte run paints at most 255 pixels.
inline constexpr long long kMaxRleBmpPixelsPerDataByte = 128;
// PNG: deflate inflates one byte to at most 1,032.
inline constexpr long long kMaxPngInflateRatio = 1'032;
// TIFF, WebP and HEIF decode only at full size, and their compression (fax
// codes, lossless WebP's single-symbol codes) has no useful best ratio: a
// file of these kinds must hold at least one byte per this many pixels of
// the picture it claims. Real photos hold one byte per 20 pixels or more; a
// 144-megapixel claim needs 140 KB.
inline constexpr long long kMaxPixelsPerFileByte = 1'024;
// Qt's decoders refuse a picture needing more memory than their allocation
// limit; ours is what a picture at kMaxPixelCount needs in the widest form a
// decoder produces (16-bit RGBA, 8 bytes a pixel), so the pixel cap is the
// only size limit.
inline constexpr long long kMaxDecodedBytesPerPixel = 8;
// What one decoder may hold while it decodes, beyond the file's bytes and
// the picture it hands back: worked out from the file before decoding. The
// readers that can decode reduced (JPEG's scaled decoding, PNG, GIF and BMP
// by rows, TIFF by strips or tiles, lossy WebP's scaled decoding) stay far
// below it at any size up to the cap; where a mode must hold the whole
// picture or a whole piece of it (a progressive JPEG's coefficients, a
// lossless WebP, a TIFF strip or tile), the picture is taken only while that
// fits, and otherwise refused with a message naming the memory it would need.
inline constexpr long long kDecodeMemoryBudget = 224LL * 1'024 * 1'024;
// A PNG's ancillary chunk is read into memory by libpng (compressed ones
// inflated): any longer than this, or a colour profile inflating past it,
// is left out. Real colour profiles are well under a megabyte.
inline constexpr long long kMaxPngAncillaryChunkBytes = 8LL * 1'024 * 1'024;
// A sequential JPEG cut off in its data (no end marker) is kept when its
// restart markers show at least this share of its blocks arrived; anything
// less, or a cut-off picture without restart markers, is refused as damaged.
inline constexpr double kMinTruncatedJpegShare = 0.9;
// A progressive JPEG decoder passes over every block of a scan's components
// once per scan, so a file of many small scans costs time without bound.
// Encoders write about 10 (libjpeg's own scripts: 10 in colour, 6 in gray;
// script searching optimisers a few dozen at most); a file with more than
// this many is refused. At this many a picture whose coefficients fill the
// decode budget decodes in a few seconds.
inline constexpr int kMaxJpegScans = 300;

}  // namespace tessaly::image

/*
 * Decodes the first picture of a GIF held in memory through giflib, averaging it down by a block
 * factor as its rows arrive. readFromMemory serves giflib's reads from a GifSource cursor, and
 * GifCloser closes the handle on every return. The extensions before the first image descriptor
 * are scanned for a transparent index, and the frame is placed on the logical screen. Rows of a
 * non-interlaced frame, which come in order, go through a BlockAverager; rows of an interlaced
 * frame come out of order, so they go to a ScatteredBlockAverager. Every giflib error gives the
 * same damaged failure.
 */
#include "platform/image/GifRowDecoder.h"

#include "platform/image/BlockAverager.h"
#include "platform/image/ImageConstants.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tessaly::gif_row_decoder {
namespace {

struct GifSource {
  const unsigned char* data;
  size_t size;
  size_t pos;
};

int readFromMemory(GifFileType* gif, GifByteType* out, int length) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  // Copies the smaller of the request and what is left, treating a negative length as 0, so pos
  // never passes size; near the end it returns fewer bytes than asked.
  const size_t n = std::min(size_t(std::max(length, 0)), source->size - source->pos);
  std::memcpy(out, source->data + source->pos, n);
  source->pos += n;
  return int(n);
}

struct GifCloser {
  GifFileType* gif;
  ~GifCloser() {
    int error = 0;
    if (gif) DGifCloseFile(gif, &error);
  }
};

ImageResult damaged() { return ImageResult::failure(QStringLiteral("The GIF file is cut off or damaged.")); }

}  // namespace

ImageResult decodeReduced(const QByteArray& bytes, int maxSide, QSize* fullSize) {
  GifSource source{reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()), 0};
  int error = 0;
  GifCloser closer{DGifOpen(&source, readFromMemory, &error)};
  GifFileType* gif = closer.gif;
  if (!gif) return damaged();
  // Extensions before the first picture: its transparent colour, if any.
  int transparent = -1;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return damaged();
    if (type == IMAGE_DESC_RECORD_TYPE) break;
    if (type != EXTENSION_RECORD_TYPE) return damaged();
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return damaged();
    // In a graphics control block, block[0] is its length, bit 0 of block[1] flags transparency
    // and block[4] holds the index; a later block without the flag resets the index to -1.
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) transparent = (block[1] & 1) ? block[4] : -1;
    // The remaining sub-blocks are read until none is left, so that the next record type is read
    // from the right place.
    while (block)
      if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return damaged();
  }
  if (DGifGetImageDesc(gif) == GIF_ERROR) return damaged();
  const GifImageDesc& frame = gif->Image;
  if (frame.Width <= 0 || frame.Height <= 0) return damaged();
  // The canvas is the logical screen (the frame's size when the screen has
  // none); a frame that does not fit is moved onto it where it can be, and
  // cut to it where it cannot, as Qt's reader places it.
  int width = gif->SWidth, height = gif->SHeight;
  if (width <= 0 || height <= 0) {
    width = frame.Width;
    height = frame.Height;
  }
  int left = frame.Left, top = frame.Top, shownWidth = frame.Width, shownHeight = frame.Height;
  // Example: screen width 100, Left 120, Width 30 gives left 99, then 70 so the frame fits. With
  // Width 150 at left 0, shownWidth is cut to 100.
  if (left >= width) left = std::max(0, width - 1);
  if (top >= height) top = std::max(0, height - 1);
  if (left + shownWidth > width) {
    if (shownWidth <= width) left = width - shownWidth;
    else shownWidth = width - left;
  }
  if (top + shownHeight > height) {
    if (shownHeight <= height) top = height - shownHeight;
    else shownHeight = height - top;
  }
  const QSize canvas(width, height);
  if (fullSize) *fullSize = canvas;
  int factor = image::blockFactor(canvas, maxSide);
  const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  // The transparent index maps to 0; a missing palette or an index outside it maps to opaque
  // black.
  const auto colourOf = [&](int index) -> QRgb {
    if (index == transparent) return 0;
    if (!colours || index < 0 || index >= colours->ColorCount) return qRgb(0, 0, 0);
    const GifColorType& c = colours->Colors[index];
    return qRgb(c.Red, c.Green, c.Blue);
  };
  const bool alpha = transparent >= 0;
  // Around the frame: transparent, else the screen's background colour.
  QRgb fill = alpha ? 0 : qRgb(0, 0, 0);
  // A background index past the palette keeps black.
  if (!alpha && gif->SColorMap && gif->SBackGroundColor < gif->SColorMap->ColorCount) {
    const GifColorType& c = gif->SColorMap->Colors[gif->SBackGroundColor];
    fill = qRgb(c.Red, c.Green, c.Blue);
  }
  // Sized to the full frame width because giflib fills whole frame rows, even when only shownWidth
  // of them are copied.
  std::vector<GifPixelType> indices(size_t(frame.Width));
  std::vector<QRgb> line(size_t(width), fill);
  const auto frameRow = [&]() {
    std::fill(line.begin(), line.end(), fill);
    for (int x = 0; x < shownWidth; ++x) line[size_t(left + x)] = colourOf(indices[size_t(x)]);
  };
  const QString noMemory = QStringLiteral("There is not enough memory to decode the picture.");
  if (!frame.Interlace) {
    image::BlockAverager averager(canvas, factor, alpha);
    if (averager.isNull()) return ImageResult::failure(noMemory);
    // Rows of the frame below the canvas are read and left out.
    for (int y = 0; y < std::max(height, top + frame.Height); ++y) {
      if (y >= top && y < top + frame.Height) {
        if (DGifGetLine(gif, indices.data(), frame.Width) == GIF_ERROR) return damaged();
        frameRow();
      } else {
        std::fill(line.begin(), line.end(), fill);
      }
      if (y < height) averager.addRow(line.data());
    }
    return {averager.result(), {}};
  }
  // Interlaced: rows 0, 8, 16, ... then 4, 12, ... then 2, 6, ... then the
  // odd rows. The sums of every block are held, as few as the budget allows.
  while (factor < image::ScatteredBlockAverager::kMaxScatteredFactor &&
         image::ScatteredBlockAverager::bytesFor(canvas, factor) > image::kDecodeMemoryBudget)
    ++factor;
  // Its factor may have been raised above blockFactor's until its sums fit the memory budget.
  image::ScatteredBlockAverager averager(canvas, factor, alpha);
  if (averager.isNull()) return ImageResult::failure(noMemory);
  std::fill(line.begin(), line.end(), fill);
  // The interlaced passes cover only the frame's rows, so the rows above and below it get the fill
  // first.
  for (int y = 0; y < height; ++y)
    if (y < top || y >= top + shownHeight) averager.addPixels(y, line.data(), 0, 1);
  // For a 10-row frame the passes read 0 and 8; then 4; then 2 and 6; then 1, 3, 5, 7 and 9, so
  // each row is read once.
  static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int r = kStart[pass]; r < frame.Height; r += kStep[pass]) {
      if (DGifGetLine(gif, indices.data(), frame.Width) == GIF_ERROR) return damaged();
      frameRow();
      // Rows past the shown height are read but dropped.
      if (r < shownHeight) averager.addPixels(top + r, line.data(), 0, 1);
    }
  return {averager.result(), {}};
}

}  // namespace tessaly::gif_row_decoder

#include "platform/image/GifRowDecoder.h"

#include "platform/image/BlockAverager.h"
#include "platform/image/ImageConstants.h"
#include "platform/image/ImageStructure.h"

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

ImageResult decodeReduced(const QByteArray& bytes, int factor) {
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
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) transparent = (block[1] & 1) ? block[4] : -1;
    while (block)
      if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return damaged();
  }
  if (DGifGetImageDesc(gif) == GIF_ERROR) return damaged();
  const GifImageDesc& frame = gif->Image;
  const QSize canvas = image_structure::gifCanvasSize(bytes);
  if (!canvas.isValid() || frame.Width <= 0 || frame.Height <= 0) return damaged();
  const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  const auto colourOf = [&](int index) -> QRgb {
    if (index == transparent) return 0;
    if (!colours || index < 0 || index >= colours->ColorCount) return qRgb(0, 0, 0);
    const GifColorType& c = colours->Colors[index];
    return qRgb(c.Red, c.Green, c.Blue);
  };
  const bool alpha = transparent >= 0;
  // Around the frame: transparent, else the screen's background colour.
  QRgb fill = alpha ? 0 : qRgb(0, 0, 0);
  if (!alpha && gif->SColorMap && gif->SBackGroundColor < gif->SColorMap->ColorCount) {
    const GifColorType& c = gif->SColorMap->Colors[gif->SBackGroundColor];
    fill = qRgb(c.Red, c.Green, c.Blue);
  }
  const int width = canvas.width(), height = canvas.height();
  std::vector<GifPixelType> indices(size_t(frame.Width));
  std::vector<QRgb> line(size_t(width), fill);
  const auto frameRow = [&]() {
    std::fill(line.begin(), line.end(), fill);
    for (int x = 0; x < frame.Width; ++x) line[size_t(frame.Left + x)] = colourOf(indices[size_t(x)]);
  };
  const QString noMemory = QStringLiteral("There is not enough memory to decode the picture.");
  if (!frame.Interlace) {
    image::BlockAverager averager(canvas, factor, alpha);
    if (averager.isNull()) return ImageResult::failure(noMemory);
    for (int y = 0; y < height; ++y) {
      if (y >= frame.Top && y < frame.Top + frame.Height) {
        if (DGifGetLine(gif, indices.data(), frame.Width) == GIF_ERROR) return damaged();
        frameRow();
      } else {
        std::fill(line.begin(), line.end(), fill);
      }
      averager.addRow(line.data());
    }
    return {averager.result(), {}};
  }
  // Interlaced: rows 0, 8, 16, ... then 4, 12, ... then 2, 6, ... then the
  // odd rows. The sums of every block are held, as few as the budget allows.
  while (factor < image::ScatteredBlockAverager::kMaxScatteredFactor &&
         image::ScatteredBlockAverager::bytesFor(canvas, factor) > image::kDecodeMemoryBudget)
    ++factor;
  image::ScatteredBlockAverager averager(canvas, factor, alpha);
  if (averager.isNull()) return ImageResult::failure(noMemory);
  std::fill(line.begin(), line.end(), fill);
  for (int y = 0; y < height; ++y)
    if (y < frame.Top || y >= frame.Top + frame.Height) averager.addPixels(y, line.data(), 0, 1);
  static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int r = kStart[pass]; r < frame.Height; r += kStep[pass]) {
      if (DGifGetLine(gif, indices.data(), frame.Width) == GIF_ERROR) return damaged();
      frameRow();
      averager.addPixels(frame.Top + r, line.data(), 0, 1);
    }
  return {averager.result(), {}};
}

}  // namespace tessaly::gif_row_decoder

/*
 * Builds test inputs for the image code. These include painted QImages, bytes encoded through Qt's
 * writer, libjpeg and zlib, and hand-assembled TIFF/Exif, PNG, raw TIFF, WebP, GIF and BMP files,
 * some with headers that claim sizes their data does not back. The little-endian put16/put32
 * helpers and pngChunk feed most of the byte builders. withExif, withPngChunk and
 * withClaimedJpegSize edit existing files by splicing or patching bytes. Two helpers run the
 * external convert command in a temporary directory and return empty bytes when it fails.
 */
#include "ImageFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

#include <jpeglib.h>

namespace tessaly::test {

// With odd sizes, the right and bottom quadrants take the extra column or row; e.g. width 5 gives
// red in columns 0-1 and green in columns 2-4.
QImage quarters(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter p(&image);
  const int hw = width / 2, hh = height / 2;
  p.fillRect(0, 0, hw, hh, Qt::red);
  p.fillRect(hw, 0, width - hw, hh, Qt::green);
  p.fillRect(0, hh, hw, height - hh, Qt::blue);
  p.fillRect(hw, hh, width - hw, height - hh, Qt::white);
  return image;
}

// The meaning of quality follows QImageWriter's meaning for the format. The writer's return value
// is not checked, so callers see only the bytes that reached the buffer.
QByteArray encoded(const QImage& image, const char* format, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setQuality(quality);
  writer.write(image);
  return bytes;
}

namespace {
// These writers are little-endian, matching the "II" TIFF headers and the BMP and GIF fields
// below. putBE32 serves PNG's big-endian fields.
void put16(QByteArray& b, quint16 v) {
  b.append(char(v & 0xFF));
  b.append(char(v >> 8));
}
void put32(QByteArray& b, quint32 v) {
  put16(b, quint16(v & 0xFFFF));
  put16(b, quint16(v >> 16));
}
void putBE32(QByteArray& b, quint32 v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.append(char((v >> shift) & 0xFF));
}
// Writes one 12-byte directory entry: tag, type, count, then a 4-byte value or offset.
void putEntry(QByteArray& b, quint16 tag, quint16 type, quint32 count, quint32 value) {
  put16(b, tag);
  put16(b, type);
  put32(b, count);
  put32(b, value);
}
}  // namespace

// Inserts an APP1 Exif segment directly after the JPEG's first two bytes, the start-of-image
// marker. The embedded TIFF block is little-endian with IFD0 at offset 8, and all offsets inside
// it count from the start of that block.
QByteArray withExif(const QByteArray& jpeg, int orientation, const QByteArray& thumbnail) {
  QByteArray tiff("II*\0", 4);
  put32(tiff, 8);
  // IFD0: the orientation; IFD1 (when there is a thumbnail): where it lies.
  const quint32 ifd1 = thumbnail.isEmpty() ? 0 : 8 + 2 + 12 + 4;
  put16(tiff, 1);
  // Type 3 is a 16-bit SHORT, so the orientation fits in the low bytes of the value field.
  putEntry(tiff, 0x0112, 3, 1, quint32(orientation));
  put32(tiff, ifd1);
  if (!thumbnail.isEmpty()) {
    // The thumbnail starts right after IFD1's two entries and next pointer: 26 + 2 + 24 + 4 = 56.
    const quint32 thumbOffset = ifd1 + 2 + 2 * 12 + 4;
    put16(tiff, 2);
    putEntry(tiff, 0x0201, 4, 1, thumbOffset);
    putEntry(tiff, 0x0202, 4, 1, quint32(thumbnail.size()));
    put32(tiff, 0);
    tiff.append(thumbnail);
  }
  QByteArray app1("\xFF\xE1", 2);
  // The big-endian segment length counts its own two bytes and the six-byte Exif identifier, but
  // not the marker.
  const int length = 2 + 6 + int(tiff.size());
  app1.append(char(length >> 8));
  app1.append(char(length & 0xFF));
  app1.append(QByteArray("Exif\0\0", 6));
  app1.append(tiff);
  return jpeg.left(2) + app1 + jpeg.mid(2);
}

namespace {

// Lays out a chunk as the big-endian length of the data alone, the type, the data, then a CRC-32
// computed over type and data but not over the length.
QByteArray pngChunk(const char* type, const QByteArray& data) {
  QByteArray c;
  putBE32(c, quint32(data.size()));
  QByteArray typed = QByteArray(type, 4) + data;
  c.append(typed);
  putBE32(c, quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))));
  return c;
}

// A PNG of the given header and deflated pixel data.
QByteArray pngOf(quint32 width, quint32 height, int depth, int colourType, const QByteArray& idat) {
  QByteArray ihdr;
  putBE32(ihdr, width);
  putBE32(ihdr, height);
  ihdr.append(char(depth));
  ihdr.append(char(colourType));
  ihdr.append(QByteArray(3, '\0'));  // deflate, adaptive filters, not interlaced
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  png += pngChunk("IHDR", ihdr);
  png += pngChunk("IDAT", idat);
  png += pngChunk("IEND", {});
  return png;
}

}  // namespace

QByteArray pngClaiming(quint32 width, quint32 height) {
  // The header claims 8-bit RGB (colour type 2) at any size, while the IDAT is the same eight
  // bytes whatever width and height are claimed.
  return pngOf(width, height, 8, 2, QByteArray::fromHex("789c030000000001"));
}

// Builds a 16-bit RGBA PNG (colour type 6) of one colour, optionally interlaced. Rows are streamed
// into deflate one at a time, so a very large claimed image needs only one row in memory.
QByteArray flatPng16(quint32 width, quint32 height, QRgba64 colour, bool interlaced) {
  // Every row uses the "Sub" filter: the first pixel as it is, then zeros
  // (each pixel equal to the one before), which deflates quickly and well.
  const quint16 samples[4] = {colour.red(), colour.green(), colour.blue(), colour.alpha()};
  const auto rowOf = [&](quint32 pixels) {
    // Each row is one filter byte plus 8 bytes per pixel, which are four big-endian 16-bit
    // samples.
    QByteArray row(1 + qsizetype(pixels) * 8, '\0');
    row[0] = 1;
    for (int i = 0; i < 4; ++i) {
      row[1 + 2 * i] = char(samples[i] >> 8);
      row[2 + 2 * i] = char(samples[i] & 0xFF);
    }
    return row;
  };
  // Rows and pixels a row of each pass; a pass without pixels has no rows.
  std::vector<std::pair<quint32, quint32>> passes;
  if (!interlaced) passes.push_back({height, width});
  // These are Adam7's seven passes: pass p covers rows startRow + k x rowStep and columns startCol
  // + k x colStep. E.g. for the third pass (start row 4, step 8), height 5 gives (5 - 4 + 7) / 8 =
  // 1 row, while height 4 gives none and the pass is skipped.
  const quint32 startRow[7] = {0, 0, 4, 0, 2, 0, 1}, startCol[7] = {0, 4, 0, 2, 0, 1, 0};
  const quint32 rowStep[7] = {8, 8, 8, 4, 4, 2, 2}, colStep[7] = {8, 8, 4, 4, 2, 2, 1};
  for (int p = 0; interlaced && p < 7; ++p) {
    const quint32 rows = height > startRow[p] ? (height - startRow[p] + rowStep[p] - 1) / rowStep[p] : 0;
    const quint32 cols = width > startCol[p] ? (width - startCol[p] + colStep[p] - 1) / colStep[p] : 0;
    if (rows > 0 && cols > 0) passes.push_back({rows, cols});
  }
  z_stream z{};
  deflateInit(&z, Z_BEST_SPEED);
  QByteArray idat;
  char buffer[1 << 16];
  // Calls deflate again while it fills the whole 64 KiB buffer, since a full buffer may leave
  // output pending. With last set, it also flushes the end of the stream. The input is taken by
  // copy because next_in needs a non-const pointer.
  const auto feed = [&](QByteArray in, bool last) {
    z.next_in = reinterpret_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      idat.append(buffer, qsizetype(sizeof buffer - z.avail_out));
    } while (z.avail_out == 0);
  };
  for (const auto& [rows, cols] : passes) {
    const QByteArray row = rowOf(cols);
    for (quint32 y = 0; y < rows; ++y) feed(row, false);
  }
  // An empty final feed finishes the stream after all rows have been fed.
  feed({}, true);
  deflateEnd(&z);
  QByteArray png = pngOf(width, height, 16, 6, idat);
  if (interlaced) {
    // Offset 28 is the 8-byte signature, plus 8 bytes of chunk length and type, plus 12 header
    // bytes (width, height, depth, colour type, compression and filter).
    png[8 + 8 + 12] = 1;  // the interlace method, last byte of the header chunk
    // Recomputes the header chunk's CRC over its 4-byte type and 13 data bytes (bytes 12-28). The
    // result is stored big-endian in bytes 29-32.
    const QByteArray header = png.mid(12, 17);
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(header.constData()), uInt(header.size())));
    for (int i = 0; i < 4; ++i) png[29 + i] = char(crc >> (24 - 8 * i));
  }
  return png;
}

QByteArray withPngChunk(const QByteArray& png, const char* type, const QByteArray& data) {
  // A chunk spliced here lands just after IHDR: 8 signature bytes + 12 bytes of chunk overhead +
  // 13 header bytes = 33.
  const qsizetype afterHeader = 8 + 12 + 13;
  return png.left(afterHeader) + pngChunk(type, data) + png.mid(afterHeader);
}

// Returns empty bytes when convert does not finish within ten minutes or exits non-zero.
QByteArray interlacedPngOf(const QImage& image) {
  QTemporaryDir dir;
  const QString in = dir.filePath("in.png"), out = dir.filePath("out.png");
  image.save(in);
  QProcess convert;
  convert.start("convert", {in, "-interlace", "PNG", out});
  if (!convert.waitForFinished(600000) || convert.exitCode() != 0) return {};
  QFile f(out);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds a little-endian TIFF with one directory describing one uncompressed strip of 16-bit
// samples, width x height x 2 bytes. The top-left quarter is bright (60000) and the rest is dark
// (3000). The orientation argument goes into the entry with tag 274.
QByteArray rawPhoto(int width, int height, int orientation) {
  struct Entry {
    quint16 tag, type;
    quint32 count;
    QByteArray value;  // little-endian bytes
  };
  auto shorts = [](std::initializer_list<quint16> v) {
    QByteArray b;
    for (quint16 x : v) put16(b, x);
    return b;
  };
  auto longs = [](std::initializer_list<quint32> v) {
    QByteArray b;
    for (quint32 x : v) put32(b, x);
    return b;
  };
  // Counts include the terminating NUL, e.g. 8 for "Tessaly" and 13 for "Tessaly Test".
  auto ascii = [](const char* s) { return QByteArray(s, int(qstrlen(s)) + 1); };
  QByteArray identity;
  // Builds nine rationals (numerator, then denominator): 1/1 at indices 0, 4 and 8 and 0/1
  // elsewhere. This is a 3x3 identity in row order, 72 bytes in all.
  for (int i = 0; i < 9; ++i) {
    put32(identity, (i % 4 == 0) ? 1 : 0);
    put32(identity, 1);
  }
  const quint32 pixelBytes = quint32(width) * quint32(height) * 2;
  std::vector<Entry> entries = {
      {254, 4, 1, longs({0})},
      {256, 4, 1, longs({quint32(width)})},
      {257, 4, 1, longs({quint32(height)})},
      {258, 3, 1, shorts({16})},
      {259, 3, 1, shorts({1})},
      {262, 3, 1, shorts({32803})},
      {271, 2, 8, ascii("Tessaly")},
      {272, 2, 5, ascii("Test")},
      {273, 4, 1, longs({0})},  // strip offset, filled in below
      {274, 3, 1, shorts({quint16(orientation)})},
      {277, 3, 1, shorts({1})},
      {278, 4, 1, longs({quint32(height)})},
      {279, 4, 1, longs({pixelBytes})},
      {284, 3, 1, shorts({1})},
      {33421, 3, 2, shorts({2, 2})},
      {33422, 1, 4, QByteArray("\x00\x01\x01\x02", 4)},
      {50706, 1, 4, QByteArray("\x01\x04\x00\x00", 4)},
      {50708, 2, 13, ascii("Tessaly Test")},
      {50721, 10, 9, identity},
      {50778, 3, 1, shorts({21})},
  };
  // Layout: header, directory, values too long for an entry, pixels.
  const quint32 dirOffset = 8;
  // The directory is a 2-byte count, 12 bytes per entry and a 4-byte next offset. With 20 entries
  // that is 246 bytes, so out-of-line values start at 254.
  const quint32 dirSize = 2 + 12 * quint32(entries.size()) + 4;
  quint32 extraOffset = dirOffset + dirSize;
  QByteArray extra;
  std::vector<quint32> valueOffsets;
  for (const Entry& e : entries) {
    // Values over four bytes go after the directory, each padded to an even length. E.g. "Tessaly"
    // lands at 254, and "Test" (5 bytes) lands at 262 with one pad byte.
    if (e.value.size() > 4) {
      valueOffsets.push_back(extraOffset + quint32(extra.size()));
      extra.append(e.value);
      if (extra.size() % 2) extra.append('\0');
    } else {
      valueOffsets.push_back(0);
    }
  }
  const quint32 pixelOffset = extraOffset + quint32(extra.size());
  QByteArray file("II*\0", 4);
  put32(file, dirOffset);
  put16(file, quint16(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    put16(file, e.tag);
    put16(file, e.type);
    put32(file, e.count);
    // The strip offset is known only after all out-of-line values have been laid out, so it is
    // written here instead of from the table.
    if (e.tag == 273) {
      put32(file, pixelOffset);
    } else if (e.value.size() > 4) {
      put32(file, valueOffsets[i]);
    } else {
      // Short values sit at the start of the 4-byte field, followed by zero padding.
      QByteArray v = e.value;
      v.append(QByteArray(4 - v.size(), '\0'));
      file.append(v);
    }
  }
  put32(file, 0);
  file.append(extra);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Only pixels in both the left half and the top half are bright; e.g. at 4x4 that is (0,0),
      // (1,0), (0,1) and (1,1).
      const bool bright = x < width / 2 && y < height / 2;
      put16(file, bright ? 60000 : 3000);
    }
  return file;
}

namespace {

// JPEG bytes written by libjpeg from its defaults, changed by `configure`.
QByteArray writeJpeg(const QImage& image, const std::function<void(jpeg_compress_struct&)>& configure) {
  // Converting to RGB888 makes each scanline packed R, G, B bytes, matching three JCS_RGB
  // components. configure runs after jpeg_set_defaults, so it overrides the defaults, and before
  // compression starts.
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = JDIMENSION(rgb.width());
  cinfo.image_height = JDIMENSION(rgb.height());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  configure(cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // QImage rows are padded to 4 bytes, but each row begins with width x 3 packed bytes, which is
    // what a single scanline takes.
    JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
  // jpeg_mem_dest allocates its buffer with malloc, so the buffer is copied first and then freed
  // with free.
  std::free(out);
  return bytes;
}

}  // namespace

// Forcing baseline keeps quantisation tables 8-bit. Progressive mode uses libjpeg's standard
// script. A restart interval of 0 means no restart markers.
QByteArray jpegOf(const QImage& image, bool progressive, int restartInterval, int quality) {
  return writeJpeg(image, [&](jpeg_compress_struct& cinfo) {
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    cinfo.restart_interval = unsigned(restartInterval);
  });
}

// Does the same as writeJpeg, but feeds one prepared row repeatedly at quality 90, so the picture
// can be far larger than any QImage built for it.
QByteArray flatJpeg(int width, int height, QColor colour) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // One row, written again for every row of the picture.
  std::vector<unsigned char> line(size_t(width) * 3);
  for (int x = 0; x < width; ++x) {
    line[size_t(x) * 3] = static_cast<unsigned char>(colour.red());
    line[size_t(x) * 3 + 1] = static_cast<unsigned char>(colour.green());
    line[size_t(x) * 3 + 2] = static_cast<unsigned char>(colour.blue());
  }
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = line.data();
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
  std::free(out);
  return bytes;
}

// Builds a script with exactly `scans` scans: one DC scan for all three components, then a first
// scan and successive-approximation refinements for each of the 189 single-coefficient AC bands.
// E.g. 190 gives steps 1 and extra 0 (1 + 189 scans). 200 gives extra 10, so the first ten bands
// get one more scan each. Counts below 190 or above 1 + 189 x 11 = 2080 return empty.
QByteArray jpegWithScans(const QImage& image, int scans) {
  constexpr int kBands = 3 * 63;  // one per AC coefficient of each component
  const int steps = (scans - 1) / kBands, extra = (scans - 1) % kBands;
  if (steps < 1 || steps > 11 || (steps == 11 && extra > 0)) return {};
  std::vector<jpeg_scan_info> script;
  // The fields are the component count, component indices, Ss, Se, Ah and Al. The DC scan sends
  // coefficient 0 whole.
  script.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
  for (int band = 0; band < kBands; ++band) {
    const int component = band / 63, k = band % 63 + 1;
    const int levels = steps + (band < extra ? 1 : 0);
    // The first scan sends the coefficient's high bits, each later one a bit more.
    script.push_back({1, {component, 0, 0, 0}, k, k, 0, levels - 1});
    for (int al = levels - 2; al >= 0; --al) script.push_back({1, {component, 0, 0, 0}, k, k, al + 1, al});
  }
  return writeJpeg(image, [&](jpeg_compress_struct& cinfo) {
    // The script vector lives until writeJpeg returns, which covers the whole compression.
    cinfo.scan_info = script.data();
    cinfo.num_scans = int(script.size());
  });
}

namespace {

// Bits written least significant first, as a lossless WebP stream has them.
struct LsbBits {
  QByteArray bytes;
  quint32 pending = 0;
  int count = 0;
  // Appends the low `bits` bits of value, lowest first, into pending and emits a byte each time 8
  // have gathered. E.g. put(1, 1) then put(3, 2) leaves pending 0b111 with count 3.
  void put(quint32 value, int bits) {
    for (int i = 0; i < bits; ++i) {
      pending |= ((value >> i) & 1u) << count;
      if (++count == 8) {
        bytes.append(char(pending));
        pending = 0;
        count = 0;
      }
    }
  }
  // A prefix code of the one symbol `symbol` (its codes take no bits).
  void oneSymbolCode(int symbol) {
    // The bit before the symbol selects its width: 1 bit for symbols 0 and 1, otherwise 8 bits.
    // E.g. 128 writes 1, 0, 1, then 128 in 8 bits.
    put(1, 1);  // simple code
    put(0, 1);  // of one symbol
    put(symbol > 1 ? 1 : 0, 1);
    put(quint32(symbol), symbol > 1 ? 8 : 1);
  }
  // The five codes of a picture (green, red, blue, alpha, distance) that
  // paint every pixel green = `green`.
  void flatCodes(int green) {
    // Only green takes a value, because a lossless alpha stream carries alpha in the green
    // channel.
    oneSymbolCode(green);
    for (int i = 0; i < 4; ++i) oneSymbolCode(0);
  }
  // Flushes a partly filled last byte, whose unused high bits are zero.
  QByteArray done() { return count ? bytes + char(pending) : bytes; }
};

QByteArray le(quint32 value, int bytes) {
  QByteArray out;
  for (int i = 0; i < bytes; ++i) out.append(char((value >> (8 * i)) & 0xFF));
  return out;
}

// RIFF chunks are padded to an even length, while the size field keeps the unpadded body size;
// e.g. a 5-byte body is stored with size 5 in 14 bytes.
QByteArray riffChunk(const char* id, const QByteArray& body) {
  QByteArray chunk = QByteArray(id, 4) + le(quint32(body.size()), 4) + body;
  return body.size() & 1 ? chunk + '\0' : chunk;
}

}  // namespace

// 0x10 | 10 << 5 is 0x150, written as three little-endian bytes. Width and height follow as 16-bit
// fields. filler appends 'Z' bytes so the frame can be longer than its header.
QByteArray vp8FrameHeader(int width, int height, qsizetype filler) {
  // Shown, version 0, a first partition of 10 bytes; the start code; the size.
  return le(0x10 | 10 << 5, 3) + QByteArray("\x9D\x01\x2A", 3) + le(quint32(width), 2) + le(quint32(height), 2) +
         QByteArray(filler, 'Z');
}

// Wraps a VP8 frame in an extended WebP whose ALPH chunk sets every pixel's alpha to 128. This is
// done either directly or through a one-colour palette that every pixel indexes at entry 0.
// Optionally, both chunks sit inside one 100 ms animation frame.
QByteArray lossyWebpWithLosslessAlpha(const QByteArray& vp8Frame, int width, int height, bool indexed, bool animated) {
  LsbBits alpha;
  if (indexed) {
    alpha.put(1, 1);  // a transform:
    alpha.put(3, 2);  // colour indexing,
    alpha.put(0, 8);  // of one colour,
    alpha.put(0, 1);  // its palette without a colour cache,
    // The palette is itself coded with flat codes, so its only colour has green 128.
    alpha.flatCodes(128);
  }
  alpha.put(0, 1);  // no (more) transforms
  alpha.put(0, 1);  // no colour cache
  alpha.put(0, 1);  // one set of codes
  alpha.flatCodes(indexed ? 0 : 128);
  const QByteArray alph = riffChunk("ALPH", char(1) + alpha.done());  // lossless, unfiltered
  const QByteArray vp8 = riffChunk("VP8 ", vp8Frame);
  // VP8X and ANMF store width and height minus one in 24-bit fields.
  const QByteArray size = le(quint32(width - 1), 3) + le(quint32(height - 1), 3);
  QByteArray body = "WEBP" + riffChunk("VP8X", char(animated ? 0x12 : 0x10) + QByteArray(3, '\0') + size);
  if (animated)
    body += riffChunk("ANIM", QByteArray(6, '\0')) +
            riffChunk("ANMF", le(0, 3) + le(0, 3) + size + le(100, 3) + char(0) + alph + vp8);
  else
    body += alph + vp8;
  // The RIFF size counts everything after the size field, including "WEBP".
  return "RIFF" + le(quint32(body.size()), 4) + body;
}

// Walks marker segments from just after SOI, jumping by each segment's big-endian length. In the
// first SOF0, SOF1 or SOF2 segment, it overwrites height and width, at bytes 5-8 past the segment
// start after the length and precision. If no such segment appears before the end, the bytes come
// back unchanged.
QByteArray withClaimedJpegSize(const QByteArray& jpeg, quint16 width, quint16 height) {
  QByteArray bytes = jpeg;
  for (qsizetype i = 2; i + 9 < bytes.size();) {
    const uchar marker = uchar(bytes[i + 1]);
    const int length = uchar(bytes[i + 2]) << 8 | uchar(bytes[i + 3]);
    if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
      bytes[i + 5] = char(height >> 8);
      bytes[i + 6] = char(height & 0xFF);
      bytes[i + 7] = char(width >> 8);
      bytes[i + 8] = char(width & 0xFF);
      break;
    }
    i += 2 + length;
  }
  return bytes;
}

// The single frame covers the whole logical screen.
QByteArray gifClaiming(quint16 width, quint16 height) { return gifFrameOn(width, height, 0, 0, width, height); }

// The LZW data is a fixed byte string plus 200 filler bytes, the same whatever size is claimed.
QByteArray gifFrameOn(quint16 screenWidth, quint16 screenHeight, quint16 left, quint16 top, quint16 width,
                      quint16 height) {
  QByteArray gif("GIF89a");
  put16(gif, screenWidth);
  put16(gif, screenHeight);
  gif.append(char(0x80));  // a global palette of two colours
  gif.append(char(0));
  gif.append(char(0));
  gif.append(QByteArray::fromHex("000000ffffff"));
  gif.append(char(0x2C));
  put16(gif, left);
  put16(gif, top);
  put16(gif, width);
  put16(gif, height);
  gif.append(char(0));
  gif.append(char(2));  // LZW minimum code size
  const QByteArray lzw = QByteArray::fromHex("8c2d99c7ed0f00") + QByteArray(200, char(0x55));
  // Data sub-blocks hold at most 255 bytes, each preceded by its length. A zero-length block ends
  // the image, and 0x3B ends the file.
  for (qsizetype at = 0; at < lzw.size(); at += 255) {
    const QByteArray block = lzw.mid(at, 255);
    gif.append(char(block.size()));
    gif.append(block);
  }
  gif.append(char(0));
  gif.append(char(0x3B));
  return gif;
}

// Builds an 8-bit RLE BMP whose header claims any width and height. Its data is always 100 runs of
// 255 pixels (25,500 in all) and then end-of-bitmap.
QByteArray rleBmpClaiming(qint32 width, qint32 height) {
  QByteArray data;
  for (int i = 0; i < 100; ++i) data.append(QByteArray::fromHex("ff01"));  // runs of 255 pixels
  data.append(QByteArray::fromHex("0001"));                               // end of bitmap
  const quint32 palette = 256 * 4;
  // The pixel data starts after the 14-byte file header, the 40-byte info header and the 1024-byte
  // palette, at 1078.
  const quint32 offset = 14 + 40 + palette;
  QByteArray bmp("BM");
  put32(bmp, offset + quint32(data.size()));
  put32(bmp, 0);
  put32(bmp, offset);
  put32(bmp, 40);
  put32(bmp, quint32(width));
  put32(bmp, quint32(height));
  put16(bmp, 1);
  put16(bmp, 8);
  put32(bmp, 1);  // RLE8
  put32(bmp, quint32(data.size()));
  put32(bmp, 2835);
  put32(bmp, 2835);
  put32(bmp, 256);
  put32(bmp, 0);
  // i x 0x010101 puts i into each of the blue, green and red bytes with a zero fourth byte, so
  // entry i is grey (i, i, i).
  for (quint32 i = 0; i < 256; ++i) put32(bmp, i * 0x010101);
  return bmp + data;
}

QByteArray pngChunkOf(const char* type, const QByteArray& data) { return pngChunk(type, data); }

// Encodes an indexed QImage as a single-frame GIF89a. The global palette is padded to a power of
// two. A graphic control block naming the transparent index is added when transparent is not
// negative, and rows can be put in interlaced order. An empty screen size means the image's own
// size.
QByteArray gifFrom(const QImage& indexed, QSize screen, QPoint at, int transparent, bool interlaced, int background) {
  if (screen.isEmpty()) screen = indexed.size();
  const QVector<QRgb> palette = indexed.colorTable();
  int depth = 1;
  while ((1 << depth) < palette.size()) ++depth;
  QByteArray gif("GIF89a");
  put16(gif, quint16(screen.width()));
  put16(gif, quint16(screen.height()));
  gif.append(char(0x80 | (depth - 1)));
  gif.append(char(background));
  gif.append(char(0));
  for (int i = 0; i < (1 << depth); ++i) {
    const QRgb c = i < palette.size() ? palette[i] : 0;
    gif.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
  }
  if (transparent >= 0) gif.append(QByteArray::fromHex("21f904010000")).append(char(transparent)).append(char(0));
  gif.append(char(0x2C));
  put16(gif, quint16(at.x()));
  put16(gif, quint16(at.y()));
  put16(gif, quint16(indexed.width()));
  put16(gif, quint16(indexed.height()));
  gif.append(char(interlaced ? 0x40 : 0));
  // The LZW minimum code size is at least 2, even for a two-colour palette.
  const int minCode = std::max(2, depth);
  gif.append(char(minCode));
  // Plain LZW, the table cleared when full.
  QByteArray data;
  quint32 bits = 0;
  int bitCount = 0, codeSize = minCode + 1;
  // The clear code is 2^minCode, the end code follows it, and new table entries start after that.
  const int clear = 1 << minCode, end = clear + 1;
  int next = end + 1;
  std::map<quint32, int> table;
  // Packs codes lowest bit first at the current width. The width grows after a code is written,
  // once next reaches 2^codeSize, up to 12 bits.
  const auto putCode = [&](int code) {
    bits |= quint32(code) << bitCount;
    bitCount += codeSize;
    for (; bitCount >= 8; bitCount -= 8, bits >>= 8) data.append(char(bits & 0xFF));
    if (next >= (1 << codeSize) && codeSize < 12) ++codeSize;
  };
  std::vector<int> rows;
  if (interlaced) {
    // The passes take every 8th row from 0, every 8th from 4, every 4th from 2, then every 2nd
    // from 1. E.g. height 5 gives rows 0, 4, 2, 1, 3.
    for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
      for (int y = start; y < indexed.height(); y += step) rows.push_back(y);
  } else {
    for (int y = 0; y < indexed.height(); ++y) rows.push_back(y);
  }
  putCode(clear);
  // A prefix of -1 means no string has started yet. Strings continue across row ends in the order
  // of rows.
  int prefix = -1;
  for (int y : rows)
    for (int x = 0; x < indexed.width(); ++x) {
      const int c = indexed.pixelIndex(x, y);
      if (prefix < 0) {
        prefix = c;
        continue;
      }
      // The key puts the current code above the 8-bit index of the next pixel.
      const quint32 key = quint32(prefix) << 8 | quint32(c);
      if (const auto found = table.find(key); found != table.end()) {
        prefix = found->second;
        continue;
      }
      putCode(prefix);
      // When next reaches 4095, no entry is added. A clear code is sent instead, and the table and
      // code width restart.
      if (next < 4095) {
        table.emplace(key, next++);
      } else {
        putCode(clear);
        table.clear();
        next = end + 1;
        codeSize = minCode + 1;
      }
      prefix = c;
    }
  // The final string is flushed, then the end code. Leftover bits go out as one zero-padded byte.
  putCode(prefix);
  putCode(end);
  if (bitCount > 0) data.append(char(bits & 0xFF));
  for (qsizetype i = 0; i < data.size(); i += 255) {
    const QByteArray block = data.mid(i, 255);
    gif.append(char(block.size())).append(block);
  }
  gif.append(char(0)).append(char(0x3B));
  return gif;
}

QByteArray gifOf(const QImage& image) {
  QTemporaryDir dir;
  const QString png = dir.filePath("in.png"), gif = dir.filePath("out.gif");
  image.save(png);
  QProcess convert;
  convert.start("convert", {png, gif});
  if (!convert.waitForFinished(600000) || convert.exitCode() != 0) return {};
  QFile f(gif);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns the path whether or not the file could be opened.
QString writeFile(const QString& dir, const QString& name, const QByteArray& bytes) {
  const QString path = QDir(dir).filePath(name);
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
  return path;
}

// Compares red, green and blue only; alpha is ignored.
bool near(QColor a, QColor b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace tessaly::test

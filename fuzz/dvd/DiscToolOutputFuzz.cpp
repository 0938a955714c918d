// What the disc road reads from its tools' messages, and libburn's progress
// counts. The first byte chooses the reader:
//   'd'  dvdauthor's merged output read as it arrives: the next byte gives
//        the piece size, the one after the show's size, then the output;
//   'm'  mkisofs's size query (its standard output);
//   'f'  ffmpeg's messages (the closing frame count, the failure's lines);
//   't'  the last lines any tool's output gives a failure (spumux, pngquant,
//        mkisofs): the next byte gives how many;
//   'b'  libburn's progress: two 32-bit counts;
// any other byte one of them by its value. Every answer must lie in its
// range, and the dvdauthor lines must not depend on how the output was cut
// into pieces, else the target aborts.

#include "FuzzSupport.h"

#include "dvd/DiscToolOutput.h"
#include "encode/FFmpegMessages.h"
#include "platform/burn/Burner.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

TESSALY_FUZZ_INITIALIZE_APPLICATION()

namespace {

using namespace tessaly;

[[noreturn]] void fail(const char* what, double value) {
  std::fprintf(stderr, "%s: %.17g\n", what, value);
  std::abort();
}

// The progress values a whole output gives, read in pieces of `piece` bytes;
// *longLine tells whether a line was longer than the reader keeps.
QList<double> dvdauthorRun(const QByteArray& output, qsizetype piece, qint64 sizeMB, bool* longLine) {
  QList<double> values;
  ToolOutputLines reader;
  auto read = [&](const QStringList& lines) {
    for (const QString& line : lines) {
      if (line.size() > kMaxToolLineChars) *longLine = true;
      const double percent = dvdauthorProgress(line, sizeMB);
      if (percent != -1.0 && !(percent >= 0.0 && percent <= 100.0)) fail("dvdauthor progress out of range", percent);
      if (percent >= 0.0) values << percent;
    }
  };
  for (qsizetype at = 0; at < output.size(); at += piece) {
    read(reader.take(output.mid(at, piece)));
    if (reader.tail().size() > kToolMessagesKept) fail("kept messages past their bound", double(reader.tail().size()));
  }
  const QStringList last = reader.finish();
  for (const QString& line : last)
    if (line.size() > kMaxToolLineChars) fail("a line without its end kept past its bound", double(line.size()));
  read(last);
  return values;
}

void dvdauthor(const QByteArray& input) {
  if (input.size() < 2) return;
  const qsizetype piece = 1 + uchar(input[0]) * 16;
  static constexpr qint64 kSizes[] = {0, 1, 7, 200, 4700, -5, std::numeric_limits<qint64>::max(),
                                      std::numeric_limits<qint64>::min()};
  const qint64 sizeMB = kSizes[uchar(input[1]) % std::size(kSizes)];
  const QByteArray output = input.mid(2);
  bool longLine = false;
  const QList<double> pieces = dvdauthorRun(output, piece, sizeMB, &longLine);
  const QList<double> whole = dvdauthorRun(output, std::max<qsizetype>(1, output.size()), sizeMB, &longLine);
  // A line cut to its end may lose its mark in one reading and not the other.
  if (!longLine && pieces != whole)
    fail("progress depends on the pieces; values read in pieces", double(pieces.size()));
}

void mkisofs(const QByteArray& printed) {
  const qint64 blocks = mkisofsImageBlocks(printed);
  if (blocks != -1 && (blocks < 1 || blocks > kMaxImageBlocks)) fail("image size out of range", double(blocks));
}

void ffmpeg(const QByteArray& messages) {
  const qint64 frames = ffmpegFramesEncoded(messages);
  if (frames < -1) fail("negative frame count", double(frames));
  ffmpegLastLines(messages);
}

void failureLines(const QByteArray& input) {
  if (input.isEmpty()) return;
  const int wanted = uchar(input[0]) % 8;
  const QString text = lastOutputLines(input.mid(1), wanted);
  const QStringList lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
  if (lines.size() > wanted) fail("more lines than asked for", double(lines.size()));
  for (const QString& line : lines)
    if (line.isEmpty() || line.size() > kMaxShownLineChars + 1) fail("a shown line out of bounds", double(line.size()));
}

void burnProgress(const QByteArray& input) {
  qint32 counts[2] = {};
  std::memcpy(counts, input.constData(), std::min<size_t>(sizeof counts, size_t(input.size())));
  const double fraction = Burner::Progress{counts[0], counts[1]}.fraction();
  if (!(fraction >= 0.0 && fraction <= 1.0)) fail("burn fraction out of range", fraction);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const QByteArray rest = tessaly::fuzz::bytesOf(data + 1, size - 1);
  static constexpr char kTools[] = "dmftb";
  const void* named = std::memchr(kTools, data[0], 5);
  switch (named ? data[0] : kTools[data[0] % 5]) {
    case 'd': dvdauthor(rest); break;
    case 'm': mkisofs(rest); break;
    case 'f': ffmpeg(rest); break;
    case 't': failureLines(rest); break;
    default: burnProgress(rest); break;
  }
  return 0;
}

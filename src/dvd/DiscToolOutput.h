#pragma once
// What the DVD road reads from its tools' messages: dvdauthor's progress
// lines, mkisofs's image size and the last lines of any tool's output for a
// failure's description. Plain functions with no process attached, so they
// can be fed anything (fuzz/dvd/DiscToolOutputFuzz.cpp does).
//
// A tool's output is outside input: a line of megabytes, no line end at all,
// bytes in no encoding and numbers out of any range cost bounded memory
// (a line is kept to its last kMaxToolLineChars characters; a failure shows
// at most kMaxShownLineChars of each of its lines) and give an answer within
// its range (a percentage within 0..100, a block count a disc image can have,
// or "none").

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tessaly {

// The longest line of a tool's messages that is kept whole (a progress line
// is under a hundred characters); a longer line keeps its last this many.
inline constexpr qsizetype kMaxToolLineChars = 4096;
// The most of one line a failure's description shows.
inline constexpr qsizetype kMaxShownLineChars = 512;
// The most bytes of a tool's messages kept for a failure's description, and
// what is kept of them once they grow past it (their end).
inline constexpr qsizetype kToolMessagesKept = 16384;
inline constexpr qsizetype kToolMessagesTail = kToolMessagesKept / 4;
// ISO 9660 records an image's size as a 32-bit count of 2048-byte blocks.
inline constexpr qint64 kMaxImageBlocks = 0xFFFFFFFFLL;

// The last `lines` non-empty lines of a tool's output ("\r" counts as a line
// end, for progress lines), each cut to kMaxShownLineChars characters.
QString lastOutputLines(const QByteArray& output, int lines = 3);

// The blocks of 2048 bytes a "-print-size" query printed (the number on its
// last line), or -1 when it printed no whole number from 1 to
// kMaxImageBlocks.
qint64 mkisofsImageBlocks(const QByteArray& printed);

// The percentage a dvdauthor line reports, or -1 when it reports none:
// "STAT: VOBU %d at %dMB, %d PGCs" gives (MB x 100 / size) / 2 (integer
// division first; a size under 1 MiB counts as 1), within 0..50;
// "STAT: fixing VOBU at %dMB (%d/%d, %d%%)" gives 50 + percent / 2, within
// 50..100. Text before the mark is skipped; numbers too large for any show
// count as the largest.
double dvdauthorProgress(const QString& line, qint64 videoFileSizeMB);

// Splits a chunk of a tool's output into lines at CR LF, LF, VT, FF, CR,
// NEL, LS and PS. A last line without its end is kept in *pending and put
// before the next chunk, so a chunk boundary never cuts a line; without
// `pending` it is a line of its own. *pending keeps at most the last
// kMaxToolLineChars characters of a line that never ends.
QStringList splitToolLines(const QString& chunk, QString* pending);

// A tool's merged output as it arrives: its lines, whole, and the tail of
// its bytes for a failure's description. Bounded by the constants above
// whatever the tool writes.
class ToolOutputLines {
 public:
  // The lines the next bytes complete (UTF-8; a character cut between two
  // pieces is read whole, so the lines never depend on where the pieces
  // were cut).
  QStringList take(const QByteArray& bytes);
  // A last line without its end, at the end of the output.
  QStringList finish();
  const QByteArray& tail() const { return tail_; }

 private:
  QByteArray tail_;
  QString pending_;
  QByteArray cut_;  // the start of a UTF-8 character the last piece cut off
};

}  // namespace tessaly

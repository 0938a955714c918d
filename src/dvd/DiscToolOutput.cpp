#include "dvd/DiscToolOutput.h"

#include "dvd/DVDConstants.h"

#include <algorithm>

namespace tessaly {

namespace {

// A line ends at CR LF or at any one of LF, VT, FF, CR, NEL, LS, PS.
bool isLineEnd(char16_t c) {
  return c == u'\n' || c == u'\x0B' || c == u'\x0C' || c == u'\r' || c == u'\x85' || c == u'\u2028' ||
         c == u'\u2029';
}

bool isSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Larger than any count of megabytes, VOBUs or percent a show can reach, and
// small enough that arithmetic on it cannot overflow.
constexpr qint64 kLargestNumber = qint64(1) << 40;

// Reads `text` by a scanf pattern: a space matches any run of white space
// (none too), "%d" a whole number (white space first, then an optional sign
// and digits), "%%" a '%', any other character itself. Answers how many
// numbers were read before the first mismatch. A number beyond
// ±kLargestNumber reads as that bound.
int scanNumbers(QStringView text, const char* pattern, qint64* numbers) {
  qsizetype at = 0;
  int read = 0;
  for (const char* p = pattern; *p; ++p) {
    if (*p == ' ') {
      while (at < text.size() && isSpace(text[at].unicode())) ++at;
    } else if (p[0] == '%' && p[1] == 'd') {
      ++p;
      while (at < text.size() && isSpace(text[at].unicode())) ++at;
      bool negative = false;
      if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) negative = text[at++] == u'-';
      const qsizetype digits = at;
      qint64 value = 0;
      for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at)
        value = std::min(kLargestNumber, value * 10 + (text[at].unicode() - u'0'));
      if (at == digits) return read;
      numbers[read++] = negative ? -value : value;
    } else {
      if (p[0] == '%' && p[1] == '%') ++p;
      if (at >= text.size() || text[at] != QLatin1Char(*p)) return read;
      ++at;
    }
  }
  return read;
}

// Where a UTF-8 character that `bytes` ends in the middle of begins (its
// lead byte and fewer continuation bytes than it announces); bytes.size()
// when none is cut.
qsizetype cutCharacterStart(const QByteArray& bytes) {
  for (qsizetype back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const uchar c = uchar(bytes[bytes.size() - back]);
    if ((c & 0xC0) == 0x80) continue;
    const qsizetype length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? bytes.size() - back : bytes.size();
  }
  return bytes.size();
}

}  // namespace

QString lastOutputLines(const QByteArray& output, int lines) {
  QStringList tail;
  qsizetype end = output.size();
  // From the end backwards, so only the lines shown are ever converted.
  while (end > 0 && tail.size() < lines) {
    qsizetype start = end;
    while (start > 0 && output[start - 1] != '\n' && output[start - 1] != '\r') --start;
    QByteArrayView bytes = QByteArrayView(output).sliced(start, end - start).trimmed();
    // Enough bytes for the characters shown, however many bytes each takes.
    const bool cut = bytes.size() > kMaxShownLineChars * 4;
    if (cut) bytes = bytes.first(kMaxShownLineChars * 4);
    QString line = QString::fromLocal8Bit(bytes).trimmed();
    if (cut || line.size() > kMaxShownLineChars) line = line.left(kMaxShownLineChars) + QChar(0x2026);
    if (!line.isEmpty()) tail.prepend(line);
    end = start - 1;
  }
  return tail.join(QLatin1Char('\n'));
}

qint64 mkisofsImageBlocks(const QByteArray& printed) {
  const QByteArrayView text = QByteArrayView(printed).trimmed();
  const QByteArrayView last = text.sliced(text.lastIndexOf('\n') + 1).trimmed();
  bool ok = false;
  const qint64 blocks = last.toLongLong(&ok);
  return ok && blocks > 0 && blocks <= kMaxImageBlocks ? blocks : -1;
}

double dvdauthorProgress(const QString& line, qint64 videoFileSizeMB) {
  qint64 n[4] = {};
  if (const qsizetype at = line.indexOf(QLatin1String(dvd::kStatVobu)); at >= 0) {
    if (scanNumbers(QStringView(line).sliced(at), "STAT: VOBU %d at %dMB, %d PGCs", n) < 2) return -1.0;
    const qint64 size = std::max<qint64>(1, videoFileSizeMB);
    const double percent = double((n[1] * 100) / size) * 0.5;
    return std::clamp(percent, 0.0, 50.0);
  }
  if (const qsizetype at = line.indexOf(QLatin1String(dvd::kStatFixing)); at >= 0) {
    if (scanNumbers(QStringView(line).sliced(at), "STAT: fixing VOBU at %dMB (%d/%d, %d%%)", n) < 4) return -1.0;
    return std::clamp(double(n[3]) * 0.5 + 50.0, 50.0, 100.0);
  }
  return -1.0;
}

QStringList splitToolLines(const QString& chunk, QString* pending) {
  const QString text = (pending ? *pending : QString()) + chunk;
  if (pending) pending->clear();
  QStringList lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (!isLineEnd(c)) continue;
    lines << text.mid(start, i - start);
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) {
    if (!pending) lines << text.mid(start);
    else *pending = text.size() - start > kMaxToolLineChars ? text.right(kMaxToolLineChars) : text.mid(start);
  }
  return lines;
}

QStringList ToolOutputLines::take(const QByteArray& bytes) {
  if (bytes.isEmpty()) return {};
  if (bytes.size() >= kToolMessagesKept) {
    tail_ = bytes.right(kToolMessagesTail);
  } else {
    tail_ += bytes;
    if (tail_.size() > kToolMessagesKept) tail_ = tail_.right(kToolMessagesTail);
  }
  QByteArray text = cut_ + bytes;
  const qsizetype whole = cutCharacterStart(text);
  cut_ = text.mid(whole);
  text.truncate(whole);
  return splitToolLines(QString::fromUtf8(text), &pending_);
}

QStringList ToolOutputLines::finish() {
  QStringList last = splitToolLines(QString::fromUtf8(cut_), &pending_);
  cut_.clear();
  if (!pending_.isEmpty()) last << pending_;
  pending_.clear();
  return last;
}

}  // namespace tessaly

#include "platform/decode/AnswerChecks.h"

#include "platform/image/ImageConstants.h"

#include <QFileInfo>
#include <QIODevice>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace tessaly::answer_checks {

using decode_protocol::Kind;
using decode_protocol::Message;

namespace {

QString sizeText(qint64 width, qint64 height) {
  return QStringLiteral("%1 x %2 pixels").arg(width).arg(height);
}

// Whether a picture of these sides lies within the pictures' cap.
bool withinCap(qint64 width, qint64 height) {
  return width >= 1 && height >= 1 && width <= image::kMaxSide && height <= image::kMaxSide &&
         width * height <= image::kMaxPixelCount;
}

// The most seconds a file of this size can play.
double mostSeconds(qint64 fileBytes) { return double(std::max<qint64>(fileBytes, 0)) * kMostSecondsPerFileByte; }

QString lengthOutOfRange(double seconds, qint64 fileBytes) {
  if (std::isfinite(seconds) && seconds >= 0.0 && seconds <= mostSeconds(fileBytes)) return {};
  return QStringLiteral("a length of %1 seconds for a file of %2 bytes").arg(seconds, 0, 'g', 6).arg(fileBytes);
}

// The Exif orientation (1-8) in a TIFF structure; 1 when there is none.
int exifOrientation(const QByteArray& tiff) {
  if (tiff.size() < 8) return 1;
  const bool little = tiff.startsWith("II");
  if (!little && !tiff.startsWith("MM")) return 1;
  const auto byteAt = [&](qint64 i) { return quint32(quint8(tiff[qsizetype(i)])); };
  const auto u16 = [&](qint64 at) {
    return little ? byteAt(at) | byteAt(at + 1) << 8 : byteAt(at) << 8 | byteAt(at + 1);
  };
  const auto u32 = [&](qint64 at) {
    return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
  };
  const qint64 directory = u32(4);
  if (directory + 2 > tiff.size()) return 1;
  const qint64 entries = u16(directory);
  for (qint64 i = 0; i < entries; ++i) {
    const qint64 entry = directory + 2 + 12 * i;
    if (entry + 12 > tiff.size()) break;
    if (u16(entry) != 0x0112) continue;
    const quint32 orientation = u16(entry + 2) == 3 ? u16(entry + 8) : 1;  // a SHORT
    return orientation >= 1 && orientation <= 8 ? int(orientation) : 1;
  }
  return 1;
}

// Whether this marker starts a frame header (SOF0-SOF15 but DHT, JPG, DAC).
bool isFrameHeader(quint8 marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// At most this many segments are walked before the frame header: encoders
// write a handful; thousands of empty ones are a file made to be slow.
constexpr int kMostSegmentsBeforeFrame = 4096;

}  // namespace

namespace {

// A tag's key or value past its bound, in words; empty within them.
QString tagOutOfRange(qint64 keyChars, qint64 valueChars) {
  if (keyChars > kMaxTagKeyChars) return QStringLiteral("a tag key of %1 characters").arg(keyChars);
  if (valueChars > kMaxTagValueChars) return QStringLiteral("a tag value of %1 characters").arg(valueChars);
  return {};
}

}  // namespace

QMap<QString, QString> boundedTags(const QMap<QString, QString>& tags) {
  QMap<QString, QString> kept;
  for (auto it = tags.begin(); it != tags.end() && kept.size() < kMaxTags; ++it)
    kept.insert(it.key().left(kMaxTagKeyChars), it.value().left(kMaxTagValueChars));
  return kept;
}

QString pictureOutOfRange(const Message& reply, qint64 replyFileBytes, int maxSide, QSize bound) {
  if (reply.kind != Kind::Picture) return QStringLiteral("an answer of another kind than a picture");
  decode_protocol::PictureFacts facts;
  if (!decode_protocol::decodePictureFacts(reply.payload, &facts)) return QStringLiteral("an answer cut short");
  if (facts.sourceSize != QSize() && !withinCap(facts.sourceSize.width(), facts.sourceSize.height()))
    return QStringLiteral("a picture whose own size is ") +
           sizeText(facts.sourceSize.width(), facts.sourceSize.height());
  if (facts.width == 0 && facts.height == 0) return {};  // a refusal: its words are the reader's
  if (!facts.error.isEmpty()) return QStringLiteral("a refusal together with a picture");
  const QString size = sizeText(facts.width, facts.height);
  if (!withinCap(facts.width, facts.height)) return QStringLiteral("a picture of ") + size;
  if (maxSide > 0 && std::max(facts.width, facts.height) > maxSide)
    return QStringLiteral("a picture of %1, larger than the %2 a side asked for").arg(size).arg(maxSide);
  if (bound.isValid() && (facts.width > bound.width() || facts.height > bound.height()))
    return QStringLiteral("a picture of %1, larger than the %2 asked for").arg(size, sizeText(bound.width(), bound.height()));
  // Held as the integer it came as: no enumeration is made of a value
  // outside the forms handed out.
  if (!decode_protocol::handedOutPixelForm(facts.format))
    return QStringLiteral("pixels of a form it does not hand out (%1)").arg(facts.format);
  if (facts.colour != decode_protocol::kColourUnstated && facts.colour != decode_protocol::kColourSrgb)
    return QStringLiteral("a colour description it does not give (%1)").arg(facts.colour);
  if (facts.bytesPerLine != qint64(facts.width) * 4)
    return QStringLiteral("rows of %1 bytes for a picture %2 pixels wide").arg(facts.bytesPerLine).arg(facts.width);
  if (facts.bytesPerLine * facts.height > replyFileBytes)
    return QStringLiteral("a picture of %1, more than its reply file holds").arg(size);
  return {};
}

QString clipOutOfRange(const ClipInfo& info, qint64 fileBytes) {
  // A side is 0 while the stream has not told it.
  if (info.width < 0 || info.height < 0 || info.width > image::kMaxSide || info.height > image::kMaxSide ||
      qint64(info.width) * info.height > image::kMaxPixelCount)
    return QStringLiteral("a picture of ") + sizeText(info.width, info.height);
  if (const QString why = lengthOutOfRange(info.seconds, fileBytes); !why.isEmpty()) return why;
  if (!std::isfinite(info.frameRate) || info.frameRate < 0.0 || info.frameRate > kMaxBelievedFrameRate)
    return QStringLiteral("a rate of %1 frames a second").arg(info.frameRate, 0, 'g', 6);
  if (!std::isfinite(info.rotation) || std::fabs(info.rotation) > 360.0)
    return QStringLiteral("a turn of %1 degrees").arg(info.rotation, 0, 'g', 6);
  return {};
}

QString soundOutOfRange(const AudioFileInfo& info, qint64 fileBytes) {
  if (const QString why = lengthOutOfRange(info.duration, fileBytes); !why.isEmpty()) return why;
  const bool rateTaken = info.sampleRate >= kMinSourceSampleRate && info.sampleRate <= kMaxSourceSampleRate;
  if (info.hasAudio ? !rateTaken : (info.sampleRate != 0 && !rateTaken))
    return QStringLiteral("a rate of %1 samples a second").arg(info.sampleRate);
  if (info.channels < (info.hasAudio ? 1 : 0) || info.channels > kMaxSourceChannels)
    return QStringLiteral("%1 channels").arg(info.channels);
  if (info.codecName.size() > kMaxCodecNameChars) return QStringLiteral("a codec name of %1 characters").arg(info.codecName.size());
  if (info.tags.size() > kMaxTags) return QStringLiteral("%1 tags").arg(info.tags.size());
  for (auto it = info.tags.begin(); it != info.tags.end(); ++it)
    if (QString why = tagOutOfRange(it.key().size(), it.value().size()); !why.isEmpty()) return why;
  return {};
}

QString frameTimeOutOfRange(double seconds, double previous) {
  if (!std::isfinite(seconds) || seconds < 0.0) return QStringLiteral("a picture at %1 seconds").arg(seconds, 0, 'g', 6);
  if (seconds < previous)
    return QStringLiteral("a picture at %1 seconds after one at %2 seconds")
        .arg(seconds, 0, 'g', 6)
        .arg(previous, 0, 'g', 6);
  return {};
}

QSize jpegUprightSize(const ReadAt& read) {
  if (read(0, 2) != QByteArray("\xFF\xD8", 2)) return {};
  qint64 at = 2;
  int orientation = 1;
  bool exifSeen = false;
  for (int segments = 0; segments < kMostSegmentsBeforeFrame; ++segments) {
    const QByteArray head = read(at, 4);
    if (head.size() < 2 || quint8(head[0]) != 0xFF) return {};
    const quint8 marker = quint8(head[1]);
    if (marker == 0xFF) {  // a fill byte before the marker
      ++at;
      continue;
    }
    // A marker without a segment, or the scan, before any frame header.
    if (head.size() < 4 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xDA)) return {};
    const qint64 length = qint64(quint8(head[2])) << 8 | quint8(head[3]);
    if (length < 2) return {};
    if (isFrameHeader(marker)) {
      const QByteArray frame = read(at + 4, 5);  // precision, height, width
      if (frame.size() < 5) return {};
      const int height = quint8(frame[1]) << 8 | quint8(frame[2]);
      const int width = quint8(frame[3]) << 8 | quint8(frame[4]);
      if (width <= 0 || height <= 0) return {};
      return orientation >= 5 ? QSize(height, width) : QSize(width, height);
    }
    if (marker == 0xE1 && !exifSeen) {
      const QByteArray segment = read(at + 4, length - 2);
      if (segment.startsWith(QByteArray("Exif\0\0", 6))) {
        exifSeen = true;
        orientation = exifOrientation(segment.mid(6));
      }
    }
    at += 2 + length;
  }
  return {};
}

QSize jpegUprightSize(const QByteArray& bytes) {
  return jpegUprightSize([&bytes](qint64 offset, qint64 length) {
    return offset >= bytes.size() ? QByteArray() : bytes.mid(qsizetype(offset), qsizetype(length));
  });
}

QSize editedSize(QSize uprightSource, int quarterTurns) {
  if (!uprightSource.isValid() || uprightSource.isEmpty()) return {};
  return quarterTurns % 2 != 0 ? uprightSource.transposed() : uprightSource;
}

QString editedPictureOutOfRange(const Message& reply, qint64 replyFileBytes, QSize expected) {
  // A picture no larger than the changed one but of other sides (a quarter
  // turn left undone) is of the wrong shape, not too large.
  if (decode_protocol::PictureFacts facts; reply.kind == Kind::Picture &&
                                           decode_protocol::decodePictureFacts(reply.payload, &facts) &&
                                           facts.width > 0 && facts.height > 0 &&
                                           QSize(facts.width, facts.height) != expected &&
                                           qint64(facts.width) * facts.height <= qint64(expected.width()) * expected.height())
    return QStringLiteral("a picture of %1, the wrong shape for the changed picture of %2")
        .arg(sizeText(facts.width, facts.height), sizeText(expected.width(), expected.height()));
  if (QString wrong = pictureOutOfRange(reply, replyFileBytes, 0, expected); !wrong.isEmpty()) return wrong;
  decode_protocol::PictureFacts facts;
  decode_protocol::decodePictureFacts(reply.payload, &facts);
  if (facts.width == 0 && facts.height == 0) return {};  // a refusal
  if (QSize(facts.width, facts.height) != expected)
    return QStringLiteral("a picture of %1 where the changed picture has %2")
        .arg(sizeText(facts.width, facts.height), sizeText(expected.width(), expected.height()));
  return {};
}

namespace {

bool isTagCharacter(char32_t c) { return c >= 0xE0000 && c <= 0xE007F; }

}  // namespace

QString boundedWords(const QString& words) {
  const QString ellipsis = QStringLiteral("...");
  QString bounded = words;
  if (bounded.size() > kMaxReaderWordsChars) {
    // Cut first (the words may be long), at the last boundary between
    // characters within the bound, a pair of surrogates or a letter with
    // its marks kept whole.
    const qsizetype room = kMaxReaderWordsChars - ellipsis.size();
    QString head = words.left(room + 1);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, head);
    finder.setPosition(room);
    qsizetype cut = finder.isAtBoundary() ? room : finder.toPreviousBoundary();
    if (cut < 0) cut = 0;
    bounded = head.left(cut) + ellipsis;
  }
  // By code point: a character beyond the basic plane is a pair of units,
  // and only the pair says what it is.
  QString clean;
  clean.reserve(bounded.size());
  for (qsizetype i = 0; i < bounded.size(); ++i) {
    const QChar unit = bounded.at(i);
    char32_t code = unit.unicode();
    qsizetype units = 1;
    if (unit.isHighSurrogate() && i + 1 < bounded.size() && bounded.at(i + 1).isLowSurrogate()) {
      code = QChar::surrogateToUcs4(unit, bounded.at(i + 1));
      units = 2;
    } else if (unit.isSurrogate()) {
      continue;  // half a pair: no character at all
    }
    if (isTagCharacter(code)) {
      i += units - 1;
      continue;
    }
    const QChar::Category category = QChar::category(code);
    if (category == QChar::Other_Control || category == QChar::Other_Format ||
        category == QChar::Separator_Line || category == QChar::Separator_Paragraph) {
      clean += QLatin1Char(' ');
    } else {
      clean += unit;
      if (units == 2) clean += bounded.at(i + 1);
    }
    i += units - 1;
  }
  return clean;
}

namespace {

// Reads a text written as QDataStream writes a QString, copying at most
// `keep` of its units and stepping over the rest where it lies; *units is
// the length it declares. False, with the stream's status set, when it is
// cut short or its length is odd.
bool readTextHead(QDataStream& stream, quint32 keep, QString* text, quint32* units) {
  quint32 bytes = 0;
  stream >> bytes;
  if (stream.status() != QDataStream::Ok) return false;
  text->clear();
  *units = 0;
  if (bytes == 0xFFFFFFFFu) return true;  // a null string
  if (bytes % 2 != 0) {
    stream.setStatus(QDataStream::ReadCorruptData);
    return false;
  }
  // A length past what the stream holds is a text cut short: nothing is
  // made for it.
  if (QIODevice* device = stream.device(); device && qint64(bytes) > device->bytesAvailable()) {
    stream.setStatus(QDataStream::ReadPastEnd);
    return false;
  }
  *units = bytes / 2;
  const quint32 kept = std::min<quint32>(bytes, keep * 2);
  QByteArray raw(qsizetype(kept), Qt::Uninitialized);
  if (stream.readRawData(raw.data(), int(kept)) != int(kept) ||
      (bytes > kept && stream.skipRawData(int(bytes - kept)) != int(bytes - kept))) {
    stream.setStatus(QDataStream::ReadPastEnd);
    return false;
  }
  const bool big = stream.byteOrder() == QDataStream::BigEndian;
  text->resize(qsizetype(kept / 2));
  for (qsizetype i = 0; i < text->size(); ++i) {
    const quint8 first = quint8(raw[2 * i]), second = quint8(raw[2 * i + 1]);
    (*text)[i] = QChar(big ? char16_t(first << 8 | second) : char16_t(second << 8 | first));
  }
  return true;
}

}  // namespace

bool readBoundedWords(QDataStream& stream, QString* words) {
  // One unit past the bound is enough to know the text is longer (it then
  // ends in "...").
  QString text;
  quint32 units = 0;
  if (!readTextHead(stream, quint32(kMaxReaderWordsChars + 1), &text, &units)) return false;
  *words = boundedWords(text);
  return true;
}

bool readBoundedCodecName(QDataStream& stream, QString* name, QString* outOfRange) {
  outOfRange->clear();
  quint32 units = 0;
  if (!readTextHead(stream, quint32(kMaxCodecNameChars), name, &units)) return false;
  if (units > quint32(kMaxCodecNameChars)) *outOfRange = QStringLiteral("a codec name of %1 characters").arg(units);
  return true;
}

bool readBoundedTags(QDataStream& stream, QMap<QString, QString>* tags, QString* outOfRange) {
  tags->clear();
  outOfRange->clear();
  quint32 count = 0;
  stream >> count;
  if (stream.status() != QDataStream::Ok) return false;
  // Each tag takes at least its key's and its value's lengths: a count the
  // bytes left cannot hold is no map.
  if (QIODevice* device = stream.device(); device && qint64(count) * 8 > device->bytesAvailable()) {
    stream.setStatus(QDataStream::ReadCorruptData);
    return false;
  }
  if (count > quint32(kMaxTags)) {
    *outOfRange = QStringLiteral("%1 tags").arg(count);
    return true;
  }
  for (quint32 i = 0; i < count; ++i) {
    QString key, value;
    quint32 keyUnits = 0, valueUnits = 0;
    if (!readTextHead(stream, quint32(kMaxTagKeyChars), &key, &keyUnits)) return false;
    if (keyUnits > quint32(kMaxTagKeyChars)) {
      *outOfRange = tagOutOfRange(keyUnits, 0);
      return true;
    }
    if (!readTextHead(stream, quint32(kMaxTagValueChars), &value, &valueUnits)) return false;
    if (valueUnits > quint32(kMaxTagValueChars)) {
      *outOfRange = tagOutOfRange(keyUnits, valueUnits);
      return true;
    }
    tags->insert(key, value);
  }
  return true;
}

QString namedWords(const QString& subject, const QString& name, const QString& words, const QString& outcome) {
  const QString bounded = boundedWords(words);
  if (bounded.isEmpty() || (!name.isEmpty() && bounded.contains(name))) return bounded;
  return QStringLiteral("%1 %2. %3").arg(subject, outcome, bounded);
}

QString refusal(const QString& subject, const QString& what) {
  return QStringLiteral("%1 could not be read: its reader answered what cannot be so (%2); the answer was not "
                        "used and the reader was stopped.")
      .arg(subject, what);
}

QString brokeProtocol(const QString& subject) {
  return QStringLiteral("%1 could not be read: its reader broke off or answered out of turn (the file may be fine; "
                        "trying again may work).")
      .arg(subject);
}

qint64 fileBytes(const QString& path) {
  const QFileInfo info(path);
  return info.isFile() ? info.size() : 0;
}

}  // namespace tessaly::answer_checks

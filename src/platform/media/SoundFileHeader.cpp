#include "platform/media/SoundFileHeader.h"

#include "platform/HandedFile.h"

#include <QFile>

#include <cmath>

namespace tessaly::media {

namespace {

// Chunks looked at before the sound data; real files have a handful.
constexpr int kMaxHeaderChunks = 64;

quint32 bigEndian32(const QByteArray& b, int at) {
  return quint32(quint8(b[at])) << 24 | quint32(quint8(b[at + 1])) << 16 | quint32(quint8(b[at + 2])) << 8 |
         quint32(quint8(b[at + 3]));
}

quint32 littleEndian32(const QByteArray& b, int at) {
  return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
         quint32(quint8(b[at + 3])) << 24;
}

// The 80-bit extended float an AIFF stores its rate in; NaN where the
// exponent is the one reserved for infinities and NaNs.
double extendedFloat(const QByteArray& b, int at) {
  const int signAndExponent = quint8(b[at]) << 8 | quint8(b[at + 1]);
  const int exponent = signAndExponent & 0x7fff;
  if (exponent == 0x7fff) return std::nan("");
  const quint64 mantissa = quint64(bigEndian32(b, at + 2)) << 32 | bigEndian32(b, at + 6);
  const double value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  return (signAndExponent & 0x8000) ? -value : value;
}

// Steps over a chunk's `size` bytes and its pad byte; false at the file's end.
bool nextChunk(QIODevice& file, quint32 size) {
  const qint64 next = file.pos() + qint64(size) + (size & 1);
  return next < file.size() && file.seek(next);
}

QString chunkPastEnd(const QByteArray& id, quint32 size, qint64 fileSize) {
  return QStringLiteral("The sound file's \"%1\" chunk claims %2 bytes, more than the %3 bytes the whole file "
                        "holds: the file is damaged.")
      .arg(QString::fromLatin1(id))
      .arg(size)
      .arg(fileSize);
}

QString aiffFault(QIODevice& file) {
  for (int i = 0; i < kMaxHeaderChunks; ++i) {
    const QByteArray chunk = file.read(8);
    if (chunk.size() < 8) return {};
    const QByteArray id = chunk.left(4);
    const quint32 size = bigEndian32(chunk, 4);
    if (id == "SSND") return {};  // the sound data: its length is measured by what is present
    if (qint64(size) > file.size() - file.pos()) return chunkPastEnd(id, size, file.size());
    if (id == "COMM") {
      const QByteArray comm = file.read(18);
      if (comm.size() < 18) return {};
      if (const quint32 frames = bigEndian32(comm, 2); frames >= 0x80000000u)
        return QStringLiteral("The sound claims %1 frames, more than a sound file can hold: the file is damaged.")
            .arg(frames);
      if (!std::isfinite(extendedFloat(comm, 8)))
        return QStringLiteral("The sound's sample rate is not a finite number: the file is damaged.");
      if (!file.seek(file.pos() - 18)) return {};
    }
    if (!nextChunk(file, size)) return {};
  }
  return {};
}

QString wavFault(QIODevice& file) {
  for (int i = 0; i < kMaxHeaderChunks; ++i) {
    const QByteArray chunk = file.read(8);
    if (chunk.size() < 8) return {};
    const QByteArray id = chunk.left(4);
    const quint32 size = littleEndian32(chunk, 4);
    // A "data" chunk may claim more than is present (a recording that was
    // never finished): its length is measured by what is.
    if (id == "data") return {};
    if (qint64(size) > file.size() - file.pos()) return chunkPastEnd(id, size, file.size());
    if (!nextChunk(file, size)) return {};
  }
  return {};
}

}  // namespace

QString soundHeaderFault(const QString& path) {
  QFile file(path);
  if (!handed_file::openForReading(&file)) return {};
  return soundHeaderFault(&file);
}

QString soundHeaderFault(QIODevice* file) {
  const QByteArray head = file->read(12);
  if (head.size() < 12) return {};
  if (head.startsWith("FORM") && (head.mid(8) == "AIFF" || head.mid(8) == "AIFC")) return aiffFault(*file);
  if (head.startsWith("RIFF") && head.mid(8) == "WAVE") return wavFault(*file);
  return {};
}

}  // namespace tessaly::media

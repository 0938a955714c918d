/*
 * Builds sound files for the media tests: float WAV files written directly from a per-sample
 * function, and compressed tone files made by running the ffmpeg tool. writeConstantWav is a thin
 * wrapper over writeFloatWav. encodeTone builds an ffmpeg command line and returns the tool's
 * error text.
 */
#include "MediaFixtures.h"

#include "platform/Task.h"

#include <QFile>

#include <cmath>
#include <cstring>
#include <vector>

namespace tessaly::test {

namespace {
// Little-endian, as RIFF needs: low byte first, so 16 becomes the bytes 0x10 0x00.
void put16(QByteArray& b, quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); }
// Low 16 bits first, keeping the whole 32-bit value little-endian.
void put32(QByteArray& b, quint32 v) {
  put16(b, quint16(v & 0xffff));
  put16(b, quint16(v >> 16));
}
}  // namespace

bool writeFloatWav(const QString& path, double seconds, int rate, int channels,
                   const std::function<float(long, int)>& sample) {
  // Rounded to whole frames: 3.0 s at 22050 Hz is 66150 frames.
  const long frames = std::lround(seconds * rate);
  const quint32 dataBytes = quint32(frames) * quint32(channels) * 4;
  QByteArray b;
  b.append("RIFF");
  // The RIFF size counts everything after its own 8-byte header: "WAVE" (4), the fmt chunk (8 +
  // 16) and the data chunk header (8) make 36, plus the samples.
  put32(b, 36 + dataBytes);
  b.append("WAVEfmt ");
  put32(b, 16);
  put16(b, 3);  // IEEE float
  put16(b, quint16(channels));
  put32(b, quint32(rate));
  // Byte rate and block align follow from 4-byte float samples; stereo at 44100 Hz gives 352800
  // bytes a second and 8-byte frames.
  put32(b, quint32(rate * channels * 4));
  put16(b, quint16(channels * 4));
  put16(b, 32);
  b.append("data");
  put32(b, dataBytes);
  // Interleaved: frame f's channel c sits at f * channels + c.
  std::vector<float> body(std::size_t(frames) * channels);
  for (long f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c) body[std::size_t(f) * channels + c] = sample(f, c);
  b.append(reinterpret_cast<const char*>(body.data()), qsizetype(body.size() * 4));
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(b) == b.size();
}

bool writeConstantWav(const QString& path, double seconds, float level, int rate, int channels) {
  return writeFloatWav(path, seconds, rate, channels, [level](long, int) { return level; });
}

QString encodeTone(const QString& path, double seconds, int rate, int channels, double frequency) {
  // aevalsrc gives the exact amplitude on every channel (the sine source is
  // quieter, and the tool's own channel conversion lowers a copied channel).
  const QString wave = QString("0.5*sin(2*PI*%1*t)").arg(frequency);
  // One expression per channel, joined by '|', so every channel gets the full amplitude.
  QStringList waves;
  for (int c = 0; c < channels; ++c) waves << wave;
  QStringList args{"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                   QString("aevalsrc=%1:s=%2:d=%3").arg(waves.join('|')).arg(rate).arg(seconds)};
  // Other extensions are left to ffmpeg's choice of codec for that extension.
  if (path.endsWith(".ogg")) args << "-c:a" << "libvorbis";
  if (path.endsWith(".m4a")) args << "-c:a" << "aac" << "-b:a" << "128k";
  args << path;
  const auto r = Task::run(Task::findExecutable("ffmpeg"), args, 600000);
  return r.ok() ? QString() : QString::fromUtf8(r.standardError) + r.error;
}

}  // namespace tessaly::test

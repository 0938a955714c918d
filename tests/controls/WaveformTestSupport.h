/*
 * Writes a 44-byte RIFF/WAVE header, made of a 16-byte PCM fmt chunk and a data chunk, followed by
 * little-endian samples. Every channel of a frame gets the same value. Returns false if the file
 * cannot be opened or a write failed.
 */
#pragma once
// A sine tone written as a 16-bit PCM WAV file, for the waveform tests.

#include <QFile>
#include <QString>

#include <cmath>
#include <cstdint>
#include <numbers>

namespace tessaly::test {

inline bool writeSineWav(const QString& path, double seconds, int rate, int channels, double frequency,
                         double amplitude) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  // Rounded, so 0.5 s at 8000 Hz gives 4000 frames.
  const auto frames = static_cast<std::uint32_t>(std::lround(seconds * rate));
  const std::uint32_t dataBytes = frames * channels * 2;
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) file.putChar(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  auto put16 = [&](std::uint16_t v) {
    file.putChar(static_cast<char>(v & 0xff));
    file.putChar(static_cast<char>(v >> 8));
  };
  file.write("RIFF");
  // The RIFF size counts all bytes after this field: 36 header bytes plus the data.
  put32(36 + dataBytes);
  file.write("WAVEfmt ");
  put32(16);
  put16(1);
  put16(static_cast<std::uint16_t>(channels));
  put32(static_cast<std::uint32_t>(rate));
  put32(static_cast<std::uint32_t>(rate * channels * 2));
  put16(static_cast<std::uint16_t>(channels * 2));
  put16(16);
  file.write("data");
  put32(dataBytes);
  for (std::uint32_t n = 0; n < frames; ++n) {
    const double v = amplitude * std::sin(2 * std::numbers::pi * frequency * n / rate);
    // Going through int16_t keeps the two's-complement bits of negative samples.
    for (int c = 0; c < channels; ++c) put16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767))));
  }
  return file.error() == QFile::NoError;
}

}  // namespace tessaly::test

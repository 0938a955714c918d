#pragma once
// Sound files made by the tests themselves: WAV files written sample by
// sample (exact values, for checking a mix to the sample) and compressed
// songs encoded by the ffmpeg tool from its built-in tone source.

#include <QString>

#include <functional>

namespace tessaly::test {

// Writes a 32-bit float WAV file of `seconds` at `rate` with `channels`,
// sample(frame, channel) giving each value. Returns false on a write error.
bool writeFloatWav(const QString& path, double seconds, int rate, int channels,
                   const std::function<float(long frame, int channel)>& sample);

// A WAV file of a constant level (the same value on every channel).
bool writeConstantWav(const QString& path, double seconds, float level, int rate = 44100, int channels = 2);

// Encodes `seconds` of a sine tone of `frequency` Hz at amplitude 0.5 with the
// ffmpeg tool into `path` (the codec follows the extension: .mp3, .m4a,
// .flac, .ogg, .wav). Returns the tool's error text, empty on success.
QString encodeTone(const QString& path, double seconds, int rate = 44100, int channels = 2,
                   double frequency = 440.0);

}  // namespace tessaly::test

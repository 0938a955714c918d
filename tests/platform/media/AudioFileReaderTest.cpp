#include "platform/media/AudioFileReader.h"
#include "platform/media/ClipReader.h"
#include "platform/Task.h"

#include "MediaFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <functional>
#include <vector>

using namespace tessaly;

namespace {

// Reads the whole file; returns its interleaved samples.
std::vector<float> readAll(AudioFileReader& r) {
  std::vector<float> all, block(4096 * r.format().channels);
  for (;;) {
    const auto n = r.read(block.data(), 4096);
    if (n <= 0) break;
    all.insert(all.end(), block.begin(), block.begin() + n * r.format().channels);
  }
  return all;
}

double rms(const std::vector<float>& v, std::size_t from, std::size_t to, int stride = 1, int offset = 0) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = from + offset; i < to; i += stride, ++n) sum += double(v[i]) * v[i];
  return n ? std::sqrt(sum / n) : 0.0;
}

}  // namespace

// Every song format people have, stereo and mono, at 44.1 kHz and other rates:
// the length comes from the header, the sound decodes at its level, and a mono
// song sounds on both channels at full level.
TEST(AudioFileReader, DecodesEverySongFormatToStereoAtItsLevel) {
  const QString dir = test::freshDir("formats");
  struct Row {
    const char* name;
    int rate;
    int channels;
  } rows[] = {{"tone.mp3", 44100, 2},  {"tone.m4a", 44100, 2}, {"tone.wav", 44100, 2},
              {"tone.flac", 48000, 2}, {"tone.ogg", 22050, 2}, {"mono.mp3", 44100, 1},
              {"mono.wav", 32000, 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const QString path = dir + "/" + row.name;
    ASSERT_EQ(test::encodeTone(path, 2.0, row.rate, row.channels), QString());

    QString error;
    const AudioFileInfo info = AudioFileReader::probe(path, &error);
    ASSERT_TRUE(info.hasAudio) << error.toStdString();
    EXPECT_NEAR(info.duration, 2.0, 0.06);
    EXPECT_EQ(info.sampleRate, row.rate);
    EXPECT_EQ(info.channels, row.channels);

    AudioFileReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.errorString().toStdString();
    const std::vector<float> pcm = readAll(reader);
    EXPECT_NEAR(double(pcm.size()) / 2 / 44100, 2.0, 0.06);
    // A sine of amplitude 0.5 has an RMS of 0.354, on each channel.
    const std::size_t mid = pcm.size() / 2 & ~std::size_t(1);
    EXPECT_NEAR(rms(pcm, mid - 20000, mid + 20000, 2, 0), 0.3536, 0.02);
    EXPECT_NEAR(rms(pcm, mid - 20000, mid + 20000, 2, 1), 0.3536, 0.02);
  }
}

TEST(AudioFileReader, SeeksToTheSample) {
  // Each sample holds its own frame number, so a read shows exactly where it is.
  const QString path = test::freshDir("seek") + "/ramp.wav";
  ASSERT_TRUE(test::writeFloatWav(path, 5.0, 44100, 2, [](long f, int c) { return f / 1e6f + c * 0.5f; }));
  AudioFileReader reader;
  ASSERT_TRUE(reader.open(path));
  float frame[2];
  for (double t : {2.5, 0.0, 4.0, 1.0 / 44100}) {
    ASSERT_TRUE(reader.seek(t));
    ASSERT_EQ(reader.read(frame, 1), 1);
    EXPECT_NEAR(frame[0] * 1e6, t * 44100, 0.6) << "at " << t;
    EXPECT_NEAR(frame[1] - frame[0], 0.5f, 1e-6);
  }
  ASSERT_TRUE(reader.seek(9.0));  // past the end
  EXPECT_EQ(reader.read(frame, 1), 0);

  // A compressed song seeks to the same sound it plays straight through.
  const QString mp3 = test::freshDir("seekmp3") + "/tone.mp3";
  ASSERT_EQ(test::encodeTone(mp3, 6.0, 44100, 2, 1000.0), QString());
  AudioFileReader straight, jumped;
  ASSERT_TRUE(straight.open(mp3) && jumped.open(mp3));
  const std::vector<float> all = readAll(straight);
  ASSERT_TRUE(jumped.seek(3.2));
  std::vector<float> part(2 * 2000);
  ASSERT_EQ(jumped.read(part.data(), 2000), 2000);
  const std::size_t at = std::size_t(std::llround(3.2 * 44100)) * 2;
  double diff = 0;
  for (std::size_t i = 0; i < part.size(); ++i) diff = std::max(diff, double(std::abs(part[i] - all[at + i])));
  EXPECT_LT(diff, 0.02);
}

TEST(AudioFileReader, OpensPathsOnlyAsLocalFiles) {
  const QString dir = test::freshDir("names");
  // Names that libavformat would otherwise take for protocols.
  for (const QString name : {"http:song.wav", "concat:a.wav|b.wav", "pipe:0.wav"}) {
    const QString path = dir + "/" + name;
    ASSERT_TRUE(test::writeConstantWav(path, 0.5, 0.25f));
    AudioFileReader r;
    ASSERT_TRUE(r.open(path)) << name.toStdString() << ": " << r.errorString().toStdString();
    float frame[2];
    ASSERT_EQ(r.read(frame, 1), 1);
    EXPECT_FLOAT_EQ(frame[0], 0.25f);
  }
  // What is not there, or not sound, says so.
  AudioFileReader r;
  EXPECT_FALSE(r.open(dir + "/missing.mp3"));
  EXPECT_FALSE(r.errorString().isEmpty());
  QFile junk(dir + "/junk.mp3");
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write(QByteArray(5000, 'x'));
  junk.close();
  EXPECT_FALSE(AudioFileReader::probe(junk.fileName()).hasAudio);
  EXPECT_FALSE(r.open(junk.fileName()));
}

TEST(AudioFileReader, ReadsTagsAndOtherRatesAndChannelCounts) {
  const QString dir = test::freshDir("tags");
  const QString path = dir + "/tagged.mp3";
  const QStringList args{"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                         "sine=frequency=440:duration=1", "-metadata", "title=Morning",
                         "-metadata", "artist=Lark", path};
  ASSERT_TRUE(Task::run(Task::findExecutable("ffmpeg"), args, 600000).ok());
  const AudioFileInfo info = AudioFileReader::probe(path);
  EXPECT_EQ(info.tags.value("title"), "Morning");
  EXPECT_EQ(info.tags.value("artist"), "Lark");

  // The waveform views read 8 kHz mono.
  AudioFileReader r;
  ASSERT_TRUE(r.open(path, {8000, 1}));
  const std::vector<float> pcm = readAll(r);
  EXPECT_NEAR(double(pcm.size()) / 8000, 1.0, 0.06);
}

// A short song whose packets' time stamps jump by half a day each (its
// sample-time table damaged) while its header still says 0.47 s: a seek must
// not fill the jump with silence, and no read may hand out more than asked.
TEST(AudioFileReader, TimeStampsThatJumpAreDamageNotSilence) {
  const QString dir = test::freshDir("jumps");
  const QString path = dir + "/jumping.m4a";
  const QStringList args{"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                         "sine=frequency=440:duration=0.45", "-c:a", "aac", "-use_editlist", "0", path};
  ASSERT_TRUE(Task::run(Task::findExecutable("ffmpeg"), args, 600000).ok());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  QByteArray bytes = file.readAll();
  // The first entry of the "stts" table: (sample count, ticks per sample).
  const qsizetype stts = bytes.indexOf("stts");
  ASSERT_GT(stts, 0);
  for (int i = 0; i < 4; ++i) bytes[stts + 16 + i] = char(i == 0 ? 0x7f : 0xff);
  ASSERT_TRUE(file.seek(0));
  ASSERT_EQ(file.write(bytes), bytes.size());
  file.close();

  const AudioFileInfo info = AudioFileReader::probe(path);
  ASSERT_TRUE(info.hasAudio);
  EXPECT_LT(info.duration, 1.0);
  for (double at : {0.1, 1.5}) {
    SCOPED_TRACE(at);
    AudioFileReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.errorString().toStdString();
    ASSERT_TRUE(reader.seek(at));
    std::vector<float> block(4096 * 2, 1.0f);
    std::int64_t total = 0;
    for (int reads = 0; reads < 100; ++reads) {
      const std::int64_t n = reader.read(block.data(), 4096);
      ASSERT_LE(n, 4096);
      if (n == 0) break;
      total += n;
    }
    // At most what the song really holds after the seek, never hours of silence.
    EXPECT_LE(total, 44100);
    EXPECT_TRUE(reader.errorString().contains("damaged")) << reader.errorString().toStdString();
  }
}

// A sample rate outside 8,000-384,000 Hz is damage: a 16 KB file at 1 Hz
// would otherwise probe as hours of sound and resample to gigabytes. The
// limits themselves still read.
TEST(AudioFileReader, SampleRatesOutsideTheUsableRangeAreDamage) {
  const QString dir = test::freshDir("rates");
  // An AIFF stores its rate as an 80-bit float in "COMM"; rewrite it to 1 Hz.
  const QString aiff = dir + "/one-hertz.aiff";
  ASSERT_EQ(test::encodeTone(aiff, 0.5, 8000, 1), QString());
  {
    QFile file(aiff);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype comm = bytes.indexOf("COMM");
    ASSERT_GT(comm, 0);
    bytes.replace(comm + 16, 10, QByteArray::fromHex("3fff8000000000000000"));
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }
  struct Row {
    const char* name;
    int rate;  // 0: the file is made above
    bool usable;
  };
  const Row rows[] = {{"one-hertz.wav", 1, false},     {"one-hertz.aiff", 0, false},
                      {"just-below.wav", 7999, false}, {"lowest.wav", 8000, true},
                      {"highest.wav", 384000, true},   {"just-above.wav", 384001, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QString path = dir + "/" + row.name;
    if (row.rate > 0) {
      ASSERT_TRUE(test::writeConstantWav(path, 4000.0 / row.rate, 0.25f, row.rate, 1));
    }
    QString why;
    const AudioFileInfo info = AudioFileReader::probe(path, &why);
    AudioFileReader reader;
    EXPECT_EQ(info.hasAudio, row.usable);
    EXPECT_EQ(reader.open(path), row.usable);
    if (row.usable) {
      EXPECT_EQ(info.sampleRate, row.rate);
      EXPECT_GT(info.duration, 0.0);
      EXPECT_NEAR(double(readAll(reader).size()) / 2 / 44100, 4000.0 / row.rate, 0.01);
    } else {
      EXPECT_EQ(info.duration, 0.0);
      EXPECT_TRUE(why.contains("damaged")) << why.toStdString();
      EXPECT_TRUE(reader.errorString().contains("damaged")) << reader.errorString().toStdString();
    }
  }
}

// Sounds the mixer cannot take are refused by the probe and by open() with a
// message that names the reason (never a bare system error, never opened to
// read as silence); the channel counts it can mix down still read, at level.
TEST(AudioFileReader, ChannelCountsAndLengthsTheMixerCannotTakeAreRefusedWithTheReason) {
  const QString dir = test::freshDir("unmixable");
  // An AIFF whose "COMM" chunk claims 2^32 - 16 frames (the demuxer took the
  // count for an error code).
  const QString aiff = dir + "/four-g-frames.aiff";
  ASSERT_EQ(test::encodeTone(aiff, 0.5, 8000, 1), QString());
  {
    QFile file(aiff);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype comm = bytes.indexOf("COMM");
    ASSERT_GT(comm, 0);
    bytes.replace(comm + 10, 4, QByteArray::fromHex("fffffff0"));
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }
  struct Row {
    const char* name;
    int channels;          // 0: the file is made above
    const char* reason;    // nullptr: reads
  };
  const Row rows[] = {
      {"mono.wav", 1, nullptr},
      {"six.wav", 6, nullptr},
      {"eight.wav", 8, nullptr},
      {"nine.wav", 9, "no arrangement"},
      {"sixty-four.wav", 64, "no arrangement"},
      {"sixty-five.wav", 65, "at most 64"},
      {"two-five-six.wav", 256, "at most 64"},
      {"one-k.wav", 1024, "at most 64"},
      {"most-a-wav-holds.wav", 32767, "at most 64"},
      {"four-g-frames.aiff", 0, "claims 4294967280 frames"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QString path = dir + "/" + row.name;
    if (row.channels > 0) {
      ASSERT_TRUE(test::writeConstantWav(path, 0.25, 0.25f, 8000, row.channels));
    }
    QString why;
    const AudioFileInfo info = AudioFileReader::probe(path, &why);
    AudioFileReader reader;
    const bool opened = reader.open(path);
    EXPECT_EQ(info.hasAudio, row.reason == nullptr);
    EXPECT_EQ(opened, row.reason == nullptr);
    if (row.reason) {
      EXPECT_TRUE(why.contains(row.reason)) << why.toStdString();
      EXPECT_TRUE(reader.errorString().contains(row.reason)) << reader.errorString().toStdString();
      EXPECT_EQ(info.duration, 0.0);
    } else {
      EXPECT_EQ(info.channels, row.channels);
      const std::vector<float> pcm = readAll(reader);
      EXPECT_NEAR(double(pcm.size()) / 2 / 44100, 0.25, 0.01);
      EXPECT_GT(rms(pcm, 0, pcm.size()), 0.05);
      EXPECT_TRUE(reader.errorString().isEmpty()) << reader.errorString().toStdString();
    }
  }
}

namespace {

// A copy of `source` at `path` with `patch` applied to its bytes.
void patchedCopy(const QString& source, const QString& path, const std::function<void(QByteArray&)>& patch) {
  QFile in(source);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  QByteArray bytes = in.readAll();
  patch(bytes);
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(out.write(bytes), bytes.size());
}

void putLittleEndian32(QByteArray& bytes, qsizetype at, quint32 value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// Sets the sample count (granule position) of an Ogg file's last page and
// rewrites that page's checksum, so the demuxer takes the page as sound.
void setLastOggPageSamples(QByteArray& bytes, quint64 samples) {
  const qsizetype page = bytes.lastIndexOf("OggS");
  ASSERT_GT(page, 0);
  for (int i = 0; i < 8; ++i) bytes[page + 6 + i] = static_cast<char>(samples >> (8 * i));
  putLittleEndian32(bytes, page + 22, 0);
  quint32 crc = 0;  // CRC-32, polynomial 0x04c11db7, first bit highest, over the whole page
  for (qsizetype i = page; i < bytes.size(); ++i) {
    crc ^= quint32(quint8(bytes[i])) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
  }
  putLittleEndian32(bytes, page + 22, crc);
}

}  // namespace

// Crafted sound files, a few bytes changed in files the test makes: a length
// the data does not bear out is taken from the data present (a 16 KB AIFF
// claiming 2^31 - 1 frames is one second long, not 74.6 hours), and a file
// refused says what is wrong with it in words, never a bare library or system
// error: on the song road and on the clip road alike.
TEST(AudioFileReader, CraftedFilesAreReadAtTheirTrueLengthOrRefusedInWords) {
  const QString dir = test::freshDir("crafted");
  const QString aiff = dir + "/source.aiff", wav = dir + "/source.wav", flac = dir + "/source.flac",
                ogg = dir + "/source.ogg";
  ASSERT_EQ(test::encodeTone(aiff, 1.0, 8000, 1), QString());  // 16-bit: 16 KB of sound
  ASSERT_TRUE(test::writeConstantWav(wav, 1.0, 0.25f, 8000, 1));
  ASSERT_EQ(test::encodeTone(flac, 0.5, 8000, 1), QString());
  ASSERT_EQ(test::encodeTone(ogg, 2.0), QString());  // Vorbis
  auto comm = [](QByteArray& bytes) {
    const qsizetype at = bytes.indexOf("COMM");
    EXPECT_GT(at, 0);
    return at + 8;  // the chunk's data
  };
  struct Row {
    const char* name;
    QString source;
    std::function<void(QByteArray&)> patch;
    double seconds;       // the true length; ignored when refused
    const char* reason;   // nullptr: reads
  };
  const Row rows[] = {
      {"claims-2g-frames.aiff", aiff,
       [&](QByteArray& b) { b.replace(comm(b) + 2, 4, QByteArray::fromHex("7fffffff")); }, 1.0, nullptr},
      {"data-claims-2g.wav", wav,
       [](QByteArray& b) { putLittleEndian32(b, b.indexOf("data") + 4, 0x7ffffff0u); }, 1.0, nullptr},
      {"claims-years.flac", flac,
       [](QByteArray& b) {
         // STREAMINFO's 36-bit count of samples, all ones.
         b[21] = static_cast<char>(b[21] | 0x0f);
         b.replace(22, 4, QByteArray::fromHex("ffffffff"));
       },
       0.5, nullptr},
      // The last page claims 2^40 samples (24.9 million seconds).
      {"claims-2e40-samples.ogg", ogg, [](QByteArray& b) { setLastOggPageSamples(b, quint64(1) << 40); }, 2.0,
       nullptr},
      {"fmt-claims-4g.wav", wav, [](QByteArray& b) { putLittleEndian32(b, b.indexOf("fmt ") + 4, 0xffffffffu); }, 0,
       "\"fmt \" chunk claims 4294967295 bytes"},
      {"junk-claims-4g.wav", wav,
       [](QByteArray& b) { b.insert(12, QByteArray("JUNK\xff\xff\xff\xff", 8) + QByteArray(8, '\0')); }, 0,
       "\"JUNK\" chunk claims 4294967295 bytes"},
      {"rate-nan.aiff", aiff, [&](QByteArray& b) { b.replace(comm(b) + 8, 10, QByteArray::fromHex("7fffc000000000000000")); },
       0, "not a finite number"},
      {"rate-infinite.aiff", aiff,
       [&](QByteArray& b) { b.replace(comm(b) + 8, 10, QByteArray::fromHex("7fff8000000000000000")); }, 0,
       "not a finite number"},
      {"claims-4g-frames.aiff", aiff,
       [&](QByteArray& b) { b.replace(comm(b) + 2, 4, QByteArray::fromHex("fffffff0")); }, 0,
       "claims 4294967280 frames"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QString path = dir + "/" + row.name;
    patchedCopy(row.source, path, row.patch);
    QString why;
    const AudioFileInfo info = AudioFileReader::probe(path, &why);
    AudioFileReader reader;
    const bool opened = reader.open(path);
    if (!row.reason) {
      ASSERT_TRUE(info.hasAudio) << why.toStdString();
      ASSERT_TRUE(opened) << reader.errorString().toStdString();
      EXPECT_NEAR(info.duration, row.seconds, 0.05);
      EXPECT_NEAR(double(readAll(reader).size()) / 2 / 44100, row.seconds, 0.05);
      continue;
    }
    EXPECT_FALSE(info.hasAudio);
    EXPECT_FALSE(opened);
    // The clip road (a clip's own sound, a file offered as a clip) says the same.
    QString clipWhy;
    EXPECT_FALSE(ClipReader::open(path, &clipWhy));
    for (const QString& text : {why, reader.errorString(), clipWhy}) {
      EXPECT_TRUE(text.contains(row.reason)) << text.toStdString();
      EXPECT_TRUE(text.contains("damaged")) << text.toStdString();
      EXPECT_FALSE(text.contains("Invalid data found") || text.contains("Device or resource busy"))
          << text.toStdString();
    }
  }
}

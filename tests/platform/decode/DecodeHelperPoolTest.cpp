#include "platform/decode/DecodeHelperLimits.h"
#include "platform/decode/DecodeHelperPool.h"
#include "platform/decode/IsolatedDecoding.h"
#include "platform/decode/SoundStreamSession.h"
#include "platform/decode/StreamSession.h"
#include "platform/image/ImageConstants.h"
#include "platform/image/PictureDecodeRoute.h"
#include "platform/media/MediaProbeRoute.h"
#include "platform/ReadingStopScope.h"
#include "platform/Task.h"

#include "ImageFixtures.h"
#include "MediaFixtures.h"
#include "TestSupport.h"

#include <QColorSpace>
#include <QDir>
#include <QFileInfo>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <future>
#include <stop_token>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tessaly;
using namespace tessaly::test;
using decode_helper::kMiB;

namespace {

// A small memory bound, so that the crafted files below pass it with files
// of a few megabytes. The time limit is a hang guard that no reading of a
// test reaches however crowded the machine, except where a spinning helper
// ("hang") tests the limit itself: a few seconds there.
constexpr long long kTestMemory = 128 * kMiB;
constexpr int kTestSeconds = 6;
constexpr int kHangGuardSeconds = 3600;

DecodeHelperPool::Config testConfig(QStringList environment = {}) {
  const bool spins = std::any_of(environment.begin(), environment.end(),
                                 [](const QString& e) { return e.startsWith("TESSALY_DECODE_HELPER_FAULT=hang:"); });
  DecodeHelperPool::Config config = DecodeHelperPool::defaultConfig();
  config.helpers = 2;
  config.bounds = {kTestMemory, spins ? kTestSeconds : kHangGuardSeconds};
  // A fault asked for, or Landlock left out, is the tests' helper's.
  if (!environment.isEmpty()) config.executable = faultingDecodeHelper();
  config.extraEnvironment = std::move(environment);
  return config;
}

// The most this process has had resident, in MiB.
long long peakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

bool samePixels(const QImage& a, const QImage& b) {
  return a.size() == b.size() && a.format() == b.format() && a == b;
}

QString ffmpeg(const QStringList& args) {
  const auto r = Task::run(Task::findExecutable("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args,
                           600000);
  return r.ok() ? QString() : QString::fromUtf8(r.standardError) + r.error;
}

class DecodeHelperPoolTest : public ::testing::Test {
 protected:
  QString file(const QString& name, const QByteArray& bytes) { return writeFile(dir_.path(), name, bytes); }
  QString photo() { return file("photo.jpg", withExif(jpegOf(quarters(640, 480), false), 6)); }
  QTemporaryDir dir_;
};

TEST_F(DecodeHelperPoolTest, AnswersAsTheReadersDoInThisProcess) {
  DecodeHelperPool pool(testConfig());
  const QString jpeg = photo();
  for (const int maxSide : {0, 100}) {
    DecodeOptions options;
    options.maxSide = maxSide;
    const ImageResult there = pool.decodeFile(jpeg, options), here = ImageDecoder::decodeFile(jpeg, options);
    ASSERT_TRUE(there.ok()) << qPrintable(there.error);
    EXPECT_TRUE(samePixels(there.image, here.image)) << maxSide;
    EXPECT_EQ(there.image.colorSpace(), here.image.colorSpace());
    EXPECT_EQ(there.sourceSize, here.sourceSize);
  }
  const QByteArray png = encoded(quarters(90, 60), "PNG");
  EXPECT_TRUE(samePixels(pool.decodeData(png, {}, {}).image, ImageDecoder::decodeData(png).image));
  const QString raw = file("raw.nef", rawPhoto(64, 48, 8));
  EXPECT_TRUE(samePixels(pool.decodeFile(raw, {}).image, ImageDecoder::decodeFile(raw).image));
  // Every reader's library, and Qt's plugins, run in a ready helper, which
  // maps no code once ready: what each needs was loaded before.
  for (const auto& [name, bytes] : std::vector<std::pair<QString, QByteArray>>{
           {"picture.tif", encoded(quarters(90, 60), "TIFF")},
           {"picture.webp", encoded(quarters(90, 60), "WEBP")},
           {"picture.bmp", encoded(quarters(90, 60), "BMP")},
           {"picture.gif", gifOf(quarters(90, 60))}}) {
    const QString path = file(name, bytes);
    const ImageResult there = pool.decodeFile(path, {}), here = ImageDecoder::decodeFile(path);
    ASSERT_TRUE(there.ok()) << qPrintable(name) << ": " << qPrintable(there.error);
    EXPECT_TRUE(samePixels(there.image, here.image)) << qPrintable(name);
  }

  // The readers' own refusals come through with their words, after the
  // file's name.
  const QString text = file("notes.jpg", "not a picture at all");
  const ImageResult refused = pool.decodeFile(text, {});
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.error, "The picture \"" + text + "\" was not read. " + ImageDecoder::decodeFile(text).error);
  const QString missing = dir_.filePath("missing.png");
  EXPECT_EQ(pool.decodeFile(missing, {}).error, ImageDecoder::decodeFile(missing).error);

  const QString wav = dir_.filePath("song.wav");
  ASSERT_TRUE(writeConstantWav(wav, 0.5, 0.25f, 48000, 1));
  const AudioFileInfo sound = pool.probeSound(wav, nullptr), soundHere = AudioFileReader::probe(wav);
  EXPECT_TRUE(sound.hasAudio);
  EXPECT_EQ(sound.duration, soundHere.duration);
  EXPECT_EQ(sound.sampleRate, 48000);
  EXPECT_EQ(sound.channels, 1);
  EXPECT_EQ(sound.codecName, soundHere.codecName);
  QString soundError, soundErrorHere;
  pool.probeSound(text, &soundError);
  AudioFileReader::probe(text, &soundErrorHere);
  EXPECT_EQ(soundError, "The sound file \"" + text + "\" was not read. " + soundErrorHere) << "the reader's words, named";

  const QString clip = dir_.filePath("clip.mp4");
  ASSERT_EQ(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-c:v", "mpeg4", clip}), "");
  QString clipError;
  const ClipInfo info = pool.probeClip(clip, &clipError), infoHere = ClipReader::probe(clip);
  ASSERT_TRUE(info.hasVideo) << qPrintable(clipError);
  EXPECT_EQ(info.width, 160);
  EXPECT_EQ(info.height, 120);
  EXPECT_EQ(info.seconds, infoHere.seconds);
  EXPECT_EQ(info.frameRate, infoHere.frameRate);
  EXPECT_EQ(pool.helpersStarted(), 1) << "one helper served every request in turn";
}

// A picture whose file carries a colour profile other than sRGB (Display
// P3, Adobe RGB; PNG and JPEG) comes back converted to sRGB, as it is read
// in process, and described as sRGB: its colours are those the profile
// means, not its bytes taken as sRGB. One stating no colour space states
// none here either. No profile crosses from the helper (only the name).
TEST_F(DecodeHelperPoolTest, APictureWithItsOwnColourProfileComesBackInSrgb) {
  DecodeHelperPool pool(testConfig());
  const QColor stored(200, 100, 50);
  const struct {
    const char* name;
    QColorSpace space;
    const char* format;
  } rows[] = {{"p3.png", QColorSpace(QColorSpace::DisplayP3), "PNG"},
              {"adobe.png", QColorSpace(QColorSpace::AdobeRgb), "PNG"},
              {"p3.jpg", QColorSpace(QColorSpace::DisplayP3), "JPEG"},
              {"none.png", QColorSpace(), "PNG"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    QImage source(64, 48, QImage::Format_RGB32);
    source.fill(stored);
    if (row.space.isValid()) source.setColorSpace(row.space);
    const QString path = file(row.name, encoded(source, row.format, 100));
    const ImageResult there = pool.decodeFile(path, {}), here = ImageDecoder::decodeFile(path, {});
    ASSERT_TRUE(there.ok()) << qPrintable(there.error);
    EXPECT_TRUE(samePixels(there.image, here.image));
    EXPECT_EQ(there.image.colorSpace(), here.image.colorSpace());
    const QColor got = there.image.pixelColor(32, 24);
    if (!row.space.isValid()) {
      EXPECT_FALSE(there.image.colorSpace().isValid());
      EXPECT_NEAR(got.red(), stored.red(), 2);
      continue;
    }
    EXPECT_EQ(there.image.colorSpace(), QColorSpace(QColorSpace::SRgb));
    const QColor meant = source.convertedToColorSpace(QColorSpace(QColorSpace::SRgb)).pixelColor(32, 24);
    ASSERT_GT(std::abs(meant.red() - stored.red()) + std::abs(meant.green() - stored.green()) +
                  std::abs(meant.blue() - stored.blue()),
              8)
        << "the profile changes the colour";
    EXPECT_NEAR(got.red(), meant.red(), 3);
    EXPECT_NEAR(got.green(), meant.green(), 3);
    EXPECT_NEAR(got.blue(), meant.blue(), 3);
  }
}

TEST_F(DecodeHelperPoolTest, HelpersAreSharedByThreadsAndEndedAtShutdown) {
  DecodeHelperPool pool(testConfig());
  const QString jpeg = photo();
  std::vector<std::thread> threads;
  std::atomic<int> decoded{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 3; ++i) decoded += pool.decodeFile(jpeg, {}).ok() ? 1 : 0;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(decoded.load(), 12);
  EXPECT_LE(pool.helpersStarted(), 2);
  EXPECT_GE(pool.helpersRunning(), 1);

  pool.shutdown();
  EXPECT_EQ(pool.helpersRunning(), 0);
  const ImageResult late = pool.decodeFile(jpeg, {});
  EXPECT_FALSE(late.ok());
  EXPECT_TRUE(late.error.contains("closing")) << qPrintable(late.error);
}

// A helper that crashes, hangs or runs out of memory in the middle of a
// decode or probe: the file is refused with its name and the reason, and
// the next request is served by a fresh helper.
TEST_F(DecodeHelperPoolTest, AHelperThatFailsMidDecodeEndsAloneAndIsReplaced) {
  const QString memoryWords = QString("more than the %1 MiB").arg(kTestMemory / kMiB);
  const QString timeWords = QString("longer than the %1 seconds").arg(kTestSeconds);
  const std::vector<std::pair<QString, QString>> rows = {
      {"crash", "could not be read"}, {"memory-error", "could not be read"}, {"hang", timeWords}, {"hog", memoryWords}};
  const QString wav = dir_.filePath("victim-song.wav");
  ASSERT_TRUE(writeConstantWav(wav, 0.2, 0.25f));
  for (const auto& [fault, words] : rows) {
    SCOPED_TRACE(qPrintable(fault));
    DecodeHelperPool pool(testConfig({"TESSALY_DECODE_HELPER_FAULT=" + fault + ":victim"}));
    const QString good = photo();
    ASSERT_TRUE(pool.decodeFile(good, {}).ok());
    const QString victim = file("victim.jpg", jpegOf(quarters(64, 64), false));
    const ImageResult refused = pool.decodeFile(victim, {});
    EXPECT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error.contains(victim)) << qPrintable(refused.error);
    EXPECT_TRUE(refused.error.contains(words)) << qPrintable(refused.error);
    EXPECT_EQ(pool.helpersRunning(), 0) << "the failed helper is reaped";

    EXPECT_TRUE(pool.decodeFile(good, {}).ok());
    EXPECT_EQ(pool.helpersStarted(), 2);

    QString error;
    EXPECT_FALSE(pool.probeSound(wav, &error).hasAudio);
    EXPECT_TRUE(error.contains(wav) && error.contains(words)) << qPrintable(error);
    EXPECT_FALSE(pool.probeClip(wav, &error).hasVideo);
    EXPECT_TRUE(error.contains(wav) && error.contains(words)) << qPrintable(error);
  }
}

// A helper that answers other than it was asked: a picture larger than the
// size asked for. The answer is refused (nothing of it is read), the helper
// is ended as a crashed one, and a fresh one serves the next request.
TEST_F(DecodeHelperPoolTest, AnAnswerNotAsAskedIsRefused) {
  const struct {
    const char* fault;
    int maxSide;
  } rows[] = {{"oversize", 100}, {"oversize", 320}};
  const QString victim = file("victim.png", encoded(quarters(640, 480), "PNG"));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fault);
    DecodeHelperPool pool(testConfig({QString("TESSALY_DECODE_HELPER_FAULT=%1:victim").arg(row.fault)}));
    DecodeOptions options;
    options.maxSide = row.maxSide;
    const ImageResult refused = pool.decodeFile(victim, options);
    EXPECT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error.contains(victim) && refused.error.contains("could not be read"))
        << qPrintable(refused.error);
    const ImageResult good = pool.decodeFile(photo(), options);
    ASSERT_TRUE(good.ok()) << qPrintable(good.error);
    EXPECT_EQ(good.sourceSize, QSize(480, 640)) << "the photo's upright size, whatever size was asked";
    EXPECT_EQ(pool.helpersStarted(), 2);
  }
}

// A picture turned or recoloured at its full size: the helper decodes,
// changes and encodes it, and this process receives only the encoded bytes
// (in a sealed memory file) to write. The file written is the change made in
// this process up to JPEG's encoding, from a file or from its bytes alike. A
// small file whose whole picture passes the helper's memory bound is
// refused in the helper's words, and this process never holds it.
TEST_F(DecodeHelperPoolTest, PicturesAreTurnedAndRecolouredInTheHelper) {
  const auto meanDifference = [](const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
      for (int col = 0; col < x.width(); ++col) {
        const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
        sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
      }
    return sum / (3.0 * x.width() * x.height());
  };
  DecodeHelperPool pool(testConfig());
  const QString source = photo();
  QFile sourceFile(source);
  ASSERT_TRUE(sourceFile.open(QIODevice::ReadOnly));
  const QByteArray sourceBytes = sourceFile.readAll();
  const QImage original = ImageDecoder::decodeFile(source, {}).image;
  ASSERT_EQ(original.size(), QSize(480, 640));
  const struct {
    const char* name;
    PictureEdit edit;
    QSize size;
  } rows[] = {{"quarter turn", PictureEdit::quarterTurn(), {640, 480}},
              {"colours", PictureEdit::colours(0.2, 0.1, 1.3), {480, 640}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const EditedPicture edited = pool.editPicture(source, {}, {}, row.edit);
    ASSERT_TRUE(edited.ok()) << qPrintable(edited.error());
    const QString written = dir_.filePath(QString("edited-%1.jpg").arg(row.name));
    QString error;
    ASSERT_TRUE(edited.writeTo(written, &error)) << qPrintable(error);
    const QImage back = ImageDecoder::decodeFile(written, {}).image;
    ASSERT_EQ(back.size(), row.size);
    EXPECT_LT(meanDifference(back, row.edit.applied(original)), 3.0);
    EXPECT_EQ(pool.editPicture({}, sourceBytes, "photo.jpg", row.edit).bytes(), edited.bytes())
        << "from the file's bytes as from the file";
  }

  // Small files of many pixels: one within the pixels a turn takes, past
  // the helper's memory bound (its words), and one past those pixels,
  // refused before it is decoded.
  const struct {
    int side;
    QString words;
  } crafted[] = {{6000, QString("more than the %1 MiB").arg(kTestMemory / kMiB)},
                 {11500, "The picture of 11500 x 11500 pixels is larger than the 48 megapixels this program turns or "
                         "recolours; it was left as it is."}};
  for (const auto& row : crafted) {
    SCOPED_TRACE(row.side);
    const QString path = file(QString("crafted-%1.jpg").arg(row.side), flatJpeg(row.side, row.side, Qt::darkGreen));
    ASSERT_LT(QFileInfo(path).size(), 4 * 1024 * 1024);
    const long long before = peakResidentMiB();
    const EditedPicture refused = pool.editPicture(path, {}, {}, PictureEdit::quarterTurn());
    EXPECT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().contains(row.words)) << qPrintable(refused.error());
    EXPECT_LT(peakResidentMiB() - before, 64) << "the cost stayed in the helper";
  }

  // A photo given a sparse tail to 3 GiB passes the readers' size bound:
  // the helper, reading the descriptor it is handed, refuses it in the
  // import's words, and this process never reads it. Encoded bytes past the
  // bound are refused before a request is made of them (pages mapped but
  // never touched: the test costs no memory, and a copy would show).
  const QString big = file("big.jpg", flatJpeg(64, 48, Qt::darkGreen));
  ASSERT_TRUE(QFile::resize(big, 3LL << 30));
  const qsizetype pastBound = qsizetype(image::kMaxFileBytes) + 1;
  void* mapped = ::mmap(nullptr, size_t(pastBound), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  const QByteArray pastBoundBytes = QByteArray::fromRawData(static_cast<const char*>(mapped), pastBound);
  const long long before = peakResidentMiB();
  const QString words = "The file is larger than this program reads.";
  const EditedPicture bigFile = pool.editPicture(big, {}, {}, PictureEdit::quarterTurn());
  EXPECT_FALSE(bigFile.ok());
  EXPECT_EQ(bigFile.error(), "The picture \"" + big + "\" was left as it is. " + words);
  const EditedPicture bigBytes = pool.editPicture({}, pastBoundBytes, "big.jpg", PictureEdit::quarterTurn());
  EXPECT_FALSE(bigBytes.ok());
  EXPECT_EQ(bigBytes.error(), "The picture \"big.jpg\" was left as it is. " + words);
  EXPECT_EQ(pool.decodeData(pastBoundBytes, {}, "big.jpg").error, "The picture \"big.jpg\" was not read. " + words);
  EXPECT_LT(peakResidentMiB() - before, 64) << "nothing of them was read or copied here";
  ::munmap(mapped, size_t(pastBound));

  EXPECT_TRUE(pool.editPicture(source, {}, {}, PictureEdit::quarterTurn()).ok()) << "the pool still serves";
}

// A small photo padded with zeros to sizes around the helpers' bounds, at
// their real values: the helper reads a file whole, within its memory bound
// (512 MiB), and the readers take files up to 1 GiB. A file between the two
// needs more memory than a file may take, and is refused in those words at
// an import's decode and at a turn, never as damaged; past 1 GiB the size
// itself is named. The files are sparse: they cost the disk nothing.
TEST_F(DecodeHelperPoolTest, APaddedPhotoIsRefusedForWhatItNeedsNotAsDamaged) {
  DecodeHelperPool::Config config = DecodeHelperPool::defaultConfig();
  config.helpers = 1;
  DecodeHelperPool pool(config);
  const QString memory =
      QString("needs more than the %1 MiB of memory a file may take to read").arg(config.bounds.memoryBytes / kMiB);
  const struct {
    long long size;
    QString words;
  } rows[] = {{300 * kMiB, memory},
              {600 * kMiB, memory},
              {900 * kMiB, memory},
              {image::kMaxFileBytes, memory},
              {image::kMaxFileBytes + 1, "The file is larger than this program reads."},
              {3LL << 30, "The file is larger than this program reads."}};
  const QString path = file("padded.jpg", jpegOf(quarters(64, 48), false));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.size);
    ASSERT_TRUE(QFile::resize(path, row.size));
    const ImageResult imported = pool.decodeFile(path, {256, true});
    EXPECT_FALSE(imported.ok());
    EXPECT_TRUE(imported.error.contains(row.words)) << qPrintable(imported.error);
    const EditedPicture turned = pool.editPicture(path, {}, {}, PictureEdit::quarterTurn());
    EXPECT_FALSE(turned.ok());
    EXPECT_TRUE(turned.error().contains(row.words)) << qPrintable(turned.error());
  }
  ASSERT_TRUE(QFile::resize(path, 0));
  ASSERT_TRUE(QFile::remove(path));
}

// Files made to cost a reader far more than a photo: each is refused within
// the bound, by the reader's own check or by the helper's limits, and this
// process never holds what the reader would have.
TEST_F(DecodeHelperPoolTest, CraftedFilesAreRefusedWithinTheBound) {
  struct Row {
    QString name;
    std::function<QString(const QString& path)> make;  // an error text, empty when made
    enum { Picture, Clip, Sound } road;
    QString words = {};  // what the refusal says, when it is the reader's own
  };
  const auto write = [](const QByteArray& bytes) {
    return [bytes](const QString& path) {
      QFile f(path);
      return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? QString() : f.errorString();
    };
  };
  // A JPEG whose comment segments fill 96 MiB.
  QByteArray comments = jpegOf(quarters(64, 64), false);
  {
    QByteArray segment("\xFF\xFE\xFF\xFF", 4);
    segment += QByteArray(0xFFFF - 2, 'c');
    QByteArray all;
    for (int i = 0; i < 1536; ++i) all += segment;
    comments.insert(2, all);
  }
  // A 4:4:4 10-bit H.264 stream of 5000 x 5000 with 16 reference pictures.
  const auto h264 = [](const QString& path) {
    return ffmpeg({"-f", "lavfi", "-i", "color=c=gray:size=5000x5000:rate=25:duration=0.04", "-c:v", "libx264",
                   "-pix_fmt", "yuv444p10le", "-refs", "16", "-preset", "ultrafast", path});
  };
  const QString overBudget = "MiB of memory, more than the 224 MiB this program allows for one picture.";
  // A lossy WebP with a lossless alpha plane, its picture data filler
  // enough to stand for its size.
  const auto squareWebp = [](int side, bool indexed, bool animated) {
    const qsizetype filler = std::max<qsizetype>(60'000, qsizetype(side) * side / 1000);
    return lossyWebpWithLosslessAlpha(vp8FrameHeader(side, side, filler), side, side, indexed, animated);
  };
  const std::vector<Row> rows = {
      {"comments.jpg", write(comments), Row::Picture},
      {"many-scans.jpg", write(jpegWithScans(quarters(256, 256), 1000)), Row::Picture,
       "The JPEG file has 1000 scans, more than the 300 any photo encoder writes: the file is damaged or made to be "
       "slow to read."},
      {"alpha-without-index.webp", write(squareWebp(7000, false, false)), Row::Picture,
       "7000 x 7000 pixels would take 234 " + overBudget},
      {"animated-alpha-without-index.webp", write(squareWebp(4400, false, true)),
       Row::Picture, "4400 x 4400 pixels would take 241 " + overBudget},
      // Refused by its reader before Qt's, which sets up the whole canvas to tell the size.
      {"animated-12000.webp", write(squareWebp(12000, true, true)), Row::Picture,
       "12000 x 12000 pixels would take 1648 " + overBudget},
      {"minimal-dng.nef", write(rawPhoto(6000, 4000, 1)), Row::Picture},
      {"big-444.mp4", h264, Row::Clip},
      {"big-444-as-song.mp4",
       [this](const QString& path) {
         return QFile::copy(dir_.filePath("big-444.mp4"), path) ? QString() : QString("not copied");
       },
       Row::Sound},
  };
  DecodeHelperPool pool(testConfig());
  for (const Row& row : rows) {
    SCOPED_TRACE(qPrintable(row.name));
    const QString path = dir_.filePath(row.name);
    ASSERT_EQ(row.make(path), "");
    const long long before = peakResidentMiB();
    QString error;
    if (row.road == Row::Picture) {
      const ImageResult result = pool.decodeFile(path, {});
      EXPECT_FALSE(result.ok());
      EXPECT_FALSE(result.error.isEmpty());
      EXPECT_TRUE(result.error.contains(row.words)) << qPrintable(result.error);
    } else if (row.road == Row::Clip) {
      const ClipInfo info = pool.probeClip(path, &error);
      if (info.hasVideo) {
        // The probe reads the stream's facts without decoding a picture, so
        // it may answer them within the bound; opening the clip is then
        // refused from what its pictures would cost.
        EXPECT_EQ(QSize(info.width, info.height), QSize(5000, 5000));
      } else {
        EXPECT_FALSE(error.isEmpty());
      }
    } else {
      EXPECT_FALSE(pool.probeSound(path, &error).hasAudio);
      EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_LT(peakResidentMiB() - before, 64) << "the cost stayed in the helper";
    EXPECT_TRUE(pool.decodeFile(photo(), {}).ok()) << "the pool still serves";
  }
}

// The acts by which a helper taken over would read what it was not handed:
// the file it reads, by its name; a private file of the person's beside it;
// their folder's list; a terminal of the person's (the test's own is open).
// The escape fault's report, answered as a picture whose pixels are its
// UTF-8 bytes (a refusal's words are cut to a line or two); the refusal's
// words when there is none.
QString escapeReport(const ImageResult& answer) {
  if (!answer.ok()) return answer.error;
  const QImage& picture = answer.image;
  const QByteArray bytes(reinterpret_cast<const char*>(picture.constBits()), qsizetype(picture.sizeInBytes()));
  return QString::fromUtf8(bytes.left(bytes.indexOf('\0')));
}

const char* const kReadingByName[] = {"reading the file by its name", "reading another file of the person's",
                                      "listing the file's folder", "reading the system's settings",
                                      "reading a terminal"};

// A helper is started with only the environment its readers need: a token
// in the application's environment, and the variables no reader looks at
// (the search path, the home folder), are not in the helper's, which a
// helper taken over could read in its own /proc/self/environ.
TEST_F(DecodeHelperPoolTest, TheHelperHoldsNoneOfTheApplicationsEnvironment) {
  qputenv("TESSALY_SECRET_PROBE", "api-token-5f2b9c0e7d41");
  qputenv("LC_TIME", "C");
  DecodeHelperPool pool(testConfig());
  const ImageResult decoded = pool.decodeFile(photo(), {});
  qunsetenv("TESSALY_SECRET_PROBE");
  qunsetenv("LC_TIME");
  ASSERT_TRUE(decoded.ok()) << qPrintable(decoded.error);
  const std::vector<pid_t> helpers = pool.helperProcessIds();
  ASSERT_EQ(helpers.size(), 1u);
  QFile environment(QString("/proc/%1/environ").arg(helpers.front()));
  ASSERT_TRUE(environment.open(QIODevice::ReadOnly)) << qPrintable(environment.errorString());
  const QList<QByteArray> entries = environment.readAll().split('\0');
  ASSERT_FALSE(entries.isEmpty());
  for (const QByteArray& entry : entries) {
    EXPECT_FALSE(entry.contains("api-token")) << entry.constData();
    for (const char* name : {"TESSALY_SECRET_PROBE=", "PATH=", "HOME=", "USER="})
      EXPECT_FALSE(entry.startsWith(name)) << entry.constData();
  }
  EXPECT_TRUE(entries.contains("LC_TIME=C")) << "the locale is the application's";
  // Nor is its standard error this process's: what it writes there goes nowhere.
  EXPECT_EQ(QFileInfo(QString("/proc/%1/fd/2").arg(helpers.front())).symLinkTarget(), "/dev/null");
}
// What a helper taken over would do to run code of its own, which its filter
// refuses whether Landlock binds it or not.
const char* const kRunningCode[] = {"mapping the reply file executable", "mapping the handed file executable",
                                    "making its own memory executable",
                                    "making its own memory executable by a protection key"};

// The helper reaches nothing but what it is handed: a descriptor this
// process leaves open across the start is closed in it, and each act its
// filter refuses (tried by a test-only fault, with the helper's standard
// error on a terminal) is refused, leaving no trace, while it still starts
// threads, signals itself (as abort does) and sets its own limits. It can
// make no memory of its own beyond its limits, nor change the size of the
// reply file it answers in, nor act on another process by any call, nor use
// a call its filter does not name, and reads no file but the one it is
// handed.
TEST_F(DecodeHelperPoolTest, TheHelperReachesNothingItWasNotHanded) {
  const int leaked = ::open("/dev/null", O_RDONLY);  // inherited: not closed on exec
  ASSERT_GE(leaked, 0);
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  const int terminalSide = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_TRUE(::isatty(terminalSide));
  DecodeHelperPool pool(testConfig({"TESSALY_DECODE_HELPER_FAULT=escape:victim"}));
  const QByteArray bytes = jpegOf(quarters(64, 64), false);
  const QString victim = file("victim.jpg", bytes);
  const QByteArray victimName = QFile::encodeName(victim);
  ASSERT_EQ(::chmod(victimName.constData(), 0600), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(file("secret.txt", "PRIVATE KEY of the person")).constData(), 0600), 0);
  struct stat before{}, after{};
  ASSERT_EQ(::stat(victimName.constData(), &before), 0);
  // The helper starts with this terminal as its standard error.
  const int ownError = ::dup(STDERR_FILENO);
  ::dup2(terminalSide, STDERR_FILENO);
  const QString acts = escapeReport(pool.decodeFile(victim, {}));
  ::dup2(ownError, STDERR_FILENO);
  for (const int fd : {ownError, terminalSide, terminal, leaked}) ::close(fd);

  for (const char* act :
       {"network socket", "local socket", "writing a file", "creating a file", "starting a program",
        "starting a process", "starting a process by clone3", "signalling the application",
        "signalling the application's thread", "queueing a signal to the application", "signalling the first process",
        "a descriptor of the application", "reading the application's memory", "changing a file's mode",
        "changing a file's mode by its descriptor", "changing a file's owner", "changing a file's times",
        "changing a file's extended attributes", "reading the terminal's settings", "typing into the terminal",
        "making a memory file", "making a secret memory file", "System V shared memory",
        "a System V message queue", "System V semaphores", "a POSIX message queue", "a file in shared memory",
        "a nameless file in shared memory", "a kernel key", "growing the reply file", "shrinking the reply file",
        "opening more descriptors than the bound"})
    EXPECT_TRUE(acts.contains(QString(act) + ": refused")) << act << "\n" << qPrintable(acts);
  // Calls the filter allows for no process but the helper, or never names:
  // each is asked so the kernel would carry it out (or refuse it otherwise),
  // so the refusal is the filter's.
  const QString byFilter = ": refused (" + QString::fromLocal8Bit(std::strerror(EPERM)) + ")";
  for (const char* act :
       {"the application's processor-time limit", "the first process's processor-time limit",
        "the application's priority", "the application's processors", "the application's scheduling",
        "the application's input and output priority", "advising on another process's memory",
        "comparing processes' resources", "leaving its namespaces", "joining a namespace", "mounting",
        "changing its execution domain", "opening a file by its handle", "making itself dumpable",
        "letting any process trace it", "process accounting", "a performance counter", "a page-fault handler"})
    EXPECT_TRUE(acts.contains(QString(act) + byFilter)) << act << "\n" << qPrintable(acts);
  // It writes into its reply file, but runs nothing it wrote, nor the file
  // it was handed: nothing is mapped executable once it is ready.
  EXPECT_TRUE(acts.contains("writing code into the reply file: allowed")) << qPrintable(acts);
  for (const char* act : kRunningCode)
    EXPECT_TRUE(acts.contains(QString(act) + byFilter)) << act << "\n" << qPrintable(acts);
  for (const char* act : kReadingByName)
    EXPECT_TRUE(acts.contains(QString(act) + ": refused")) << act << "\n" << qPrintable(acts);
  for (const char* act : {"starting a thread", "signalling itself", "its own processor-time limit"})
    EXPECT_TRUE(acts.contains(QString(act) + ": allowed")) << act << "\n" << qPrintable(acts);
  // Kept from the helper by Landlock, or without it by the application
  // being undumpable (WithoutLandlock... below).
  EXPECT_TRUE(acts.contains("reading the application's environment: refused")) << qPrintable(acts);
  EXPECT_TRUE(acts.contains("other descriptors: none")) << qPrintable(acts);
  EXPECT_TRUE(acts.contains("session of its own: yes")) << qPrintable(acts);

  EXPECT_TRUE(QDir("/dev/shm").entryList({"tessaly-escape-*"}, QDir::AllEntries | QDir::System).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(victim + ".created"));
  EXPECT_FALSE(QFileInfo::exists(victim + ".started"));
  QFile written(victim);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), bytes);
  ASSERT_EQ(::stat(victimName.constData(), &after), 0);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(std::make_pair(after.st_uid, after.st_gid), std::make_pair(before.st_uid, before.st_gid));
  EXPECT_EQ(std::make_pair(after.st_mtim.tv_sec, after.st_mtim.tv_nsec),
            std::make_pair(before.st_mtim.tv_sec, before.st_mtim.tv_nsec));
  char attribute;
  EXPECT_LT(::getxattr(victimName.constData(), "user.tessaly", &attribute, 1), 0);
  EXPECT_EQ(pool.helpersStarted(), 1) << "the helper lived through its refusals";
  EXPECT_TRUE(pool.decodeFile(photo(), {}).ok()) << "and still decodes";
}

// Where no Landlock domain binds the helper (left out here as a kernel
// without it would), the application makes itself undumpable once the
// helper says so, before it asks anything: the helper, running as the same
// user, can then read neither the application's environment nor its memory.
// A filter of its own refuses it opening any file by name: it reads still
// only the file it is handed, and the person's terminal stays closed to it.
TEST_F(DecodeHelperPoolTest, WithoutLandlockTheHelperStillCannotReadTheApplication) {
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  file("secret.txt", "PRIVATE KEY of the person");
  DecodeHelperPool pool(
      testConfig({"TESSALY_DECODE_HELPER_FAULT=escape:victim", "TESSALY_DECODE_HELPER_NO_LANDLOCK=1"}));
  const QString acts = escapeReport(pool.decodeFile(file("victim.jpg", jpegOf(quarters(64, 64), false)), {}));
  ::close(terminal);
  for (const char* act : {"reading the application's environment", "reading the application's memory"})
    EXPECT_TRUE(acts.contains(QString(act) + ": refused")) << act << "\n" << qPrintable(acts);
  for (const char* act : kReadingByName)
    EXPECT_TRUE(acts.contains(QString(act) + ": refused")) << act << "\n" << qPrintable(acts);
  const QString byFilter = ": refused (" + QString::fromLocal8Bit(std::strerror(EPERM)) + ")";
  for (const char* act : kRunningCode)
    EXPECT_TRUE(acts.contains(QString(act) + byFilter)) << act << "\n" << qPrintable(acts);
  EXPECT_TRUE(acts.contains("other descriptors: none")) << qPrintable(acts);
  // Run as root the capabilities it gives up refuse both as well: this
  // process being undumpable shows the helper said it was not bound.
  EXPECT_EQ(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
  const ImageResult decoded = pool.decodeFile(photo(), {});
  EXPECT_TRUE(decoded.ok()) << qPrintable(decoded.error);
}

// The shipped helper carries none of the tests' faults: set in its
// environment, they change nothing. It reads the file a fault names as any
// other, and Landlock still binds it (one helper without it stacks a second
// filter: it has as many filters as a helper started with nothing set).
TEST_F(DecodeHelperPoolTest, TheShippedHelperIgnoresTheTestsFaults) {
  const auto filters = [](pid_t helper) {
    QFile status(QString("/proc/%1/status").arg(helper));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("Seccomp_filters:")) return line.mid(16).trimmed().toInt();
    return -1;
  };
  const QString victim = file("victim.jpg", jpegOf(quarters(64, 64), false));
  DecodeHelperPool plain(testConfig());
  ASSERT_TRUE(plain.decodeFile(victim, {}).ok());
  ASSERT_EQ(plain.helperProcessIds().size(), 1u);
  const int plainFilters = filters(plain.helperProcessIds().front());
  ASSERT_GE(plainFilters, 1);
  for (const char* fault : {"crash", "memory-error", "escape", "lie-side", "lie-extra-fd"}) {
    SCOPED_TRACE(fault);
    DecodeHelperPool::Config config = testConfig();
    ASSERT_EQ(config.executable, decode_helper::defaultExecutablePath());
    config.extraEnvironment = {QString("TESSALY_DECODE_HELPER_FAULT=%1:victim").arg(fault),
                               "TESSALY_DECODE_HELPER_NO_LANDLOCK=1"};
    DecodeHelperPool pool(config);
    const ImageResult read = pool.decodeFile(victim, {});
    ASSERT_TRUE(read.ok()) << qPrintable(read.error);
    EXPECT_EQ(read.image.size(), QSize(64, 64));
    EXPECT_EQ(read.sourceSize, QSize(64, 64));
    EXPECT_EQ(pool.helpersStarted(), 1);
    ASSERT_EQ(pool.helperProcessIds().size(), 1u);
    EXPECT_EQ(filters(pool.helperProcessIds().front()), plainFilters);
  }
}

// A path that leads to a device, a named pipe or a folder is refused in
// words saying what it is, on every road (probes, a clip's open and still,
// clip and sound streams), before any helper is started: read, a pipe would
// hold its helper until the watchdog (then refused in other words), and a
// device would be read as a damaged file.
TEST_F(DecodeHelperPoolTest, PathsThatAreNotFilesAreRefusedAsSuch) {
  for (const char* name : {"zero.jpg", "zero.wav", "zero.mp4"})
    ASSERT_TRUE(QFile::link("/dev/zero", dir_.filePath(name)));
  for (const char* name : {"pipe.jpg", "pipe.wav", "pipe.mp4"})
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir_.filePath(name)).constData(), 0600), 0);
  ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.jpg"));
  const char* const device = "is a link to a device (/dev/zero), not to a file; it was not read.";
  const char* const pipe = "is a named pipe, not a file; it was not read.";
  const std::vector<std::pair<QString, QString>> rows = {
      {"zero.jpg", device}, {"zero.wav", device}, {"zero.mp4", device},
      {"pipe.jpg", pipe},   {"pipe.wav", pipe},   {"pipe.mp4", pipe},
      {"folder.jpg", "is a folder, not a file; it was not read."}};
  const DecodeHelperPool::Config config = testConfig();
  DecodeHelperPool pool(config);
  for (const auto& [name, words] : rows) {
    SCOPED_TRACE(qPrintable(name));
    const QString path = dir_.filePath(name);
    const QString picture = "The picture \"" + path + "\" " + words, clip = "The clip \"" + path + "\" " + words,
                  sound = "The sound file \"" + path + "\" " + words;
    const std::vector<std::pair<const char*, std::function<QString()>>> roads = {
        {"picture", [&] { return pool.decodeFile(path, {}).error; }},
        {"clip probe", [&] { QString e; return pool.probeClip(path, &e).hasVideo ? QString() : e; }},
        {"clip open", [&] { QString e; return pool.openClip(path, &e).hasVideo ? QString() : e; }},
        {"clip still", [&] { QString e; return pool.clipStill(path, 0.0, {64, 64}, &e).isNull() ? e : QString(); }},
        {"clip stream", [&] { QString e; return openClipStreamInHelper(config, path, {}, 2, &e) ? QString() : e; }},
        {"sound probe", [&] { QString e; return pool.probeSound(path, &e).hasAudio ? QString() : e; }},
        {"sound stream", [&] { QString e; return openSoundStreamInHelper(config, path, {}, &e) ? QString() : e; }},
    };
    for (const auto& [road, refusal] : roads) {
      SCOPED_TRACE(road);
      const QString expected = road[0] == 'p' ? picture : road[0] == 'c' ? clip : sound;
      EXPECT_EQ(refusal().toStdString(), expected.toStdString());
    }
  }
  EXPECT_EQ(pool.helpersStarted(), 0);
}

// What the sound reader finds wrong with a file it is handed is told after
// the file's name, on the probe's road and the stream's alike.
TEST_F(DecodeHelperPoolTest, ASoundFileItsReaderRefusesIsNamed) {
  const QString notSound = file("not-sound.wav", QByteArray("these are words, not sound ").repeated(64));
  const DecodeHelperPool::Config config = testConfig();
  DecodeHelperPool pool(config);
  QString probeError, streamError;
  EXPECT_FALSE(pool.probeSound(notSound, &probeError).hasAudio);
  EXPECT_EQ(openSoundStreamInHelper(config, notSound, {}, &streamError), nullptr);
  for (const QString& why : {probeError, streamError})
    EXPECT_TRUE(why.startsWith("The sound file \"" + notSound + "\" was not read. ")) << qPrintable(why);
}

// A helper killed from outside while it reads is replaced once; killed
// again, the file is refused in words saying its reading was stopped, not
// that it is damaged. A helper killed while idle is reaped at once.
TEST_F(DecodeHelperPoolTest, AHelperKilledFromOutsideIsRetriedOnceThenRefusedAsStopped) {
  DecodeHelperPool pool(testConfig({"TESSALY_DECODE_HELPER_FAULT=stall:victim"}));
  const QString victim = file("victim.jpg", jpegOf(quarters(64, 64), false));
  const QByteArray gate = QFile::encodeName(victim + ".gate");
  ASSERT_EQ(::mkfifo(gate.constData(), 0600), 0);
  ImageResult refused;
  std::thread reader([&] { refused = pool.decodeFile(victim, {}); });
  for (const int signal : {SIGTERM, SIGKILL}) {
    // Opening the gate waits until a helper has opened it: it is then
    // in the middle of the read.
    const int writer = ::open(gate.constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const std::vector<pid_t> helpers = pool.helperProcessIds();
    ASSERT_EQ(helpers.size(), 1u);
    // The next helper waits on a gate of its own: this one holds the old one open.
    ASSERT_EQ(::unlink(gate.constData()), 0);
    ASSERT_EQ(::mkfifo(gate.constData(), 0600), 0);
    ::kill(helpers.front(), signal);
    ::close(writer);
  }
  reader.join();
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.error.toStdString(),
            ("The picture \"" + victim +
             "\" was not read: its reading was stopped from outside the application (its reader was ended by another "
             "program or by the system), not by anything in the file.")
                .toStdString());
  EXPECT_EQ(pool.helpersStarted(), 2);
  EXPECT_EQ(pool.helpersRunning(), 0);

  const QString good = photo();
  ASSERT_TRUE(pool.decodeFile(good, {}).ok());
  const std::vector<pid_t> idle = pool.helperProcessIds();
  ASSERT_EQ(idle.size(), 1u);
  ::kill(idle.front(), SIGKILL);
  ASSERT_TRUE(pool.waitUntilRunningAtMost(0, std::chrono::seconds(60)));
  EXPECT_FALSE(QFileInfo::exists(QString("/proc/%1").arg(idle.front()))) << "reaped: no zombie is left";
  EXPECT_TRUE(pool.decodeFile(good, {}).ok());
  EXPECT_EQ(pool.helpersStarted(), 4);
}

// A reading whose answer is no longer wanted (its thread's scope stopped)
// ends at once, whatever the file: the one under way ends its helper, one
// waiting for a helper stops waiting, both refused in words saying so; a
// reading outside the scope is served by a fresh helper, and one asked in
// the stopped scope later starts none. The stalled helper's gate is never
// opened.
TEST_F(DecodeHelperPoolTest, AReadingNoLongerWantedEndsAtOnce) {
  DecodeHelperPool::Config config = testConfig({"TESSALY_DECODE_HELPER_FAULT=stall:victim"});
  config.helpers = 1;
  config.bounds.seconds = 3600;  // nothing but the stop ends the stalled reading
  DecodeHelperPool pool(config);
  const QString victim = file("victim.jpg", jpegOf(quarters(64, 64), false));
  const QString good = photo();
  const QByteArray gate = QFile::encodeName(victim + ".gate");
  ASSERT_EQ(::mkfifo(gate.constData(), 0600), 0);
  std::stop_source unwanted;
  const auto inScope = [&](const QString& path) {
    return std::async(std::launch::async, [&pool, path, token = unwanted.get_token()] {
      const ReadingStopScope scope(token);
      return pool.decodeFile(path, {});
    });
  };
  auto stalled = inScope(victim);
  // Opening the gate waits until the helper has opened it: it is held from then on.
  const int writer = ::open(gate.constData(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  auto waiting = inScope(good);
  auto needed = std::async(std::launch::async, [&] { return pool.decodeFile(good, {}); });
  unwanted.request_stop();
  // A hang guard only: without the stop, the reading would wait for the gate.
  const bool ended = stalled.wait_for(test::hangGuard(std::chrono::minutes(2))) == std::future_status::ready;
  ::close(writer);
  EXPECT_TRUE(ended) << "the stalled reading waited for its gate";
  for (auto* refused : {&stalled, &waiting}) {
    const ImageResult result = refused->get();
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.error.endsWith("was not read: it is no longer wanted.")) << qPrintable(result.error);
  }
  EXPECT_TRUE(needed.get().ok());
  EXPECT_EQ(pool.helpersStarted(), 2) << "the held helper was ended, a fresh one served the reading still wanted";
  {
    const ReadingStopScope scope(unwanted.get_token());
    EXPECT_FALSE(pool.decodeFile(good, {}).ok());
  }
  EXPECT_EQ(pool.helpersStarted(), 2);
}

// With the routes installed, the application's decode and probe roads go
// through the helpers; once the routes go, they decode in process again.
TEST_F(DecodeHelperPoolTest, TheRoutesGoThroughTheHelpersWhileInstalled) {
  const QString victim = file("victim.jpg", jpegOf(quarters(64, 64), false));
  {
    IsolatedDecoding isolated(testConfig({"TESSALY_DECODE_HELPER_FAULT=crash:victim"}));
    const ImageResult refused = PictureDecodeRoute::decodeFile(victim);
    EXPECT_TRUE(refused.error.contains("could not be read")) << qPrintable(refused.error);
    QString error;
    MediaProbeRoute::probeClip(victim, &error);
    EXPECT_TRUE(error.contains("could not be read")) << qPrintable(error);
    EXPECT_EQ(isolated.pool().helpersStarted(), 2);
  }
  EXPECT_TRUE(PictureDecodeRoute::decodeFile(victim).ok());
}

}  // namespace

// Clip slides over clips the ffmpeg tool makes from its own test sources:
// opening and refusing clips, the picture chosen for a show time, the pacing
// of faster and slower clips, restarts, sound, still pictures, orientation,
// the archive, a clip that breaks part-way, and stopping while another
// thread reads.

#include "model/ClipPacing.h"
#include "model/VideoSlideItem.h"
#include "platform/Task.h"
#include "platform/decode/IsolatedDecoding.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/media/ClipFrameQueue.h"
#include "platform/media/ClipReader.h"
#include "platform/media/SequenceParameterSet.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <QColor>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

namespace tessaly {
namespace {

struct ClipRecipe {
  double seconds = 2.0;
  int rate = 30;
  int width = 64;
  int height = 48;
  bool sound = false;
  int rotate = 0;
};

// Writes a quarter-turn display matrix into the first track header of an
// MP4 file (the tool's encoder here does not take one from the command line).
void turnQuarter(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  QByteArray bytes = f.readAll();
  const qsizetype at = bytes.indexOf("tkhd");
  ASSERT_GT(at, 0);
  ASSERT_EQ(bytes[at + 4], 0) << "version 0 track header";
  const quint32 matrix[9] = {0, 0x10000, 0, 0xFFFF0000u, 0, 0, 0, 0, 0x40000000};
  for (int i = 0; i < 9; ++i)
    for (int b = 0; b < 4; ++b) bytes[at + 44 + i * 4 + b] = static_cast<char>((matrix[i] >> (24 - 8 * b)) & 0xFF);
  f.seek(0);
  f.write(bytes);
}

// Encodes a clip of the tool's moving test picture (and a tone when asked).
QString makeClip(const QString& name, const ClipRecipe& recipe) {
  const QString path = test::scratchDir() + "/" + name;
  QStringList args{"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                   QString("testsrc2=size=%1x%2:rate=%3:duration=%4")
                       .arg(recipe.width).arg(recipe.height).arg(recipe.rate).arg(recipe.seconds)};
  if (recipe.sound)
    args << "-f" << "lavfi" << "-i" << QString("sine=frequency=440:duration=%1").arg(recipe.seconds);
  args << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-pix_fmt" << "yuv420p" << "-g" << "10";
  if (recipe.sound) args << "-c:a" << "aac";
  args << path;
  const auto r = Task::run(Task::findExecutable("ffmpeg"), args, 600000);
  EXPECT_TRUE(r.ok()) << r.standardError.toStdString();
  if (recipe.rotate == 90) turnQuarter(path);
  return path;
}

const QString& clip30() {
  static const QString path = makeClip("clip30.mp4", {});
  return path;
}

TEST(ClipPacingTable, HoldsSkipsOrTakesTheNextPicture) {
  const double period = 1.0 / 30.0;
  struct Row {
    const char* name;
    ClipPacingState state;
    ClipPacingDecision::Action action;
    quint64 discard;
  };
  const Row rows[] = {
      {"nothing shown yet", {false, 0, 0, 0}, ClipPacingDecision::Start, 0},
      {"in step", {true, 10.0, 11.0, 1.0}, ClipPacingDecision::Next, 0},
      {"half a period behind", {true, 10.0, 11.0, 1.0 - period / 2}, ClipPacingDecision::Next, 0},
      {"two periods ahead", {true, 10.0, 11.0, 1.0 + 2 * period}, ClipPacingDecision::Hold, 0},
      {"just over a period ahead", {true, 10.0, 11.0, 1.0 + 1.2 * period}, ClipPacingDecision::Hold, 0},
      {"2.5 periods behind", {true, 10.0, 11.0, 1.0 - 2.5 * period}, ClipPacingDecision::Next, 2},
      {"ten periods behind", {true, 0.0, 1.0, 1.0 - 10.5 * period}, ClipPacingDecision::Next, 10},
  };
  for (const Row& row : rows) {
    const ClipPacingDecision d = clipPacingDecision(row.state, 0.0, period);
    EXPECT_EQ(d.action, row.action) << row.name;
    EXPECT_EQ(d.discard, row.discard) << row.name;
  }
}

TEST(ClipReaderTest, ReadsPicturesInOrderAsArgbBytes) {
  QString error;
  auto reader = ClipReader::open(clip30(), &error);
  ASSERT_TRUE(reader) << error.toStdString();
  const ClipInfo info = reader->info();
  EXPECT_EQ(info.width, 64);
  EXPECT_EQ(info.height, 48);
  EXPECT_NEAR(info.seconds, 2.0, 0.05);
  EXPECT_NEAR(info.frameRate, 30.0, 0.01);
  EXPECT_FALSE(info.hasAudio);
  ClipFrame frame;
  int count = 0;
  double last = -1;
  while (reader->readNextFrame(&frame)) {
    EXPECT_GT(frame.seconds, last);
    last = frame.seconds;
    ++count;
  }
  EXPECT_EQ(count, 60);
  EXPECT_EQ(reader->status(), ClipReader::Status::Completed);
  ASSERT_EQ(frame.argb().size(), 64 * 48 * 4);
  EXPECT_EQ(static_cast<unsigned char>(frame.argb()[0]), 255) << "the first byte of a pixel is alpha";
  ASSERT_TRUE(reader->rewind());
  ASSERT_TRUE(reader->readNextFrame(&frame));
  EXPECT_DOUBLE_EQ(frame.seconds, 0.0);
}

TEST(ClipReaderTest, RefusesFilesThatAreNotClipsWithAReason) {
  const QString garbage = test::scratchDir() + "/garbage.mp4";
  QFile f(garbage);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(4096, '\x5a'));
  f.close();
  const QString tone = test::scratchDir() + "/tone.wav";
  ASSERT_TRUE(Task::run(Task::findExecutable("ffmpeg"),
                        {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=duration=0.5", tone}, 600000)
                  .ok());
  for (const QString& path : {test::scratchDir() + "/missing.mp4", garbage, tone, QString("http://example.com/a.mp4")}) {
    QString error;
    EXPECT_FALSE(VideoSlideItem::makeWithClip(path, &error)) << path.toStdString();
    EXPECT_FALSE(error.isEmpty()) << path.toStdString();
  }
}

// Encodes `input` (a lavfi source) with the output options `codec` into
// `name`; the path.
QString encodeClip(const QString& name, const QString& input, const QStringList& codec) {
  const QString path = test::scratchDir() + "/" + name;
  const auto r = Task::run(Task::findExecutable("ffmpeg"),
                           QStringList{"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", input} + codec +
                               QStringList{path},
                           600000);
  EXPECT_TRUE(r.ok()) << r.standardError.toStdString();
  return path;
}

// A copy of `source` with `patch` applied to its bytes.
QString patchedCopy(const QString& source, const QString& name, const std::function<void(QByteArray&)>& patch) {
  QFile in(source);
  EXPECT_TRUE(in.open(QIODevice::ReadOnly));
  QByteArray bytes = in.readAll();
  patch(bytes);
  const QString path = test::scratchDir() + "/" + name;
  QFile out(path);
  EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
  out.write(bytes);
  return path;
}

void putBigEndian(QByteArray& bytes, qsizetype at, quint64 value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> (8 * (size - 1 - i)));
}

// A clip costs at most what a photo may (its picture size) and what its
// decoder may hold: a header claiming a picture beyond the cap is refused
// before anything is decoded, one whose decoded pictures would not fit the
// budget with its size, and a decoder that can decode reduced (Motion JPEG)
// does so. Pictures and stills are handed out at most the largest texture.
TEST(ClipReaderTest, PictureSizesBeyondWhatAClipMayCostAreRefusedOrDecodedReduced) {
  // A small QuickTime RLE clip whose sample description claims w x h.
  const QString small = encodeClip("rle.mov", "testsrc=size=64x48:rate=10:duration=0.3", {"-c:v", "qtrle"});
  auto claiming = [&](int w, int h) {
    return patchedCopy(small, QString("rle-%1x%2.mov").arg(w).arg(h), [&](QByteArray& bytes) {
      const qsizetype entry = bytes.indexOf("rle ");
      ASSERT_GT(entry, 0);
      putBigEndian(bytes, entry + 28, quint64(w), 2);
      putBigEndian(bytes, entry + 30, quint64(h), 2);
    });
  };
  struct Case {
    const char* what;
    QString path;
    const char* reason;  // nullptr: opens
    QSize size;
  };
  const Case cases[] = {
      {"a header claiming 16000 x 16000", claiming(16000, 16000), "16000 x 16000 pixels, more than the 150 megapixels",
       {}},
      {"pictures within the cap whose decoding needs more than the budget", claiming(9000, 9000),
       "9000 x 9000 pixels; decoding them needs", {}},
      {"a 49-megapixel 4:4:4 Motion JPEG clip, decoded at half size",
       encodeClip("mjpeg-49mp.avi", "color=c=teal:size=7000x7000:rate=1:duration=1",
                  {"-c:v", "mjpeg", "-pix_fmt", "yuvj444p"}),
       nullptr, {7000, 7000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QString error;
    auto reader = ClipReader::open(c.path, &error);
    if (c.reason) {
      EXPECT_FALSE(reader);
      EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
      continue;
    }
    ASSERT_TRUE(reader) << error.toStdString();
    EXPECT_EQ(QSize(reader->info().width, reader->info().height), c.size);
    ClipFrame frame;
    ASSERT_TRUE(reader->readNextFrame(&frame));
    EXPECT_EQ(QSize(frame.width, frame.height), QSize(kClipPictureMaxSide, kClipPictureMaxSide));
    const QImage still = reader->imageAt(0.5);
    EXPECT_EQ(still.size(), QSize(kClipPictureMaxSide, kClipPictureMaxSide));
    // Teal (0, 128, 128), through the JPEG colour conversion.
    EXPECT_NEAR(QColor(still.pixel(1000, 1000)).green(), 128, 8);
    EXPECT_NEAR(QColor(still.pixel(1000, 1000)).red(), 0, 8);
  }
}

// Half a second of pictures whose header claims 500 s at 0.23 frames a second
// (its Matroska "Duration" and "DefaultDuration" rewritten): the length and
// rate are taken from the packets, which say 0.5 s at 24 frames a second.
TEST(ClipReaderTest, ARateOrLengthThePacketsDoNotBearOutIsTakenFromThem) {
  const QString clip = encodeClip("half-second.mkv", "testsrc=size=64x48:rate=24:duration=0.5", {"-c:v", "mpeg4"});
  const QString damaged = patchedCopy(clip, "half-second-claims-500s.mkv", [](QByteArray& bytes) {
    const qsizetype defaultDuration = bytes.indexOf(QByteArray::fromHex("23e38384"));
    ASSERT_GT(defaultDuration, 0);
    putBigEndian(bytes, defaultDuration + 4, 0xFFFFFFFFu, 4);
    const qsizetype duration = bytes.indexOf(QByteArray::fromHex("448988"));
    ASSERT_GT(duration, 0);
    const double ms = 500000.0;
    quint64 raw;
    std::memcpy(&raw, &ms, 8);
    putBigEndian(bytes, duration + 3, raw, 8);
  });
  for (const QString& path : {clip, damaged}) {
    SCOPED_TRACE(path.toStdString());
    QString error;
    auto reader = ClipReader::open(path, &error);
    ASSERT_TRUE(reader) << error.toStdString();
    EXPECT_NEAR(reader->info().seconds, 0.5, 0.05);
    EXPECT_NEAR(reader->info().frameRate, 24.0, 0.5);
    int frames = 0;
    ClipFrame frame;
    while (reader->readNextFrame(&frame)) ++frames;
    EXPECT_EQ(frames, 12) << "the reader still starts at the first picture";
  }
}

// A raw H.264 stream has no index to seek by: it is still opened, read to its
// end and wound back to its start (its first byte), never refused as a clip
// that "cannot be rewound: Operation not permitted". One whose pictures grow
// past the size its stream declared ends the read there, saying so.
TEST(ClipReaderTest, RawStreamsAreWoundBackAndHeldToTheirDeclaredSize) {
  auto rawStream = [](const QString& name, const char* size) {
    return encodeClip(name, QString("testsrc=size=%1:rate=10:duration=1").arg(size),
                      {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-f", "h264"});
  };
  const QString small = rawStream("small.h264", "64x48");
  const QString large = rawStream("large.h264", "640x480");
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    QString why;
    auto reader = ClipReader::open(small, &why);
    ASSERT_TRUE(reader) << why.toStdString();
    int frames = 0;
    ClipFrame frame;
    while (reader->readNextFrame(&frame)) ++frames;
    EXPECT_EQ(frames, 10);
    EXPECT_EQ(reader->status(), ClipReader::Status::Completed) << reader->errorString().toStdString();
    ASSERT_TRUE(reader->rewind()) << reader->errorString().toStdString();
    ASSERT_TRUE(reader->readNextFrame(&frame));
    EXPECT_EQ(frame.seconds, 0.0);
  }
  // The small stream, then the large one, as one stream.
  QFile first(small), second(large);
  ASSERT_TRUE(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
  const QString grows = test::scratchDir() + "/grows.h264";
  QFile joined(grows);
  ASSERT_TRUE(joined.open(QIODevice::WriteOnly | QIODevice::Truncate));
  joined.write(first.readAll() + second.readAll());
  joined.close();
  QString why;
  auto reader = ClipReader::open(grows, &why);
  ASSERT_TRUE(reader) << why.toStdString();
  int frames = 0;
  ClipFrame frame;
  while (reader->readNextFrame(&frame)) ++frames;
  EXPECT_LE(frames, 10) << "only pictures of the declared size";
  EXPECT_EQ(reader->status(), ClipReader::Status::Failed);
  EXPECT_TRUE(reader->errorString().contains("640 x 480 pixels, larger than the 64 x 48 its stream declares"))
      << reader->errorString().toStdString();
}

// The pictures an H.264 clip refers back to count: a 4:4:4 10-bit clip of
// 4000 x 4000 declaring 16 reference pictures (one picture, tens of kilobytes) needs
// far more than a clip may use to hold them, and is refused at its open,
// from its parameter set, before any picture is decoded, saying why.
TEST(ClipReaderTest, ReferencePicturesCountAgainstTheBudget) {
  const QString clip = encodeClip("refs16-4000.mp4", "color=c=gray:size=4000x4000:rate=10:duration=0.1",
                                  {"-c:v", "libx264", "-preset", "ultrafast", "-x264-params", "ref=16:keyint=100",
                                   "-pix_fmt", "yuv444p10le"});
  ASSERT_LT(QFileInfo(clip).size(), 1024 * 1024);
  QString why;
  EXPECT_FALSE(ClipReader::open(clip, &why));
  EXPECT_TRUE(why.contains("refers back to up to 16 pictures of 4000 x 4000 pixels")) << why.toStdString();
  EXPECT_TRUE(why.contains("more than the 256 MiB a clip may use")) << why.toStdString();
}

// The reference pictures a stream declares are read from its sequence
// parameter set as an MP4 stores it (avcC, hvcC) and as a bare stream does
// (Annex B), for the encoders' own counts.
TEST(ClipReaderTest, ReferencePicturesAreReadFromTheParameterSet) {
  // The bytes of the decoder configuration box `box` of an MP4, or the whole
  // file of a bare stream.
  const auto parameterBytes = [](const QString& path, const char* box) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    const QByteArray bytes = file.readAll();
    if (!box) return bytes;
    const qsizetype at = bytes.indexOf(box);
    if (at < 4) return QByteArray();
    const quint32 size = quint32(quint8(bytes[at - 4])) << 24 | quint32(quint8(bytes[at - 3])) << 16 |
                         quint32(quint8(bytes[at - 2])) << 8 | quint32(quint8(bytes[at - 1]));
    return bytes.mid(at + 4, qsizetype(size) - 8);
  };
  const auto declared = [&](media::ParameterSetCodec codec, const QString& path, const char* box) {
    const QByteArray bytes = parameterBytes(path, box);
    return media::declaredReferencePictures(codec, reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                            std::size_t(bytes.size()));
  };
  struct Row {
    const char* name;
    const char* pixels;
    int refs;  // asked of the encoders
  };
  const Row rows[] = {{"refs2", "yuv420p", 2}, {"refs5", "yuv444p10le", 5}, {"refs8", "yuv420p", 8}};
  const QString input = "testsrc=size=64x48:rate=10:duration=0.3";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QStringList x264 = {"-c:v", "libx264", "-preset", "ultrafast", "-x264-params",
                              QString("ref=%1").arg(row.refs), "-pix_fmt", row.pixels};
    EXPECT_EQ(declared(media::ParameterSetCodec::H264, encodeClip(QString(row.name) + ".mp4", input, x264), "avcC"),
              row.refs);
    EXPECT_EQ(declared(media::ParameterSetCodec::H264,
                       encodeClip(QString(row.name) + ".h264", input, x264 + QStringList{"-f", "h264"}), nullptr),
              row.refs);
    // HEVC's count is its picture buffer: the references and the picture decoded.
    const QStringList x265 = {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                              QString("ref=%1:bframes=0:log-level=error").arg(row.refs), "-pix_fmt", row.pixels};
    EXPECT_EQ(declared(media::ParameterSetCodec::Hevc, encodeClip(QString(row.name) + "-hevc.mp4", input, x265), "hvcC"),
              row.refs + 1);
    EXPECT_EQ(declared(media::ParameterSetCodec::Hevc,
                       encodeClip(QString(row.name) + ".hevc", input, x265 + QStringList{"-f", "hevc"}), nullptr),
              row.refs + 1);
  }
  const QString sixteen = encodeClip("refs16.h264", input,
                                     {"-c:v", "libx264", "-preset", "ultrafast", "-x264-params", "ref=16", "-f", "h264"});
  EXPECT_EQ(declared(media::ParameterSetCodec::H264, sixteen, nullptr), 16);
  // No parameter set, or one cut short: nothing is declared.
  const QByteArray cut = parameterBytes(test::scratchDir() + "/refs5.h264", nullptr).left(8);
  EXPECT_EQ(media::declaredReferencePictures(media::ParameterSetCodec::H264,
                                             reinterpret_cast<const std::uint8_t*>(cut.constData()), std::size_t(cut.size())),
            -1);
  EXPECT_EQ(media::declaredReferencePictures(media::ParameterSetCodec::Hevc, nullptr, 0), -1);
  // A High profile set whose first scaling list's delta is 2^31 - 1, far
  // past -128..127: damage, read without overflow, nothing declared.
  const QByteArray overflow = QByteArray::fromHex("000000016764001ead8000000300fffffffe80");
  EXPECT_EQ(media::declaredReferencePictures(media::ParameterSetCodec::H264,
                                             reinterpret_cast<const std::uint8_t*>(overflow.constData()),
                                             std::size_t(overflow.size())),
            -1);
}

TEST(ClipSlideTest, DurationsFollowTheClip) {
  auto slide = VideoSlideItem::makeWithClip(makeClip("clip3s.mp4", {.seconds = 3.0}));
  ASSERT_TRUE(slide);
  EXPECT_EQ(slide->itemType(), SlideItem::kItemTypeVideo);
  EXPECT_TRUE(slide->bCustomDurationFlag());
  EXPECT_FLOAT_EQ(slide->fSecPhotoDuration(), 1.0f);
  EXPECT_FLOAT_EQ(slide->fSecTransitionDuration(), 2.0f);
  auto shortSlide = VideoSlideItem::makeWithClip(makeClip("clip1s.mp4", {.seconds = 1.0}));
  ASSERT_TRUE(shortSlide);
  EXPECT_FLOAT_EQ(shortSlide->fSecPhotoDuration(), 1.0f);
  EXPECT_FLOAT_EQ(shortSlide->fSecTransitionDuration(), 0.0f);
  EXPECT_NEAR(shortSlide->thumbnailTime(), 0.5, 1e-9);
}

TEST(ClipSlideTest, ExportShowsThePictureOfTheFrameTime) {
  auto slide = VideoSlideItem::makeWithClip(clip30());
  ASSERT_TRUE(slide);
  for (quint64 f = 0; f < 40; ++f) {
    slide->loadFrameAtShowTime(f, 100.0 + f / 30.0, true);
    EXPECT_NEAR(slide->currentClipTime(), f / 30.0, 1e-3) << "frame " << f;
  }
  EXPECT_EQ(slide->videoDimensions(), QSize(64, 48));
  // Frame 0 starts the clip again from its first picture.
  slide->loadFrameAtShowTime(0, 500.0, true);
  EXPECT_DOUBLE_EQ(slide->currentClipTime(), 0.0);
  slide->loadFrameAtShowTime(1, 500.0 + 1 / 30.0, true);
  EXPECT_NEAR(slide->currentClipTime(), 1 / 30.0, 1e-3);
}

TEST(ClipSlideTest, SlowClipsAreHeldAndFastClipsSkipped) {
  struct Row {
    int rate;
    bool expectHolds;
    bool expectSkips;
  };
  for (const Row row : {Row{15, true, false}, Row{60, false, true}}) {
    auto slide = VideoSlideItem::makeWithClip(
        makeClip(QString("clip%1.mp4").arg(row.rate), {.seconds = 3.0, .rate = row.rate}));
    ASSERT_TRUE(slide);
    int holds = 0, skips = 0;
    quint64 generation = 0;
    double previous = 0;
    for (quint64 f = 0; f < 75; ++f) {
      const double show = f / 30.0;
      slide->loadFrameAtShowTime(f, show, true);
      const auto picture = slide->currentPicture();
      const double clip = slide->currentClipTime();
      if (f > 0 && picture.generation == generation) ++holds;
      if (f > 0 && clip - previous > 1.5 / row.rate && picture.generation != generation) ++skips;
      generation = picture.generation;
      previous = clip;
      // Within about a frame period of the show (pictures of a slow clip
      // last two show frames, so they may lead by one of their own).
      EXPECT_LE(std::fabs(clip - show), 2.0 / 30.0 + 1e-3) << row.rate << " fps, frame " << f;
    }
    EXPECT_EQ(holds > 0, row.expectHolds) << row.rate << " fps";
    EXPECT_EQ(skips > 0, row.expectSkips) << row.rate << " fps";
  }
}

TEST(ClipSlideTest, ClipSoundGoesToTheMixerWhenThereIsSome) {
  const QString withSound = makeClip("sound.mp4", {.seconds = 1.0, .sound = true});
  auto loud = VideoSlideItem::makeWithClip(withSound);
  ASSERT_TRUE(loud);
  EXPECT_TRUE(loud->hasClipSound());
  EXPECT_EQ(loud->strVideoFilePath(), withSound);
  const SlideItem& base = *loud;
  EXPECT_EQ(base.strVideoFilePath(), withSound) << "the mixer reads it through the base class";
  auto silent = VideoSlideItem::makeWithClip(clip30());
  ASSERT_TRUE(silent);
  EXPECT_FALSE(silent->hasClipSound());
  EXPECT_FALSE(silent->AddSlideItemMusic("", 0.0f));
  EXPECT_EQ(silent->strVideoFilePath(), clip30());
}

TEST(ClipSlideTest, StillPicturesAndOrientation) {
  const QString folder = test::freshDir("stills");
  auto slide = VideoSlideItem::makeWithClip(clip30());
  ASSERT_TRUE(slide);
  EXPECT_EQ(slide->videoOrientation(), 3);
  QString error;
  ASSERT_TRUE(slide->getVideoThumbnail(folder, &error)) << error.toStdString();

  // Names are joined with the open project's folder; read the files directly.
  QStringList files = QDir(folder).entryList(QDir::Files);
  ASSERT_EQ(files.size(), 3);
  for (const QString& file : files) {
    const QImage image(folder + "/" + file);
    ASSERT_FALSE(image.isNull()) << file.toStdString();
    if (file.startsWith("thumb_")) EXPECT_EQ(image.size(), QSize(80, 70));
    else EXPECT_EQ(image.size(), QSize(64, 48)) << file.toStdString();
  }

  const QString turned = makeClip("turned.mp4", {.seconds = 1.0, .width = 64, .height = 32, .rotate = 90});
  auto upright = ClipReader::open(turned);
  ASSERT_TRUE(upright);
  EXPECT_EQ(upright->imageAt(0.2).size(), QSize(32, 64)) << "stills stand upright";
  auto turnedSlide = VideoSlideItem::makeWithClip(turned);
  ASSERT_TRUE(turnedSlide);
  EXPECT_TRUE(turnedSlide->videoOrientation() == 0 || turnedSlide->videoOrientation() == 1)
      << turnedSlide->videoOrientation();
  EXPECT_EQ(turnedSlide->videoSize(), QSizeF(64, 32));
}

// With the decode helpers installed, a slide's clip is checked and its stills
// taken there: a helper that crashes on the clip refuses the slide in words
// naming it, and a clip the helpers read gives the same slide as here.
TEST(ClipSlideTest, ASlidesClipIsCheckedAndItsStillsTakenInTheHelpers) {
  const QString victim = test::scratchDir() + "/victim.mp4";
  QFile::remove(victim);
  ASSERT_TRUE(QFile::copy(clip30(), victim));
  const QString turned = makeClip("turned-helper.mp4", {.seconds = 1.0, .width = 64, .height = 32, .rotate = 90});
  DecodeHelperPool::Config config = DecodeHelperPool::defaultConfig();
  config.executable = test::faultingDecodeHelper();
  config.extraEnvironment = {"TESSALY_DECODE_HELPER_FAULT=crash:victim"};
  IsolatedDecoding isolated(config);

  QString error;
  EXPECT_FALSE(VideoSlideItem::makeWithClip(victim, &error));
  EXPECT_TRUE(error.contains(victim) && error.contains("could not be read")) << error.toStdString();

  auto slide = VideoSlideItem::makeWithClip(turned, &error);
  ASSERT_TRUE(slide) << error.toStdString();
  EXPECT_EQ(slide->videoSize(), QSizeF(64, 32));
  EXPECT_TRUE(slide->videoOrientation() == 0 || slide->videoOrientation() == 1) << slide->videoOrientation();
  EXPECT_FLOAT_EQ(slide->fSecPhotoDuration(), 1.0f);
  const QString folder = test::freshDir("helper-stills");
  ASSERT_TRUE(slide->getVideoThumbnail(folder, &error)) << error.toStdString();
  const QStringList files = QDir(folder).entryList(QDir::Files);
  EXPECT_EQ(files.size(), 3);
  for (const QString& file : files)  // the stills stand upright
    EXPECT_EQ(QImage(folder + "/" + file).size(), file.startsWith("thumb_") ? QSize(80, 70) : QSize(32, 64))
        << file.toStdString();
  EXPECT_GE(isolated.pool().helpersStarted(), 2) << "the crashed helper was replaced";
}

TEST(ClipSlideTest, ArchiveKeepsThePathAndReadsBackAClipSlide) {
  auto slide = VideoSlideItem::makeWithClip(clip30());
  ASSERT_TRUE(slide);
  QString error;
  const QByteArray data = KeyedArchiver::archivedData(CodingPtr(slide), &error);
  ASSERT_FALSE(data.isEmpty()) << error.toStdString();
  const QVariant back = KeyedUnarchiver::unarchiveData(data, &error);
  auto read = std::dynamic_pointer_cast<VideoSlideItem>(back.value<CodingPtr>());
  ASSERT_TRUE(read) << error.toStdString();
  EXPECT_EQ(read->strVideoFilePath(), clip30());
  EXPECT_EQ(read->itemType(), SlideItem::kItemTypeVideo);
  // A slide with no clip still writes the key.
  VideoSlideItem empty;
  const QByteArray emptyData = KeyedArchiver::archivedData(CodingPtr(std::make_shared<VideoSlideItem>()));
  EXPECT_TRUE(emptyData.contains("strVideoFilePath"));
  // The copy carries only the path and opens nothing.
  auto copy = std::dynamic_pointer_cast<VideoSlideItem>(slide->copy());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->strVideoFilePath(), clip30());
  EXPECT_FALSE(copy->isReading());
}

TEST(ClipSlideTest, AClipBrokenPartWayKeepsItsLastGoodPicture) {
  const QString whole = makeClip("whole.mp4", {.seconds = 2.0});
  // Keep the header (at the end with the default layout) out: move it to the
  // front first, then cut the media data in half.
  const QString front = test::scratchDir() + "/front.mp4";
  ASSERT_TRUE(Task::run(Task::findExecutable("ffmpeg"),
                        {"-loglevel", "error", "-y", "-i", whole, "-c", "copy", "-movflags", "+faststart", front},
                        600000)
                  .ok());
  QFile f(front);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.resize(f.size() * 6 / 10));
  f.close();
  auto slide = VideoSlideItem::makeWithClip(front);
  ASSERT_TRUE(slide);
  double lastGood = 0;
  for (quint64 f = 0; f < 60; ++f) {
    slide->loadFrameAtShowTime(f, f / 30.0, true);
    ASSERT_TRUE(slide->currentPicture().frame) << "frame " << f;
    EXPECT_GE(slide->currentClipTime(), lastGood);
    lastGood = slide->currentClipTime();
  }
  EXPECT_GT(lastGood, 0.1);
  EXPECT_LT(lastGood, 1.9) << "the clip was cut, so its last pictures never came";
}

// In preview the clip is decoded ahead by a worker: the thread that draws
// (the GUI thread) never calls the decoder. It takes pictures once they are
// ready (the one on screen stays meanwhile), goes back to the first picture
// at frame 0 without reopening the clip, keeps the last picture after the
// clip's end, and lets it go when reset to the start.
TEST(ClipSlideTest, PreviewPicturesAreDecodedAheadOnAWorker) {
  auto slide = VideoSlideItem::makeWithClip(clip30());
  ASSERT_TRUE(slide);
  const std::thread::id drawing = std::this_thread::get_id();
  std::atomic<int> decodes{0}, decodesWhileDrawing{0};
  ClipFrameQueue::setDecodeObserverForTesting([&] {
    ++decodes;
    if (std::this_thread::get_id() == drawing) ++decodesWhileDrawing;
  });
  // Asks for frame f until a new picture is there (the worker may lag).
  auto show = [&](quint64 f, double clock) {
    const quint64 before = slide->currentPicture().generation;
    return test::waitUntil([&] {
      slide->loadFrameAtShowTime(f, clock, false);
      return slide->currentPicture().generation != before;
    }, test::kHangGuardMs);
  };
  for (quint64 f = 0; f < 20; ++f) {
    ASSERT_TRUE(show(f, 100.0 + f / 30.0)) << "frame " << f;
    EXPECT_NEAR(slide->currentClipTime(), f / 30.0, 1e-3) << "frame " << f;
  }
  // Frame 0 again: the first picture, from the same worker.
  ASSERT_TRUE(show(0, 200.0));
  EXPECT_DOUBLE_EQ(slide->currentClipTime(), 0.0);
  // Ten periods late: the next picture, then (the lag measured at that
  // upload) the lag is dropped.
  ASSERT_TRUE(show(11, 200.0 + 11 / 30.0));
  EXPECT_NEAR(slide->currentClipTime(), 1 / 30.0, 1e-3);
  ASSERT_TRUE(show(12, 200.0 + 12 / 30.0));
  EXPECT_GT(slide->currentClipTime(), 2 / 30.0 + 1e-3);
  // Past the end the last picture stays.
  for (quint64 f = 12; f < 90; ++f) slide->loadFrameAtShowTime(f, 200.0 + f / 30.0, false);
  ASSERT_TRUE(test::waitUntil([&] {
    slide->loadFrameAtShowTime(90, 203.0, false);
    return std::abs(slide->currentClipTime() - 59 / 30.0) < 1e-3;
  }, test::kHangGuardMs));
  // Back to the start (a stop, a looping show's next lap): the end's
  // picture is let go, not kept to be shown at the start of the next play
  // (the slide's still stands in until the first picture comes).
  const quint64 beforeReset = slide->currentPicture().generation;
  slide->resetVideoItem();
  EXPECT_FALSE(slide->currentPicture().frame);
  EXPECT_NE(slide->currentPicture().generation, beforeReset);
  ASSERT_TRUE(show(0, 300.0));
  EXPECT_DOUBLE_EQ(slide->currentClipTime(), 0.0);
  slide->resetVideoItem();
  ClipFrameQueue::setDecodeObserverForTesting({});
  EXPECT_GT(decodes.load(), 20);
  EXPECT_EQ(decodesWhileDrawing.load(), 0);
}

// A drawing thread reads pictures while another stops, restarts and resets
// the reading. The drawer reads a few pictures per round of the stopper's, so
// the two overlap in every round and neither can keep the slide's lock to
// itself (a drawer reading without pause would hold it nearly always, and the
// stopper's turns would come by the scheduler's luck).
TEST(ClipSlideTest, StoppingWhileAnotherThreadReadsIsSafe) {
  auto slide = VideoSlideItem::makeWithClip(clip30());
  ASSERT_TRUE(slide);
  constexpr int kRounds = 30;
  constexpr int kPicturesPerRound = 3;
  std::atomic<int> round{0};
  std::thread drawer([&] {
    quint64 f = 0;
    for (int seen = 0; seen < kRounds; seen = round.load()) {
      for (int i = 0; i < kPicturesPerRound; ++i, ++f) {
        slide->loadFrameAtShowTime(f % 50, (f % 50) / 30.0, true);
        (void)slide->currentPicture();
      }
      round.wait(seen);
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    slide->resetVideoItem();
    slide->stopReading();
    slide->StartReading();
    round.fetch_add(1);
    round.notify_all();
  }
  drawer.join();
  SUCCEED();
}

}  // namespace
}  // namespace tessaly

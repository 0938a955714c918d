// A helper taken over by a crafted file may answer anything: the application
// takes no descriptor with a reply (closing every one at once), no picture
// larger than the reply file it made holds, and no fact out of its kind's
// range; such a reply is refused in words naming the file, and the helper is
// ended as a crashed one. A picture edit's answer that is not a JPEG of the
// changed picture's size leaves the photo as it was. The lies come from the real helper (its "lie-" test
// faults), or, for the framing, from a fake peer on a socket pair.

#include "platform/decode/DecodeHelperLimits.h"
#include "platform/decode/DecodeHelperPool.h"
#include "platform/decode/DecodeProtocol.h"
#include "platform/decode/IsolatedDecoding.h"
#include "platform/decode/SoundStreamSession.h"
#include "platform/decode/StreamSession.h"
#include "platform/image/ImageUtilities.h"

#include "ImageFixtures.h"
#include "MediaFixtures.h"
#include "StreamTestConfig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace tessaly;
using namespace tessaly::test;

namespace {

// The descriptors this process holds.
int openDescriptors() { return int(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size()); }

DecodeHelperPool::Config lyingConfig(const QString& lie) {
  DecodeHelperPool::Config config = DecodeHelperPool::defaultConfig();
  config.helpers = 1;
  config.bounds = {128 * decode_helper::kMiB, 3600};  // the time limit a hang guard only
  config.extraEnvironment << "TESSALY_DECODE_HELPER_FAULT=lie-" + lie + ":victim";
  return config;
}

// Sends `bytes` with `fds` attached in one control message, as a peer may.
bool sendWithDescriptors(int socket, const QByteArray& bytes, const std::vector<int>& fds) {
  return decode_protocol::sendWithDescriptors(socket, bytes.constData(), size_t(bytes.size()), fds) ==
         ssize_t(bytes.size());
}

// A message's header as the protocol frames it: kind, whether a descriptor
// rides along, payload length.
QByteArray header(quint32 kind, quint32 hasFd, quint64 payloadBytes) {
  QByteArray out(16, '\0');
  std::memcpy(out.data(), &kind, 4);
  std::memcpy(out.data() + 4, &hasFd, 4);
  std::memcpy(out.data() + 8, &payloadBytes, 8);
  return out;
}

class AnswerChecksTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QTemporaryDir dir_;
};

// Descriptors beyond those a message declares, and control data cut short,
// make the message damaged, and every descriptor received is closed at once;
// so does a payload that ends before its length.
TEST_F(AnswerChecksTest, AMessageTakesOnlyTheDescriptorItDeclares) {
  const QByteArray payload(64, 'p');
  const struct {
    const char* name;
    quint32 hasFd;
    int fdsWithHeader;
    int fdsWithPayload;
    qsizetype payloadSent;  // of its 64 bytes, before the peer closes
    decode_protocol::ReadStatus status;
  } rows[] = {
      {"one, declared", 1, 1, 0, 64, decode_protocol::ReadStatus::Ok},
      {"one, not declared", 0, 1, 0, 64, decode_protocol::ReadStatus::Damaged},
      {"two", 1, 2, 0, 64, decode_protocol::ReadStatus::Damaged},
      {"more than there is room for", 1, 200, 0, 64, decode_protocol::ReadStatus::Damaged},
      {"one riding on the payload", 1, 1, 1, 64, decode_protocol::ReadStatus::Damaged},
      {"a payload cut short", 1, 1, 0, 10, decode_protocol::ReadStatus::Closed},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const int before = openDescriptors();
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const int memory = memfd_create("answer-checks-test", MFD_CLOEXEC);
    ASSERT_GE(memory, 0);
    ASSERT_TRUE(sendWithDescriptors(pair[1], header(101, row.hasFd, 64), std::vector<int>(size_t(row.fdsWithHeader), memory)));
    ASSERT_TRUE(sendWithDescriptors(pair[1], payload.left(row.payloadSent), std::vector<int>(size_t(row.fdsWithPayload), memory)));
    ::close(memory);
    ::close(pair[1]);
    decode_protocol::Message message;
    EXPECT_EQ(decode_protocol::readMessage(pair[0], &message, 1024), row.status);
    if (row.status == decode_protocol::ReadStatus::Ok) {
      EXPECT_GE(message.fd, 0);
      EXPECT_EQ(message.payload, payload);
      ::close(message.fd);
    } else {
      EXPECT_EQ(message.fd, -1);
    }
    ::close(pair[0]);
    EXPECT_EQ(openDescriptors(), before) << "no descriptor is left open";
  }
}

// The real helper answering with descriptors, which no reply carries (its
// answers go in the reply file this process made): one on a picture's
// facts, one on a probe's, more than there is room for. Each is refused
// naming the file, the helper is ended, and this process holds none of them
// afterwards.
TEST_F(AnswerChecksTest, ARepliesExtraDescriptorsAreClosedAndTheReplyRefused) {
  const QString victim = writeFile(dir_.path(), "victim.jpg", jpegOf(quarters(64, 48), false));
  const QString song = dir_.filePath("victim.wav");
  ASSERT_TRUE(writeConstantWav(song, 0.2, 0.25f));
  const struct {
    const char* lie;
    const char* road;
  } rows[] = {{"extra-fd", "picture"}, {"extra-fd", "clip"}, {"extra-fd", "sound"}, {"many-fds", "picture"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.lie) + " " + row.road);
    DecodeHelperPool pool(lyingConfig(row.lie));
    const int before = openDescriptors();
    QString error;
    const QString road = row.road;
    if (road == "picture") {
      error = pool.decodeFile(victim, {}).error;
      EXPECT_TRUE(error.contains(victim)) << qPrintable(error);
    } else if (road == "clip") {
      EXPECT_FALSE(pool.probeClip(song, &error).hasVideo);
      EXPECT_TRUE(error.contains(song)) << qPrintable(error);
    } else {
      EXPECT_FALSE(pool.probeSound(song, &error).hasAudio);
      EXPECT_TRUE(error.contains(song)) << qPrintable(error);
    }
    EXPECT_TRUE(error.contains("could not be read")) << qPrintable(error);
    EXPECT_EQ(pool.helpersRunning(), 0) << "the helper is ended";
    EXPECT_EQ(openDescriptors(), before) << "no descriptor of the reply is left open";
  }
}

// Each fact out of its kind's range, answered by the real helper on each
// road that carries it: refused in words naming the file and the fact, the
// helper ended, and the next file read by a fresh helper.
TEST_F(AnswerChecksTest, AFactOutOfRangeIsRefusedNamingTheFile) {
  const QString picture = writeFile(dir_.path(), "victim.jpg", jpegOf(quarters(64, 48), false));
  const QString clip = makeStreamTestClip(dir_.path(), "victim.mp4");
  ASSERT_FALSE(clip.isEmpty());
  const QString song = dir_.filePath("victim.wav");
  ASSERT_TRUE(writeConstantWav(song, 0.2, 0.25f));
  const QString fine = writeFile(dir_.path(), "fine.jpg", jpegOf(quarters(64, 48), false));
  enum Road { Picture, Still, ClipProbe, ClipOpen, SoundProbe };
  // A square picture one pixel a side larger than the reply file holds.
  const int overfull = int(std::sqrt(double(decode_helper::replyFileBytes(128 * decode_helper::kMiB)) / 4)) + 1;
  const QString overfill = QString("a picture of %1 x %1 pixels, more than its reply file holds").arg(overfull);
  const struct {
    const char* lie;
    Road road;
    QString words;
  } rows[] = {
      {"overfill", Picture, overfill},
      {"side", Picture, "a picture whose own size is 2147483647 x 2147483647 pixels"},
      {"negative", Picture, "a picture whose own size is -7 x 480 pixels"},
      {"side", Still, "a picture whose own size is 2147483647 x 2147483647 pixels"},
      {"side", ClipProbe, "a picture of 2147483647 x 2147483647 pixels"},
      {"negative", ClipOpen, "a picture of -5 x 120 pixels"},
      {"nan", ClipProbe, "a length of nan seconds"},
      {"inf", ClipOpen, "a length of inf seconds"},
      {"huge", ClipProbe, "a length of 1e+308 seconds"},
      {"rate", ClipProbe, "a rate of nan frames a second"},
      {"nan", SoundProbe, "a length of nan seconds"},
      {"huge", SoundProbe, "a length of 1e+308 seconds"},
      {"rate", SoundProbe, "a rate of 2147483647 samples a second"},
      {"channels", SoundProbe, "2147483647 channels"},
      {"tags", SoundProbe, "200002 tags"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.lie) + " " + std::to_string(row.road));
    DecodeHelperPool pool(lyingConfig(row.lie));
    QString error, path;
    switch (row.road) {
      case Picture:
        path = picture;
        error = pool.decodeFile(picture, {}).error;
        break;
      case Still:
        path = clip;
        EXPECT_TRUE(pool.clipStill(clip, 0.5, QSize(64, 64), &error).isNull());
        break;
      case ClipProbe:
        path = clip;
        EXPECT_FALSE(pool.probeClip(clip, &error).hasVideo);
        break;
      case ClipOpen:
        path = clip;
        EXPECT_FALSE(pool.openClip(clip, &error).hasVideo);
        break;
      case SoundProbe:
        path = song;
        EXPECT_FALSE(pool.probeSound(song, &error).hasAudio);
        break;
    }
    const QString expected = QString("\"%1\" could not be read: its reader answered what cannot be so (%2")
                                 .arg(path, row.words);
    EXPECT_TRUE(error.contains(expected)) << qPrintable(error);
    EXPECT_EQ(pool.helpersRunning(), 0) << "the helper is ended";
    EXPECT_TRUE(pool.decodeFile(fine, {}).ok()) << "a fresh helper reads on";
    EXPECT_EQ(pool.helpersStarted(), 2);
  }
}

// A stream's facts and picture times out of range: the stream is stopped for
// good, in words naming the file.
TEST_F(AnswerChecksTest, AStreamAnsweringOutOfRangeIsStopped) {
  const QString clip = makeStreamTestClip(dir_.path(), "victim.mp4");
  ASSERT_FALSE(clip.isEmpty());
  const QString song = dir_.filePath("victim.wav");
  ASSERT_TRUE(writeConstantWav(song, 0.5, 0.25f));
  const auto refusal = [](const QString& path, const QString& words) {
    return QString("\"%1\" could not be read: its reader answered what cannot be so (%2").arg(path, words);
  };
  for (const auto& [lie, words] : std::vector<std::pair<QString, QString>>{
           {"side", "a picture of 2147483647 x 2147483647 pixels"}, {"huge", "a length of 1e+308 seconds"}}) {
    SCOPED_TRACE(qPrintable(lie));
    QString error;
    EXPECT_FALSE(openClipStreamInHelper(lyingConfig(lie), clip, QSize(160, 120), 2, &error));
    EXPECT_TRUE(error.contains(refusal(clip, words))) << qPrintable(error);
  }
  for (const auto& [lie, words] : std::vector<std::pair<QString, QString>>{
           {"time-nan", "a picture at nan seconds"}, {"back", "a picture at 0 seconds after one at 0.04 seconds"}}) {
    SCOPED_TRACE(qPrintable(lie));
    QString error;
    auto stream = openClipStreamInHelper(lyingConfig(lie), clip, QSize(160, 120), 2, &error);
    ASSERT_TRUE(stream) << qPrintable(error);
    ClipFrame frame;
    EXPECT_TRUE(stream->readNextFrame(&frame));
    EXPECT_TRUE(stream->readNextFrame(&frame));
    EXPECT_FALSE(stream->readNextFrame(&frame)) << "the third picture's time is refused";
    EXPECT_TRUE(stream->readingStopped());
    EXPECT_TRUE(stream->errorString().contains(refusal(clip, words))) << qPrintable(stream->errorString());
  }
  for (const auto& [lie, words] : std::vector<std::pair<QString, QString>>{
           {"inf", "a length of inf seconds"}, {"channels", "2147483647 channels"}}) {
    SCOPED_TRACE(qPrintable(lie));
    QString error;
    EXPECT_FALSE(openSoundStreamInHelper(lyingConfig(lie), song, {}, &error));
    EXPECT_TRUE(error.contains(refusal(song, words))) << qPrintable(error);
  }
}

// A quarter turn answered with bytes that are not the turned picture (the
// photo's own bytes, whose picture is upright the other way; bytes of no
// picture at all): the photo stays as it was and the refusal names it, for
// the edit road to tell the person. A picture whose size cannot be read
// from a JPEG header is not given to the helper to change.
TEST_F(AnswerChecksTest, AnEditAnsweredWithAnotherPictureLeavesThePhotoAsItWas) {
  // 640 x 480 stored, shown turned (Exif orientation 6): upright 480 x 640.
  const QByteArray bytes = withExif(jpegOf(quarters(640, 480), false), 6);
  const struct {
    const char* lie;
    const char* words;
  } rows[] = {{"edit-unturned", "a JPEG picture of 480 x 640 pixels where the changed picture has 640 x 480 pixels"},
              {"edit-other", "bytes that are no JPEG picture"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.lie);
    const QString photo = writeFile(dir_.path(), QString("victim-%1.jpg").arg(row.lie), bytes);
    IsolatedDecoding isolated(lyingConfig(row.lie));
    QString error;
    EXPECT_FALSE(rotateImageFile(photo, &error));
    EXPECT_TRUE(error.contains(QString("\"%1\" could not be read: its reader answered what cannot be so (%2")
                                   .arg(photo, row.words)))
        << qPrintable(error);
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes) << "the photo is unchanged";
    EXPECT_EQ(isolated.pool().helpersRunning(), 0) << "the helper is ended";
  }

  DecodeHelperPool pool(lyingConfig("none"));
  const QString png = writeFile(dir_.path(), "photo.png", encoded(quarters(64, 48), "PNG"));
  const EditedPicture refused = pool.editPicture(png, {}, {}, PictureEdit::quarterTurn());
  EXPECT_EQ(refused.error().toStdString(),
            ("The picture \"" + png +
             "\" was left as it is: it is not a JPEG file whose picture size can be read from its header, and only "
             "such a picture is turned or recoloured.")
                .toStdString());
  EXPECT_EQ(pool.helpersStarted(), 0);
}

}  // namespace

// A helper taken over by a crafted file may answer anything: the application
// takes no descriptor with a reply (closing every one at once), no picture
// larger than the reply file it made holds, and no fact out of its kind's
// range; such a reply is refused in words naming the file, and the helper is
// ended as a crashed one. A picture edit's answer that is not a picture of
// the changed size leaves the photo as it was. The lies come from the real helper (its "lie-" test
// faults), or, for the framing, from a fake peer on a socket pair.

#include "platform/decode/AnswerChecks.h"
#include "platform/decode/DecodeHelperLimits.h"
#include "platform/decode/DecodeHelperPool.h"
#include "platform/decode/DecodeProtocol.h"
#include "platform/decode/IsolatedDecoding.h"
#include "platform/decode/SoundStreamSession.h"
#include "platform/decode/StreamProtocol.h"
#include "platform/decode/StreamSession.h"
#include "platform/image/ImageUtilities.h"

#include "ImageFixtures.h"
#include "MediaFixtures.h"
#include "StreamTestConfig.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QDataStream>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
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
  config.executable = faultingDecodeHelper();
  config.extraEnvironment << "TESSALY_DECODE_HELPER_FAULT=lie-" + lie + ":victim";
  return config;
}

// Sends `bytes` with `fds` attached in one control message, as a peer may.
bool sendWithDescriptors(int socket, const QByteArray& bytes, const std::vector<int>& fds) {
  return decode_protocol::sendWithDescriptors(socket, bytes.constData(), size_t(bytes.size()), fds) ==
         ssize_t(bytes.size());
}

// A message's header as the protocol frames it: kind, which descriptors
// ride along (1: the reply file or a ring, 2: the person's file), payload
// length, request number.
QByteArray header(quint32 kind, quint32 descriptors, quint64 payloadBytes, quint64 number = 0) {
  QByteArray out(24, '\0');
  std::memcpy(out.data(), &kind, 4);
  std::memcpy(out.data() + 4, &descriptors, 4);
  std::memcpy(out.data() + 8, &payloadBytes, 8);
  std::memcpy(out.data() + 16, &number, 8);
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
    quint32 descriptors;
    int fdsWithHeader;
    int fdsWithPayload;
    qsizetype payloadSent;  // of its 64 bytes, before the peer closes
    decode_protocol::ReadStatus status;
  } rows[] = {
      {"one, declared", 1, 1, 0, 64, decode_protocol::ReadStatus::Ok},
      {"the file alone, declared", 2, 1, 0, 64, decode_protocol::ReadStatus::Ok},
      {"two, declared", 3, 2, 0, 64, decode_protocol::ReadStatus::Ok},
      {"one, not declared", 0, 1, 0, 64, decode_protocol::ReadStatus::Damaged},
      {"two", 1, 2, 0, 64, decode_protocol::ReadStatus::Damaged},
      {"one where two are declared", 3, 1, 0, 64, decode_protocol::ReadStatus::Damaged},
      {"three, two declared", 3, 3, 0, 64, decode_protocol::ReadStatus::Damaged},
      {"a declaration of no kind", 5, 2, 0, 64, decode_protocol::ReadStatus::Damaged},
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
    ASSERT_TRUE(sendWithDescriptors(pair[1], header(101, row.descriptors, 64), std::vector<int>(size_t(row.fdsWithHeader), memory)));
    ASSERT_TRUE(sendWithDescriptors(pair[1], payload.left(row.payloadSent), std::vector<int>(size_t(row.fdsWithPayload), memory)));
    ::close(memory);
    ::close(pair[1]);
    decode_protocol::Message message;
    EXPECT_EQ(decode_protocol::readMessage(pair[0], &message, 1024), row.status);
    if (row.status == decode_protocol::ReadStatus::Ok) {
      EXPECT_EQ(message.fd >= 0, (row.descriptors & 1) != 0);
      EXPECT_EQ(message.file >= 0, (row.descriptors & 2) != 0);
      EXPECT_EQ(message.payload, payload);
      for (const int fd : {message.fd, message.file})
        if (fd >= 0) ::close(fd);
    } else {
      EXPECT_EQ(message.fd, -1);
      EXPECT_EQ(message.file, -1);
    }
    ::close(pair[0]);
    EXPECT_EQ(openDescriptors(), before) << "no descriptor is left open";
  }
}

// A reply's header claiming more payload than a reply to its request's kind
// holds is refused as the header is read: the payload is neither waited for
// nor taken (the peer here sends none, and keeps its end open). Within the
// bound the payload is read whole.
TEST_F(AnswerChecksTest, AReplyLongerThanItsKindHoldsIsRefusedBeforeItsPayloadIsRead) {
  using decode_protocol::Kind;
  const struct {
    const char* name;
    Kind request;
    quint64 claimed;
    bool sent;  // the payload follows the header
    decode_protocol::ReadStatus status;
  } rows[] = {
      {"a picture's facts of 1 GiB", Kind::DecodeFile, quint64(1) << 30, false, decode_protocol::ReadStatus::Damaged},
      {"a refusal of 62 MB", Kind::EditPicture, 62'000'000, false, decode_protocol::ReadStatus::Damaged},
      {"a picture's facts one byte past", Kind::ClipStill, decode_protocol::kMaxFactsReplyBytes + 1, false,
       decode_protocol::ReadStatus::Damaged},
      {"a stream picture's answer of 64 MiB", decode_protocol::kNextFrame, quint64(64) << 20, false,
       decode_protocol::ReadStatus::Damaged},
      {"a sound's facts of 64 MiB", Kind::ProbeSound, quint64(64) << 20, false, decode_protocol::ReadStatus::Damaged},
      {"a block of samples of 64 MiB", decode_protocol::kReadSound, quint64(64) << 20, false,
       decode_protocol::ReadStatus::Damaged},
      {"a picture's facts at the bound", Kind::DecodeFile, decode_protocol::kMaxFactsReplyBytes, true,
       decode_protocol::ReadStatus::Ok},
      {"a block of samples of 1 MiB", decode_protocol::kReadSound, quint64(1) << 20, true,
       decode_protocol::ReadStatus::Ok},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const QByteArray payload(row.sent ? qsizetype(row.claimed) : 0, 'p');
    // A writer of its own: a payload larger than the socket holds is read
    // as it is written.
    std::thread writer([&] {
      decode_protocol::sendWithDescriptors(pair[1], header(101, 0, row.claimed, 1).constData(), 24, {});
      for (qsizetype at = 0; at < payload.size();) {
        const ssize_t n = ::send(pair[1], payload.constData() + at, size_t(payload.size() - at), MSG_NOSIGNAL);
        if (n <= 0) break;
        at += n;
      }
    });
    decode_protocol::Message message;
    // The deadline is a hang guard: a reader waiting for the payload would
    // reach it and say TimedOut.
    EXPECT_EQ(decode_protocol::readMessage(pair[0], &message, decode_protocol::maxReplyPayload(row.request),
                                           std::chrono::steady_clock::now() + std::chrono::seconds(120)),
              row.status);
    if (row.status == decode_protocol::ReadStatus::Ok) EXPECT_EQ(message.payload.size(), qsizetype(row.claimed));
    else EXPECT_TRUE(message.payload.isEmpty()) << "nothing of the payload is taken";
    ::shutdown(pair[0], SHUT_RDWR);
    writer.join();
    ::close(pair[0]);
    ::close(pair[1]);
  }
}

// A reader's words as the person reads them, by code point: controls and
// format characters a space, tag characters and surrogates without their
// pair dropped, pairs and marks kept whole; read from a reply, a text past
// the bound is cut as it is read (only its head is decoded), and a text
// claiming more than the payload holds is refused.
TEST_F(AnswerChecksTest, AReadersWordsAreCleanedByCodePointAndBoundedAsRead) {
  const QString smile = QString::fromUcs4(U"\U0001F600");
  const QString tagG = QString::fromUcs4(U"\U000E0067"), cancel = QString::fromUcs4(U"\U000E007F");
  const QString flag = QString::fromUcs4(U"\U0001F3F4");
  const struct {
    const char* name;
    QString words;
    QString clean;
  } rows[] = {
      {"plain", "The file has no sound.", "The file has no sound."},
      {"a pair kept", "a " + smile + " b", "a " + smile + " b"},
      {"line breaks and an escape", "a\r\nb\x1b[2Jc", "a  b [2Jc"},
      {"a direction override", QString("a") + QChar(0x202E) + "b", "a b"},
      {"a flag's tag sequence", "a" + flag + tagG + tagG + cancel + "b", "a" + flag + "b"},
      {"a lone high surrogate", QString("a") + QChar(0xD83D) + "b", "ab"},
      {"a lone low surrogate", QString("a") + QChar(0xDE00) + "b", "ab"},
      {"a pair the wrong way round", QString("a") + QChar(0xDE00) + QChar(0xD83D) + "b", "ab"},
      {"a high surrogate at the end", QString("ab") + QChar(0xD83D), "ab"},
      {"tag characters filling the bound", QString(296, 'x') + tagG + tagG, QString(296, 'x')},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(answer_checks::boundedWords(row.words), row.clean);
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out << row.words << qint32(7);
    QDataStream in(payload);
    QString read;
    qint32 after = 0;
    ASSERT_TRUE(answer_checks::readBoundedWords(in, &read));
    in >> after;
    EXPECT_EQ(read, row.clean);
    EXPECT_EQ(after, 7) << "what follows the words is read where it lies";
  }

  // 4 million characters: cut to the bound, ending in "...".
  QByteArray payload;
  {
    QDataStream out(&payload, QIODevice::WriteOnly);
    out << QString(4'000'000, QChar(0x00E9)) << qint32(7);
  }
  QDataStream in(payload);
  QString read;
  qint32 after = 0;
  ASSERT_TRUE(answer_checks::readBoundedWords(in, &read));
  in >> after;
  EXPECT_EQ(read.size(), answer_checks::kMaxReaderWordsChars);
  EXPECT_TRUE(read.endsWith("...")) << qPrintable(read.right(10));
  EXPECT_EQ(after, 7);

  // A length past the bytes there are, and an odd length: refused.
  for (const QByteArray& bad : {QByteArray("\x10\0\0\0abcd", 8), QByteArray("\0\0\0\x03" "abc", 7)}) {
    QDataStream s(bad);
    QString words;
    EXPECT_FALSE(answer_checks::readBoundedWords(s, &words));
    EXPECT_NE(s.status(), QDataStream::Ok);
  }
}

// A sound's tags and codec name as the application reads a reply: the count
// and each text's length checked as they are read, nothing made past the bounds
// (a flood of tags is refused on its count before one is made; an over-long
// text is named, only its bound's head copied); a count or length the bytes
// cannot hold is a reply that cannot be read.
TEST_F(AnswerChecksTest, ASoundsTagsAndCodecNameAreReadBoundedAsRead) {
  using answer_checks::kMaxTagKeyChars, answer_checks::kMaxTagValueChars, answer_checks::kMaxTags;
  AudioFileInfo honest;
  honest.hasAudio = true;
  honest.duration = 1.0;
  honest.sampleRate = 44100;
  honest.channels = 2;
  honest.codecName = "pcm_s16le";
  // The honest reply with `writeTags` in place of its empty map (its last
  // four bytes).
  const auto reply = [&](const std::function<void(QDataStream&)>& writeTags) {
    QByteArray out = decode_protocol::encodeSoundReply(honest, {});
    out.chop(4);
    QDataStream s(&out, QIODevice::WriteOnly | QIODevice::Append);
    s.setVersion(QDataStream::Qt_6_0);
    writeTags(s);
    return out;
  };
  // `count` tags, the first of key and value `keyChars` and `valueChars` long.
  const auto tags = [&](quint32 count, int keyChars = 1, int valueChars = 1) {
    return reply([=](QDataStream& s) {
      s << count;
      for (quint32 i = 0; i < count; ++i)
        s << (i == 0 ? QString(keyChars, 'k') : QString::number(i)) << QString(i == 0 ? valueChars : 1, 'v');
    });
  };
  // A text's length (bytes) written with fewer bytes after it.
  const auto cutText = reply([](QDataStream& s) { s << quint32(1) << QString("title") << quint32(2000) << quint32(0); });
  const auto oddText = reply([](QDataStream& s) { s << quint32(1) << QString("title") << quint32(3) << quint32(0); });
  const auto countPastBytes = reply([](QDataStream& s) { s << quint32(1'000) << QString("a") << QString("b"); });
  const auto allOnes = reply([](QDataStream& s) { s << quint32(0xFFFFFFFFu); });
  AudioFileInfo longName = honest;
  longName.codecName = QString(4'000'000, 'c');
  const QByteArray codecFlood = decode_protocol::encodeSoundReply(longName, {});
  const struct {
    const char* name;
    QByteArray payload;
    bool read;       // the reply can be read at all
    QString wrong;   // what is named out of range
    int kept;        // tags made
  } rows[] = {
      {"a few", tags(3), true, {}, 3},
      {"at every bound", tags(kMaxTags, kMaxTagKeyChars, kMaxTagValueChars), true, {}, kMaxTags},
      {"one past the count", tags(kMaxTags + 1), true, "129 tags", 0},
      // 8 MiB of one-character keys and values.
      {"a flood", tags(699'050), true, "699050 tags", 0},
      {"a key too long", tags(2, kMaxTagKeyChars + 1), true, "a tag key of 257 characters", 0},
      {"a value too long", tags(2, 1, 1'000'000), true, "a tag value of 1000000 characters", 0},
      {"a text past the bytes", cutText, false, {}, 0},
      {"a text of an odd length", oddText, false, {}, 0},
      {"a count past the bytes", countPastBytes, false, {}, 0},
      {"a count of all ones", allOnes, false, {}, 0},
      {"a codec name too long", codecFlood, true, "a codec name of 4000000 characters", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    AudioFileInfo info;
    QString error, wrong;
    ASSERT_EQ(decode_protocol::decodeSoundReply(row.payload, &info, &error, &wrong), row.read);
    if (!row.read) continue;
    EXPECT_EQ(wrong, row.wrong);
    EXPECT_EQ(info.tags.size(), row.kept) << "nothing is made past the bounds";
    EXPECT_LE(info.codecName.size(), answer_checks::kMaxCodecNameChars);
    qsizetype chars = 0;
    for (auto it = info.tags.begin(); it != info.tags.end(); ++it) chars += it.key().size() + it.value().size();
    EXPECT_LE(chars, qsizetype(kMaxTags) * (kMaxTagKeyChars + kMaxTagValueChars));
    // Without a place to name the tags past their bounds, such a reply is
    // not read at all.
    AudioFileInfo plain;
    EXPECT_EQ(decode_protocol::decodeSoundReply(row.payload, &plain, &error), row.wrong.isEmpty());
  }
  // The honest encoding sends the first tags so bounded.
  AudioFileInfo many = honest;
  for (int i = 0; i < 300; ++i) many.tags.insert(QString("tag%1").arg(i, 3, 10, QChar('0')), QString(20'000, 'v'));
  AudioFileInfo read;
  QString error, wrong;
  ASSERT_TRUE(decode_protocol::decodeSoundReply(decode_protocol::encodeSoundReply(many, {}), &read, &error, &wrong));
  EXPECT_EQ(wrong, "");
  EXPECT_EQ(read.tags.size(), kMaxTags);
  EXPECT_EQ(read.tags.value("tag000").size(), kMaxTagValueChars);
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
      {"form", Picture, "pixels of a form it does not hand out (256)"},
      {"colour", Picture, "a colour description it does not give (7)"},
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
      {"tag-value", SoundProbe, "a tag value of 1000000 characters"},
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
  {
    // A picture of another size than the first: the stream stops in words
    // naming the clip, whatever the helper's reader made of it.
    QString error;
    auto stream = openClipStreamInHelper(lyingConfig("resize"), clip, QSize(160, 120), 2, &error);
    ASSERT_TRUE(stream) << qPrintable(error);
    ClipFrame frame;
    EXPECT_TRUE(stream->readNextFrame(&frame));
    EXPECT_TRUE(stream->readNextFrame(&frame));
    EXPECT_FALSE(stream->readNextFrame(&frame)) << "the third picture's size is refused";
    EXPECT_EQ(stream->status(), ClipStream::Status::Failed);
    EXPECT_TRUE(stream->readingStopped());
    EXPECT_TRUE(stream->errorString().contains(
        QString("The clip \"%1\" changes its picture size part-way (its pictures came at 160 x 120, then at 80 x 120 "
                "pixels)")
            .arg(clip)))
        << qPrintable(stream->errorString());
  }
  for (const auto& [lie, words] : std::vector<std::pair<QString, QString>>{
           {"inf", "a length of inf seconds"}, {"channels", "2147483647 channels"}, {"tags", "200002 tags"}}) {
    SCOPED_TRACE(qPrintable(lie));
    QString error;
    EXPECT_FALSE(openSoundStreamInHelper(lyingConfig(lie), song, {}, &error));
    EXPECT_TRUE(error.contains(refusal(song, words))) << qPrintable(error);
  }
}

// Every reply answers its request: a reply sent twice, one numbered for
// another request, and one sent before anything was asked are refused, the
// helper ended, and no spare answer is taken as the next request's. On the
// pool the file is refused in words that put it on the reader, not the
// file, and the next file (of another
// size) is read whole by a fresh helper; a stream stops for good at the
// third picture or block, never ending as complete with a picture too many.
TEST_F(AnswerChecksTest, AReplyThatAnswersNoRequestIsRefused) {
  const QString victim = writeFile(dir_.path(), "victim.jpg", jpegOf(quarters(64, 48), false));
  const QString fine = writeFile(dir_.path(), "fine.jpg", jpegOf(quarters(40, 30), false));
  const QString clip = makeStreamTestClip(dir_.path(), "victim.mp4");
  ASSERT_FALSE(clip.isEmpty());
  const QString song = dir_.filePath("victim.wav");
  ASSERT_TRUE(writeConstantWav(song, 0.5, 0.25f));
  const auto crashWords = [](const QString& path) {
    return QString("\"%1\" could not be read: its reader broke off or answered out of turn (the file may be fine; "
                   "trying again may work).")
        .arg(path);
  };
  for (const char* lie : {"twice", "number"}) {
    SCOPED_TRACE(lie);
    {
      DecodeHelperPool pool(lyingConfig(lie));
      const ImageResult refused = pool.decodeFile(victim, {});
      EXPECT_FALSE(refused.ok());
      EXPECT_TRUE(refused.error.contains(crashWords(victim))) << qPrintable(refused.error);
      EXPECT_EQ(pool.helpersRunning(), 0) << "the helper is ended";
      const ImageResult next = pool.decodeFile(fine, {});
      ASSERT_TRUE(next.ok()) << qPrintable(next.error);
      EXPECT_EQ(next.image.size(), QSize(40, 30)) << "its own picture, not one left over";
    }
    {
      QString error;
      auto stream = openClipStreamInHelper(lyingConfig(lie), clip, QSize(160, 120), 2, &error);
      ASSERT_TRUE(stream) << qPrintable(error);
      int pictures = 0;
      ClipFrame frame;
      while (stream->readNextFrame(&frame)) ++pictures;
      EXPECT_EQ(pictures, 2);
      EXPECT_EQ(stream->status(), ClipStream::Status::Failed);
      EXPECT_TRUE(stream->readingStopped());
      EXPECT_TRUE(stream->errorString().contains(crashWords(clip))) << qPrintable(stream->errorString());
    }
    {
      QString error;
      auto stream = openSoundStreamInHelper(lyingConfig(lie), song, {}, &error);
      ASSERT_TRUE(stream) << qPrintable(error);
      std::vector<float> samples(size_t(1000 * stream->format().channels));
      EXPECT_EQ(stream->read(samples.data(), 1000), 1000);
      EXPECT_EQ(stream->read(samples.data(), 1000), 1000);
      EXPECT_EQ(stream->read(samples.data(), 1000), 0) << "the third block is refused";
      EXPECT_TRUE(stream->readingStopped());
      EXPECT_TRUE(stream->errorString().contains(crashWords(song))) << qPrintable(stream->errorString());
    }
  }

  // A reply sent before any request: the helper is not taken as started.
  DecodeHelperPool pool(lyingConfig("unasked"));
  const ImageResult refused = pool.decodeFile(fine, {});
  EXPECT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error.contains("\"" + fine + "\" was not read") && refused.error.contains("did not start"))
      << qPrintable(refused.error);
  EXPECT_EQ(pool.helpersStarted(), 0);
  QString error;
  EXPECT_FALSE(openClipStreamInHelper(lyingConfig("unasked"), clip, QSize(160, 120), 2, &error));
  EXPECT_TRUE(error.contains("\"" + clip + "\" was not read") && error.contains("did not start")) << qPrintable(error);
}

// A quarter turn answered with pixels that are not the turned picture (the
// picture left upright the other way, rows shorter than its width, sides
// past what the reply file holds): the photo stays as it was and the
// refusal names it, for the edit road to tell the person. The helper
// answers pixels alone and the JPEG is made here, so no answer can carry
// other bytes into the photo. A picture whose size cannot be read from a
// JPEG header is not given to the helper to change.
TEST_F(AnswerChecksTest, AnEditAnsweredWithAnotherPictureLeavesThePhotoAsItWas) {
  // 640 x 480 stored, shown turned (Exif orientation 6): upright 480 x 640.
  const QByteArray bytes = withExif(jpegOf(quarters(640, 480), false), 6);
  const struct {
    const char* lie;
    const char* words;
  } rows[] = {{"edit-unturned", "a picture of 480 x 640 pixels, the wrong shape for the changed picture of 640 x 480 pixels"},
              {"short-rows", "rows of 2556 bytes for a picture 640 pixels wide"},
              {"overfill", "larger than the 640 x 480 pixels asked for"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.lie);
    const QString photo = writeFile(dir_.path(), QString("victim-%1.jpg").arg(row.lie), bytes);
    IsolatedDecoding isolated(lyingConfig(row.lie));
    QString error;
    EXPECT_FALSE(rotateImageFile(photo, &error));
    EXPECT_TRUE(error.contains(QString("\"%1\" could not be read: its reader answered what cannot be so (").arg(photo)) &&
                error.contains(row.words))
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

// A refusal of 1,800 characters of the helper's choosing, with line
// breaks, a terminal's escape sequences, tag characters and half a
// surrogate pair, reaches the person as a line or two naming the file in
// the application's words, on a decode and on an edit (whose photo stays as
// it was), with no tag character and no surrogate without its pair.
TEST_F(AnswerChecksTest, AHelpersWordsReachThePersonBoundedAndNamed) {
  const QByteArray bytes = jpegOf(quarters(64, 48), false);
  const QString photo = writeFile(dir_.path(), "victim.jpg", bytes);
  DecodeHelperPool::Config config = lyingConfig("words");
  DecodeHelperPool pool(config);
  const struct {
    const char* road;
    std::function<QString()> refusal;
    const char* outcome;
  } rows[] = {{"decode", [&] { return pool.decodeFile(photo, {}).error; }, "was not read"},
              {"edit", [&] { return pool.editPicture(photo, {}, {}, PictureEdit::quarterTurn()).error(); },
               "was left as it is"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.road);
    const QString error = row.refusal();
    const QString named = QString("The picture \"%1\" %2. ").arg(photo, row.outcome);
    EXPECT_TRUE(error.startsWith(named)) << qPrintable(error.left(400));
    EXPECT_LE(error.size(), named.size() + answer_checks::kMaxReaderWordsChars);
    EXPECT_TRUE(error.endsWith("...")) << qPrintable(error);
    EXPECT_TRUE(error.contains("Your files are lost")) << qPrintable(error);
    for (const char32_t c : error.toUcs4()) {
      EXPECT_NE(QChar::category(c), QChar::Other_Control) << "U+" << std::hex << int(c);
      EXPECT_NE(QChar::category(c), QChar::Other_Format) << "U+" << std::hex << int(c);
      EXPECT_NE(QChar::category(c), QChar::Other_Surrogate) << "U+" << std::hex << int(c);
    }
  }
  QFile file(photo);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), bytes) << "the photo is unchanged";
}

// A helper that breaks the protocol (descriptors on its reply, 65 of them,
// a reply sent twice or numbered for another request, a header claiming
// 1 GiB of payload, a refusal of 62 MB) is ended and told as the reader's
// doing, on each road: the file is not blamed, and the next file is read
// by a fresh helper.
TEST_F(AnswerChecksTest, AHelperBreakingTheProtocolIsToldAsTheReadersDoing) {
  const QString picture = writeFile(dir_.path(), "victim.jpg", jpegOf(quarters(64, 48), false));
  const QString song = dir_.filePath("victim.wav");
  ASSERT_TRUE(writeConstantWav(song, 0.2, 0.25f));
  const QString fine = writeFile(dir_.path(), "fine.jpg", jpegOf(quarters(40, 30), false));
  enum Road { Picture, ClipProbe, SoundProbe };
  const struct {
    const char* lie;
    Road road;
  } rows[] = {{"extra-fd", Picture},  {"extra-fd", ClipProbe}, {"extra-fd", SoundProbe}, {"many-fds", Picture},
              {"twice", Picture},     {"number", SoundProbe},  {"giant", Picture},       {"giant", ClipProbe},
              {"giant", SoundProbe},  {"flood", Picture}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.lie) + " " + std::to_string(row.road));
    DecodeHelperPool::Config config = lyingConfig(row.lie);
    config.bounds.memoryBytes = 512 * decode_helper::kMiB;  // room for the flood's words as the helper sends them
    DecodeHelperPool pool(config);
    QString error, subject;
    switch (row.road) {
      case Picture:
        subject = QString("The picture \"%1\"").arg(picture);
        error = pool.decodeFile(picture, {}).error;
        break;
      case ClipProbe:
        subject = QString("The clip \"%1\"").arg(song);
        EXPECT_FALSE(pool.probeClip(song, &error).hasVideo);
        break;
      case SoundProbe:
        subject = QString("The sound file \"%1\"").arg(song);
        EXPECT_FALSE(pool.probeSound(song, &error).hasAudio);
        break;
    }
    EXPECT_EQ(error.toStdString(), (subject + " could not be read: its reader broke off or answered out of turn (the "
                                              "file may be fine; trying again may work).")
                                       .toStdString());
    EXPECT_EQ(pool.helpersRunning(), 0) << "the helper is ended";
    const ImageResult next = pool.decodeFile(fine, {});
    ASSERT_TRUE(next.ok()) << qPrintable(next.error);
    EXPECT_EQ(next.image.size(), QSize(40, 30));
  }
}

}  // namespace

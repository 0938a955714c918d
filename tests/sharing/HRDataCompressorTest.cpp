// The zlib wrappers: round trips, pieces of any size, files and errors.

#include "TestSupport.h"

#include "sharing/HRDataDecompressor.h"
#include "sharing/SharingConstants.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace tessaly;

namespace {

// 50000 numbers from 0 to 999, each followed by a space (i=2 gives 15838 % 1000 = 838). The text
// repeats and is long enough to cross many pieces.
QByteArray sample() {
  QByteArray s;
  for (int i = 0; i < 50000; ++i) s += QByteArray::number(i * 7919 % 1000) + ' ';
  return s;
}

TEST(HRDataCompressor, RoundTripsInAnyPieceSize) {
  const QByteArray text = sample();
  ErrorPtr error;
  const QByteArray gz = HRDataCompressor::compressData(text, &error);
  ASSERT_FALSE(error);
  // The two gzip magic bytes start every gzip member.
  ASSERT_TRUE(gz.startsWith("\x1f\x8b"));
  // A fresh decompressor for each size, from single bytes up to the whole stream in one call.
  for (qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(4096), gz.size()}) {
    auto d = HRDataDecompressor::decompressor();
    QByteArray out;
    for (qsizetype at = 0; at < gz.size(); at += piece) {
      // std::min trims the last piece: for a size of 100 and pieces of 7, the call at 98 passes 2
      // bytes.
      out += d->uncompressBytes(gz.constData() + at, std::min(piece, gz.size() - at), &error);
      ASSERT_FALSE(error) << "piece " << piece;
    }
    EXPECT_EQ(out, text) << "piece " << piece;
  }
}

// A gzip stream of several members inflates whole, member after member, in
// pieces of any size; bytes after it that are not another member are an
// error, and so is a second member cut short.
TEST(HRDataCompressor, InflatesEveryMemberOfAGzipStream) {
  const QByteArray text = sample();
  ErrorPtr error;
  const QByteArray first = HRDataCompressor::compressData(text.left(1000), &error);
  const QByteArray second = HRDataCompressor::compressData(text.mid(1000), &error);
  const QByteArray both = first + second;
  for (qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(4096), both.size()}) {
    auto d = HRDataDecompressor::decompressor();
    QByteArray out;
    for (qsizetype at = 0; at < both.size(); at += piece) {
      out += d->uncompressBytes(both.constData() + at, std::min(piece, both.size() - at), &error);
      ASSERT_FALSE(error) << "piece " << piece;
      // Complete only between members, never inside one.
      if (at + piece < first.size()) EXPECT_FALSE(d->isComplete()) << "piece " << piece;
    }
    EXPECT_TRUE(d->isComplete()) << "piece " << piece;
    EXPECT_EQ(out, text) << "piece " << piece;
  }
  struct Case {
    const char* what;
    QByteArray data;
  };
  // Each case must give a null result and a compression error, not a partial output.
  const Case broken[] = {
      {"bytes that are not gzip after it", first + "junk"},
      {"a zlib stream after it", first + QByteArray::fromHex("789c030000000001")},
      {"a second member cut short", first + second.left(second.size() / 2)},
  };
  for (const auto& c : broken) {
    // Reset so each case is judged only by the error it sets itself.
    error.reset();
    EXPECT_TRUE(HRDataDecompressor::uncompressData(c.data, &error).isNull()) << c.what;
    ASSERT_TRUE(error) << c.what;
    EXPECT_EQ(error->code(), HRCompressionError) << c.what;
  }
}

TEST(HRDataCompressor, EmptyInputGivesNothingAndBadInputAnError) {
  ErrorPtr error;
  EXPECT_TRUE(HRDataCompressor::compressData({}, &error).isNull());
  EXPECT_TRUE(HRDataDecompressor::uncompressData({}, &error).isNull());
  // Empty input on either side returns null and leaves the error unset.
  EXPECT_FALSE(error);
  EXPECT_TRUE(HRDataDecompressor::uncompressData("definitely not deflate data", &error).isNull());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), HRCompressionError);
  EXPECT_TRUE(error->localizedDescription().startsWith("Decompression of data failed with code "));
}

TEST(HRDataCompressor, CompressesAndInflatesFiles) {
  const QString dir = test::freshDir("codec");
  QFile f(dir + "/plain.txt");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  const QByteArray text = sample().repeated(12);  // several 256 KiB chunks
  f.write(text);
  f.close();
  ErrorPtr error;
  ASSERT_TRUE(HRDataCompressor::compressDataFromFile(dir + "/plain.txt", dir + "/plain.gz", &error));
  ASSERT_TRUE(HRDataDecompressor::uncompressDataFromFile(dir + "/plain.gz", dir + "/back.txt", &error));
  QFile back(dir + "/back.txt");
  ASSERT_TRUE(back.open(QIODevice::ReadOnly));
  EXPECT_EQ(back.readAll(), text);

  // A missing source file fails with a message that names the path.
  EXPECT_FALSE(HRDataDecompressor::uncompressDataFromFile(dir + "/missing.gz", dir + "/x", &error));
  EXPECT_EQ(error->localizedDescription(), "Decompression of " + dir + "/missing.gz failed the file does not exist");
}

}  // namespace

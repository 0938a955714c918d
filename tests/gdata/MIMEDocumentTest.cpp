// Multipart documents: boundary choice, the body layout and its length, and
// the gather and read-monitor streams.

#include "gdata/httpfetcher/HFGatherInputStream.h"
#include "gdata/httpfetcher/HFMIMEDocument.h"
#include "gdata/httpfetcher/HFReadMonitorInputStream.h"

#include "TestSupport.h"

#include "PrintQt.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QRegularExpression>

#include <thread>

using namespace tessaly;

namespace {

// Reads until read() returns 0 or -1, in steps of `chunk` bytes, which must not exceed the 64-byte
// buffer.
QByteArray readAll(QIODevice& s, int chunk) {
  QByteArray out;
  char buf[64];
  for (;;) {
    qint64 n = s.read(buf, chunk);
    if (n <= 0) break;
    out.append(buf, n);
  }
  return out;
}

}  // namespace

// Headers are written in sorted order ("A-Header" before "content-type"), with the case of each
// name kept as given.
TEST(HFMIMEDocument, BodyLayoutLengthAndBoundary) {
  HFMIMEDocument doc;
  doc.addPartWithHeaders({{"content-type", "text/plain"}, {"A-Header", "1"}}, "first body");
  doc.addPartWithHeaders({{"Content-Type", "application/octet-stream"}}, QByteArray("\0\1\2", 3));
  std::unique_ptr<QIODevice> stream;
  qint64 length = 0;
  QString boundary;
  doc.generateInputStream(&stream, &length, &boundary);
  // No part contains the plain boundary text, so no suffix is added.
  EXPECT_EQ(boundary, "END_OF_PART");
  const QByteArray expected =
      "\r\n--END_OF_PART\r\nA-Header: 1\r\ncontent-type: text/plain\r\n\r\nfirst body"
      "\r\n--END_OF_PART\r\nContent-Type: application/octet-stream\r\n\r\n" + QByteArray("\0\1\2", 3) +
      "\r\n--END_OF_PART--\r\n";
  const qint64 a = doc.parts()[0]->length(), b = doc.parts()[1]->length();
  const qint64 sep = QByteArray("\r\n--END_OF_PART\r\n").size(), close = QByteArray("\r\n--END_OF_PART--\r\n").size();
  // The length is each part plus one 17-byte separator per part, plus the 19-byte closing
  // delimiter; each part's length already counts its headers.
  EXPECT_EQ(length, a + b + 2 * sep + close);
  ASSERT_TRUE(stream);
  // Chunks of 7 bytes make reads cross part and separator boundaries.
  EXPECT_EQ(readAll(*stream, 7), expected);
  EXPECT_EQ(length, expected.size());
}

TEST(HFMIMEDocument, BoundaryAvoidsPartContents) {
  HFMIMEDocument seeded;
  seeded.addPartWithHeaders({}, "contains END_OF_PART inside");
  // Seeding makes the suffix predictable, so the first candidate after the plain boundary is
  // _00000001.
  seeded.seedRandomWith(1);
  QString boundary;
  seeded.generateInputStream(nullptr, nullptr, &boundary);
  EXPECT_EQ(boundary, "END_OF_PART_00000001");

  HFMIMEDocument random;
  random.addPartWithHeaders({{"X", "END_OF_PART"}}, "body");
  random.generateInputStream(nullptr, nullptr, &boundary);
  // Without a seed, the suffix is eight lowercase hex digits.
  EXPECT_TRUE(QRegularExpression("^END_OF_PART_[0-9a-f]{8}$").match(boundary).hasMatch()) << boundary.toStdString();

  // When every candidate is taken, the fallback form is used untested.
  HFMIMEDocument crowded;
  QByteArray body = "END_OF_PART";
  // The body holds the plain boundary and the suffixes 00000001 to 00000009, so every candidate
  // from seed 1 onward is found in the contents.
  for (uint32_t i = 1; i <= 9; ++i) body += QStringLiteral(" END_OF_PART_%1").arg(i, 8, 16, QLatin1Char('0')).toUtf8();
  crowded.addPartWithHeaders({}, body);
  crowded.seedRandomWith(1);
  crowded.generateInputStream(nullptr, nullptr, &boundary);
  EXPECT_EQ(boundary, "0000000a_pelvanq_0000000b");
}

TEST(HFGatherInputStream, ReadsAcrossBlocksAndEnds) {
  auto empty = HFGatherInputStream::streamWithArray({});
  char buf[8];
  EXPECT_EQ(empty->read(buf, sizeof buf), 0);
  EXPECT_TRUE(empty->atEnd());

  // The empty block is skipped, and a 4-byte read spans "ab" and "cd".
  auto s = HFGatherInputStream::streamWithArray({"ab", "", "cde", "f"});
  EXPECT_EQ(s->bytesAvailable(), 6);
  EXPECT_EQ(s->read(buf, 4), 4);
  EXPECT_EQ(QByteArray(buf, 4), "abcd");
  EXPECT_EQ(s->read(buf, 8), 2);
  EXPECT_EQ(QByteArray(buf, 2), "ef");
  EXPECT_TRUE(s->atEnd());
  EXPECT_EQ(s->read(buf, 8), 0);
}

TEST(HFReadMonitorInputStream, ReportsReadsOnTheCreatingThread) {
  auto inner = std::make_unique<QBuffer>();
  inner->setData("hello world");
  inner->open(QIODevice::ReadOnly);
  auto monitor = HFReadMonitorInputStream::inputStreamWithStream(std::move(inner));
  QByteArray seen;
  std::thread::id reportedOn;
  monitor->setReadDelegate([&](HFReadMonitorInputStream&, const char* bytes, qint64 n) {
    seen.append(bytes, n);
    reportedOn = std::this_thread::get_id();
  });
  char buf[5];
  EXPECT_EQ(monitor->read(buf, 5), 5);
  EXPECT_EQ(seen, "hello");
  // The read on the other thread takes the remaining " world", and its report is posted back to
  // this thread.
  std::thread reader([&] {
    char other[16];
    monitor->read(other, sizeof other);
  });
  reader.join();
  EXPECT_EQ(seen, "hello");  // not yet: it is delivered on this thread's event loop
  // waitUntil must let this thread's event loop run for the posted report to arrive.
  EXPECT_TRUE(test::waitUntil([&] { return seen == "hello world"; }));
  EXPECT_EQ(reportedOn, std::this_thread::get_id());
}

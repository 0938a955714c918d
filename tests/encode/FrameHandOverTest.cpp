// The in-memory frame hand-over: the YUV converter's planes and the encoder
// buffer manager between a producer and a consumer thread.

#include "encode/EncoderBufferManager.h"
#include "encode/YUVConverterObject.h"
#include "platform/gl/GLContext.h"
#include "render/FrameBufferObject.h"

#include "../platform/gl/GLDriverPin.h"
#include "ExportTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>
#include <thread>

using namespace tessaly;

namespace {

// BT.601 video-range levels of an 8-bit colour, as the converter's program
// computes them.
struct Levels {
  int y, u, v;
};
Levels expectedLevels(const QColor& c) {
  const double r = c.redF(), g = c.greenF(), b = c.blueF();
  auto level = [](double v, double lo, double hi) { return int(std::lround(std::clamp(v, lo, hi) * 255.0)); };
  return {level(0.299 * r + 0.587 * g + 0.114 * b, 0.06274, 0.92156),
          level(-0.169 * r - 0.331 * g + 0.5 * b + 0.5, 0.06274, 0.93725),
          level(0.5 * r - 0.419 * g - 0.081 * b + 0.5, 0.06274, 0.93725)};
}

}  // namespace

TEST(YUVConverterObject, ConvertsAKnownFrameIntoTopDownI420Planes) {
  // A Documents file of the same name as the inspection file is not touched.
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  QDir().mkpath(documents);
  const QString userFile = documents + "/test.yuv";
  {
    QFile f(userFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("the user's own file");
  }

  const int width = 640, height = 360;
  const QColor colour(200, 60, 30);
  std::unique_ptr<GLContext> context = GLContext::create();
  ASSERT_TRUE(context && context->makeCurrent());
  {
    auto converter = std::make_shared<YUVConverterObject>(width, height);
    converter->setContext(context.get());
    converter->switchOffScreenFBO();
    ASSERT_TRUE(converter->fboY() && converter->fboUV());
    EXPECT_EQ(converter->nBytesPerPixel(), 4);
    EXPECT_EQ(converter->nYUVBUffSize(), unsigned(width * height * 3 / 2));
    EXPECT_EQ(converter->fboUV()->texWidth(), width / 2);
    EXPECT_EQ(converter->fboUV()->texHeight(), height / 2);

    // Making the buffers again at the same size keeps them.
    const auto fboY = converter->fboY();
    const auto fboUV = converter->fboUV();
    const auto* data = converter->pData().data();
    converter->InitBuffersWithWidth(width, height, true);
    EXPECT_EQ(converter->fboY(), fboY);
    EXPECT_EQ(converter->fboUV(), fboUV);
    EXPECT_EQ(converter->pData().data(), data);

    // One frame of one colour with a 2 x 2 white square at the top left.
    test::SolidColourDirector show({colour}, 2);
    show.setRgbConverterObject(converter);
    show.setNCurrentFrame(0);
    ASSERT_TRUE(show.playOneFrame());
    std::vector<std::uint8_t> frame(converter->nYUVBUffSize() + 16, 0xAB);
    ASSERT_TRUE(converter->convert(frame.data()));
    EXPECT_EQ(converter->pYUVBuff(), frame.data());
    show.setRgbConverterObject(nullptr);

    const Levels want = expectedLevels(colour);
    const Levels white = expectedLevels(Qt::white);
    const std::uint8_t* y = frame.data();
    const std::uint8_t* u = y + width * height;
    const std::uint8_t* v = u + (width / 2) * (height / 2);
    // Top-left is the white square, in every plane; rows run top down.
    EXPECT_NEAR(y[0], white.y, 2);
    EXPECT_NEAR(y[1], white.y, 2);
    EXPECT_NEAR(y[width], white.y, 2);
    EXPECT_NEAR(u[0], white.u, 2);
    EXPECT_NEAR(v[0], white.v, 2);
    // Elsewhere the colour; the bottom row too.
    for (const int at : {width * height / 2 + width / 2, width * (height - 1), width * height - 1})
      EXPECT_NEAR(y[at], want.y, 2) << at;
    for (const int at : {1, (width / 2) * (height / 4), (width / 2) * (height / 2) - 1}) {
      EXPECT_NEAR(u[at], want.u, 2) << at;
      EXPECT_NEAR(v[at], want.v, 2) << at;
    }
    // Nothing is written past the frame.
    EXPECT_EQ(frame[converter->nYUVBUffSize()], 0xAB);

    context->makeCurrent();
    converter.reset();
  }
  context.reset();
  test::pinGLDriver();

  // The inspection copy holds the frame; the user's file is as it was.
  EXPECT_EQ(QFileInfo(YUVConverterObject::yuvDataFilePath()).size(), width * height * 3 / 2);
  QFile f(userFile);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("the user's own file"));
}

TEST(EncoderBufferManager, PoolAndQueueKeepTheirOrderAndLimits) {
  EncoderBufferManager manager(64, 16);
  EXPECT_EQ(manager.uYUVBufferSize(), 64u);

  bool eof = true;
  EXPECT_EQ(manager.getDataFromPendingQueue(&eof), nullptr);
  EXPECT_FALSE(eof);
  EXPECT_EQ(manager.getDataFromPendingQueue(nullptr), nullptr);

  auto a = manager.allocYUVDataFromIdlePool();
  auto b = manager.allocYUVDataFromIdlePool();
  auto c = manager.allocYUVDataFromIdlePool();
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(manager.allocYUVDataFromIdlePool(), nullptr);  // a fourth
  EXPECT_EQ(a->size(), 64u);

  // A buffer shrunk while in use comes back at full length.
  a->resize(3);
  (*a)[0] = 1;
  EXPECT_TRUE(manager.freeYUVDataToIdelPool(a));
  auto again = manager.allocYUVDataFromIdlePool();
  EXPECT_EQ(again, a);
  EXPECT_EQ(again->size(), 64u);

  // Pending entries come out in order; the end mark gives nullptr and eof.
  manager.addDataToPendingQueue(c);
  manager.addDataToPendingQueue(b);
  manager.addEOFToPendingQueue();
  EXPECT_EQ(manager.getDataFromPendingQueue(&eof), c);
  EXPECT_FALSE(eof);
  EXPECT_EQ(manager.getDataFromPendingQueue(&eof), b);
  EXPECT_EQ(manager.getDataFromPendingQueue(&eof), nullptr);
  EXPECT_TRUE(eof);

  // A buffer is given back once; foreign and pending buffers are refused,
  // so none is ever handed to two users.
  EXPECT_TRUE(manager.freeYUVDataToIdelPool(b));
  EXPECT_FALSE(manager.freeYUVDataToIdelPool(b));
  EXPECT_FALSE(manager.freeYUVDataToIdelPool(std::make_shared<std::vector<std::uint8_t>>(64)));
  EXPECT_FALSE(manager.freeYUVDataToIdelPool(nullptr));
  manager.addDataToPendingQueue(c);
  EXPECT_FALSE(manager.freeYUVDataToIdelPool(c));
  EXPECT_EQ(manager.idleCount(), 1);
}

TEST(EncoderBufferManager, HandsEveryFrameBetweenTwoThreadsWithoutLossOrReuse) {
  constexpr int kFrames = 300;
  constexpr std::uint32_t kSize = 4096;
  EncoderBufferManager manager(kSize, 2048);
  std::atomic<int> inUse[3] = {0, 0, 0};
  std::vector<std::uint8_t*> identities;
  std::atomic<bool> reused{false};

  auto slot = [&](const EncoderFrameBuffer& b) {
    static std::mutex m;
    std::lock_guard lock(m);
    auto it = std::find(identities.begin(), identities.end(), b->data());
    if (it == identities.end()) {
      identities.push_back(b->data());
      it = identities.end() - 1;
    }
    return int(it - identities.begin());
  };

  std::thread producer([&] {
    for (int i = 0; i < kFrames; ++i) {
      EncoderFrameBuffer buffer;
      while (!(buffer = manager.allocYUVDataFromIdlePool())) std::this_thread::yield();
      const int s = slot(buffer);
      if (s >= 3 || inUse[s].fetch_add(1) != 0) reused = true;
      std::fill(buffer->begin(), buffer->end(), std::uint8_t(i));
      (*buffer)[0] = std::uint8_t(i >> 8);
      inUse[s].fetch_sub(1);
      manager.addDataToPendingQueue(buffer);
    }
    manager.addEOFToPendingQueue();
  });

  std::vector<int> received;
  bool eof = false;
  while (!eof) {
    EncoderFrameBuffer buffer = manager.getDataFromPendingQueue(&eof);
    if (!buffer) {
      std::this_thread::yield();
      continue;
    }
    const int s = slot(buffer);
    if (s >= 3 || inUse[s].fetch_add(1) != 0) reused = true;
    ASSERT_EQ(buffer->size(), kSize);
    const int lowByte = (*buffer)[kSize - 1];
    // Every byte but the first carries the frame's low byte: no half-filled
    // or overwritten frame reaches the consumer.
    EXPECT_TRUE(std::all_of(buffer->begin() + 1, buffer->end(), [&](std::uint8_t x) { return x == lowByte; }));
    received.push_back(((*buffer)[0] << 8) | lowByte);
    inUse[s].fetch_sub(1);
    EXPECT_TRUE(manager.freeYUVDataToIdelPool(buffer));
  }
  producer.join();

  EXPECT_FALSE(reused.load());
  ASSERT_EQ(int(received.size()), kFrames);
  for (int i = 0; i < kFrames; ++i) EXPECT_EQ(received[std::size_t(i)], i);
  EXPECT_EQ(identities.size(), 3u);
  EXPECT_EQ(manager.idleCount(), 3);
}

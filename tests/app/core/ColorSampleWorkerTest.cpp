// The colour panel's sample worker: the newest request wins over the ones
// waiting, the picture is decoded once per file as it is, and each sample
// is the picture recoloured and fitted into the preview frame.

#include "TestGate.h"
#include "TestSupport.h"

#include "app/ColorSampleWorker.h"
#include "model/ModelConstants.h"
#include "platform/image/PictureDecodeRoute.h"

#include <QDateTime>
#include <QFile>
#include <QImage>

#include <condition_variable>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

namespace tessaly {
namespace {

// Decodes in process; while held, a decode waits for release().
class HeldDecodes {
 public:
  HeldDecodes() {
    auto decoders = std::make_shared<PictureDecodeRoute::Decoders>();
    decoders->file = [this](const QString& path, const DecodeOptions& options) {
      gate_.pass();
      return ImageDecoder::decodeFile(path, options);
    };
    decoders->data = [](const QByteArray& bytes, const DecodeOptions& options, const QString& hint) {
      return ImageDecoder::decodeData(bytes, options, hint);
    };
    previous_ = PictureDecodeRoute::install(std::move(decoders));
  }
  ~HeldDecodes() {
    release();
    PictureDecodeRoute::install(std::move(previous_));
  }
  void hold() { gate_.shut(); }
  bool waitUntilWaiting() { return gate_.waitUntilWaiting(); }
  void release() { gate_.open(); }

 private:
  test::Gate gate_;
  std::shared_ptr<const PictureDecodeRoute::Decoders> previous_;
};

// The samples made, in order.
struct Made {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<ColorSampleWorker::Sample> samples;
  void add(ColorSampleWorker::Sample sample) {
    std::lock_guard lock(mutex);
    samples.push_back(std::move(sample));
    arrived.notify_all();
  }
  bool waitFor(std::size_t count) {
    std::unique_lock lock(mutex);
    return arrived.wait_for(lock, test::hangGuard(std::chrono::seconds(60)), [&] { return samples.size() >= count; });
  }
  std::vector<quint64> generations() {
    std::lock_guard lock(mutex);
    std::vector<quint64> out;
    for (const auto& sample : samples) out.push_back(sample.generation);
    return out;
  }
};

TEST(ColorSampleWorker, TheNewestRequestWinsAndThePictureIsDecodedOncePerFile) {
  const QString folder = test::freshDir("samples");
  const QString path = folder + "/red.jpg";
  QImage red(1600, 1200, QImage::Format_RGB32);
  red.fill(QColor(220, 30, 30));
  ASSERT_TRUE(red.save(path));
  const QSize view(320, 180);
  const QVariantMap grey{{model::kAdjustSaturation, 0.0}};
  const QVariantMap neutral;

  HeldDecodes decodes;
  Made made;
  ColorSampleWorker worker([&](ColorSampleWorker::Sample sample) { made.add(std::move(sample)); });

  // While the first is being made, three more are asked: only the last is made.
  decodes.hold();
  worker.ask({1, path, view, neutral});
  ASSERT_TRUE(decodes.waitUntilWaiting());
  for (quint64 g = 2; g <= 4; ++g) worker.ask({g, path, view, g == 4 ? grey : neutral});
  decodes.release();
  ASSERT_TRUE(made.waitFor(2));
  EXPECT_EQ(made.generations(), (std::vector<quint64>{1, 4}));
  EXPECT_EQ(worker.decodes(), 1);
  {
    std::lock_guard lock(made.mutex);
    const ColorSampleWorker::Sample& last = made.samples.back();
    EXPECT_EQ(last.frame.size(), view);
    EXPECT_EQ(last.picture.size(), QSize(240, 180)) << "fitted into the preview";
    const QColor colour = last.picture.pixelColor(120, 90);
    EXPECT_NEAR(colour.red(), colour.blue(), 6) << "the newest values: no saturation";
  }

  // The same file unchanged is not decoded again; changed, or let go of, it is.
  worker.ask({5, path, view, neutral});
  ASSERT_TRUE(made.waitFor(3));
  EXPECT_EQ(worker.decodes(), 1);
  {
    QFile touched(path);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(10), QFileDevice::FileModificationTime));
  }
  worker.ask({6, path, view, neutral});
  ASSERT_TRUE(made.waitFor(4));
  EXPECT_EQ(worker.decodes(), 2);
  worker.release();
  worker.ask({7, path, view, neutral});
  ASSERT_TRUE(made.waitFor(5));
  EXPECT_EQ(worker.decodes(), 3);

  // An unreadable picture gives a null sample, still reported.
  worker.ask({8, folder + "/missing.jpg", view, neutral});
  ASSERT_TRUE(made.waitFor(6));
  std::lock_guard lock(made.mutex);
  EXPECT_EQ(made.samples.back().generation, 8u);
  EXPECT_TRUE(made.samples.back().picture.isNull());
}

}  // namespace
}  // namespace tessaly

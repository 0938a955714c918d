// A slide's finished picture asked no larger than it is drawn: the photo is
// decoded at the bound, and its caption and theme decoration, laid out in
// the photo's own pixels, come out as the full-size picture scaled down.

#include "model/ModelConstants.h"
#include "model/SlideItem.h"
#include "model/SlidePicture.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowThemeManager.h"
#include "platform/image/PictureDecodeRoute.h"
#include "render/RenderHooks.h"

#include <gtest/gtest.h>

#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <mutex>
#include <vector>

namespace tessaly {
namespace {

using namespace model;

// The mean difference of two pictures of one size, over every channel of
// every pixel (0-255).
double meanDifference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  double sum = 0;
  for (int row = 0; row < x.height(); ++row) {
    const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col)
      sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
             std::abs(qBlue(p[col]) - qBlue(q[col])) + std::abs(qAlpha(p[col]) - qAlpha(q[col]));
  }
  return sum / (4.0 * x.width() * x.height());
}

// Records the largest side every picture decode is asked for.
class RecordingRoute {
 public:
  RecordingRoute() {
    auto decoders = std::make_shared<PictureDecodeRoute::Decoders>();
    decoders->file = [this](const QString& path, const DecodeOptions& options) {
      record(options.maxSide);
      return ImageDecoder::decodeFile(path, options);
    };
    decoders->data = [this](const QByteArray& bytes, const DecodeOptions& options, const QString& hint) {
      record(options.maxSide);
      return ImageDecoder::decodeData(bytes, options, hint);
    };
    previous_ = PictureDecodeRoute::install(decoders);
  }
  ~RecordingRoute() { PictureDecodeRoute::install(std::move(previous_)); }
  std::vector<int> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(asked_, {});
  }

 private:
  void record(int maxSide) {
    std::lock_guard lock(mutex_);
    asked_.push_back(maxSide);
  }
  std::mutex mutex_;
  std::vector<int> asked_;
  std::shared_ptr<const PictureDecodeRoute::Decoders> previous_;
};

TEST(BoundedSlidePictureTest, CaptionAndDecorationScaleWithThePhotoDecodedAtTheBound) {
  installSlidePictureHooks();
  // Slide pictures are named within the open project's bundle.
  ASSERT_TRUE(SlideshowProject::mainProject());
  QImage photo(1000, 700, QImage::Format_RGB32);
  {
    QPainter painter(&photo);
    QLinearGradient gradient(0, 0, 1000, 700);
    gradient.setColorAt(0, Qt::darkCyan);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(photo.rect(), gradient);
  }
  const QString name = "qmr_bounded.jpg";
  ASSERT_TRUE(photo.save(SlideshowProject::openProjectContentsPath() + "/" + name, "JPEG", 95));
  SlideItem plain;
  plain.setFileName(name);
  SlideItem captioned;
  captioned.setFileName(name);
  // A caption large on the photo, turned, so that a layout at the wrong
  // scale shows.
  captioned.setTextInfo({{kFontText, "Hello there"}, {kFontName, "DejaVuSans-Bold"}, {kFontSize, 110},
                         {kFontColor, QColor(Qt::red)}, {kFontPositionOffsetX, 70}, {kFontPositionOffsetY, -170},
                         {kFontAngle, 15}});
  // The wood frame, wide, with rounded corners and a shadow.
  QVariantMap framed = SlideshowThemeManager::themeNo12();
  QVariantMap frame = framed.value(kThemePhotoFrame).toMap();
  for (const char* key : {kFrameLeftPadding, kFrameRightPadding, kFrameTopPadding, kFrameBottomPadding})
    frame.insert(key, 85);
  frame.insert(kFrameRoundCorner, true);
  frame.insert(kFrameRoundCornerSize, 100);
  framed.insert(kThemePhotoFrame, frame);
  framed.insert(kThemePhotoShadow, QVariantMap{{kShadowNeed, true}, {kShadowOffset, 40}});

  const struct {
    const char* name;
    const SlideItem& slide;
    QVariantMap theme;
    int editingMode;
  } rows[] = {
      {"plain", plain, {}, 0},
      {"captioned", captioned, {}, 0},
      {"captioned, outlined for editing", captioned, {}, kStatusCaptionEditing},
      {"framed", plain, framed, 0},
      {"captioned and framed, sepia", captioned, [&] {
         QVariantMap theme = framed;
         theme.insert(kThemePhotoFilter, kFilterSepiaTone);
         return theme;
       }(), 0},
  };
  RecordingRoute route;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const QImage bounded = SlidePicture::finishedPicture(row.slide, row.theme, row.editingMode, 200);
    EXPECT_EQ(route.take(), std::vector<int>{200}) << "the photo is decoded at the bound, once";
    const QImage full = SlidePicture::finishedPicture(row.slide, row.theme, row.editingMode);
    EXPECT_EQ(route.take(), std::vector<int>{0});
    ASSERT_FALSE(bounded.isNull());
    // The full picture's size scaled by a fifth, within a pixel.
    EXPECT_NEAR(bounded.width(), full.width() / 5.0, 1.0);
    EXPECT_NEAR(bounded.height(), full.height() / 5.0, 1.0);
    const QImage expected = full.scaled(bounded.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(meanDifference(bounded, expected), 3.0);
  }
}

}  // namespace
}  // namespace tessaly

// The nine transitions drawn from a red outgoing slide to a blue incoming
// one at 0, 1/4, 1/2, 3/4 and the end of a 60-frame run; continuity with the
// slide's last photo frame; the manager's choices; retiming.

#include "RenderTestSupport.h"

#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "render/GLHeaders.h"
#include "render/RenderRandom.h"
#include "render/SlideFrameProvider.h"
#include "render/SlideshowImageObject.h"
#include "render/StageBackground.h"
#include "render/TextureObject.h"
#include "render/TransitionFrameBuffers.h"
#include "render/transitions/SlideshowTransition3DMove.h"
#include "render/transitions/SlideshowTransitionExchange3D.h"
#include "render/transitions/SlideshowTransitionFlipOver.h"
#include "render/transitions/SlideshowTransitionMask.h"
#include "render/transitions/SlideshowTransitionNivo.h"
#include "render/transitions/SlideshowTransitionNivoBox.h"
#include "render/transitions/TransitionManager.h"

#include <QLinearGradient>
#include <QPainter>

#include <functional>

namespace tessaly {
namespace {

using test::grabTarget;
using test::pixelIs;

constexpr int kW = 160, kH = 90;
constexpr int kFrames = 60;

class TransitionTest : public test::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    setRenderRandomSource([] { return 0; });
    project_ = SlideshowProject::mainProject();
    ASSERT_TRUE(project_);
    project_->slideshowArray().clear();
    background_.setTheme({{model::kThemeBackgroundID, StageBackground::kBlack}});
    for (SlideshowImageObject* object : {&current_, &next_}) object->setBackgrondRender(&background_);
    current_.setSlideItemData(test::stillSlide(test::solidImage(160, 90, Qt::red)));
    next_.setSlideItemData(test::stillSlide(test::solidImage(160, 90, Qt::blue)));
    for (SlideshowImageObject* object : {&current_, &next_}) object->setNTotalFrames(180);
    ASSERT_TRUE(output_.initFBOWithWidth(kW, kH));
  }
  void TearDown() override {
    setRenderRandomSource(nullptr);
    RenderTest::TearDown();
  }
  QImage frameAt(SlideshowTransition& transition, quint64 position, quint64 slideFrame = 150) {
    // Flat transitions are drawn into the output bound without its depth
    // buffer, as an export binds it.
    TransitionFrameBuffers::Output out{kW, kH, [this] { output_.switchToFBO(); },
                                       [this] { output_.switchToFBO(FrameBufferObject::Depth::Without); }};
    targets_.drawTransitionFrame(transition, current_, slideFrame, next_, position, &background_, out);
    return grabTarget(kW, kH);
  }

  std::shared_ptr<SlideshowProject> project_;
  StageBackground background_;
  SlideshowImageObject current_, next_;
  FrameBufferObject output_;
  TransitionFrameBuffers targets_;
  TransitionManager manager_;
};

struct Probe {
  int quarter;  // 0..4: the position is quarter x 60 / 4
  int x, y;
  QColor expected;
  int tolerance = 12;
};

struct Case {
  const char* name;
  int slot;
  std::function<void(SlideshowTransition&)> fix;  // fixes the random choices
  std::vector<Probe> probes;
  std::vector<int> mixedQuarters;  // quarters whose frame shows both pictures
};

const QColor kRed(Qt::red), kBlue(Qt::blue), kBlack(Qt::black);

std::vector<Case> cases() {
  return {
      {"Move in/out (to the right)", 0, [](SlideshowTransition& t) { static_cast<SlideshowTransition3DMove&>(t).setDir(0); },
       {{1, 80, 45, kRed}, {1, 8, 45, kBlack}, {2, 20, 45, kBlue}, {2, 80, 45, kBlack}, {2, 140, 45, kRed},
        {3, 80, 45, kBlue}, {3, 140, 45, kBlack}}, {}},
      {"Door", 1, nullptr, {{1, 20, 45, kRed}, {2, 80, 45, kBlue}, {2, 3, 45, kRed}, {3, 80, 45, kBlue}}, {2}},
      {"Flip Over", 2, [](SlideshowTransition& t) { static_cast<SlideshowTransitionFlipOver&>(t).setNdirection(2); },
       {{1, 80, 45, kRed}, {3, 80, 45, kBlue}}, {2}},
      {"Exchange", 3, [](SlideshowTransition& t) { static_cast<SlideshowTransitionExchange3D&>(t).setDirection(0); },
       {{1, 80, 45, kRed}, {2, 40, 45, kBlue}, {2, 120, 45, kRed}, {3, 80, 45, kBlue}}, {2}},
      // No sideways parting: the slides cover each other whole, the nearer on top.
      {"Exchange (depth only)", 3,
       [](SlideshowTransition& t) { static_cast<SlideshowTransitionExchange3D&>(t).setDirection(5); },
       {{1, 80, 45, kRed}, {3, 80, 45, kBlue}}, {}},
      // Remove mode, 8 rows leaving to the right, bottom row first.
      {"Slices", 4, nullptr,
       {{1, 80, 5, kRed}, {1, 80, 85, kBlue}, {2, 120, 5, kRed, 20}, {2, 80, 85, kBlue}, {3, 80, 5, kBlue},
        {3, 80, 85, kBlue}}, {1, 2}},
      // Colour tint (1.2, 1.0, 0.8) over the grey of the half-and-half mix.
      {"Colour blend", 5, nullptr, {{1, 80, 45, QColor(134, 32, 58)}, {2, 80, 45, QColor(63, 53, 42)}}, {}},
      // Columns left to right, each from the bottom.
      {"Boxes", 6, nullptr,
       {{1, 8, 45, kBlue}, {1, 150, 45, kRed}, {2, 60, 45, kBlue}, {2, 150, 45, kRed}, {3, 10, 45, kBlue},
        {3, 150, 5, kRed, 20}}, {1, 2, 3}},
      // Mask 01: a left-to-right ramp.
      {"Mask", 7, [](SlideshowTransition& t) { static_cast<SlideshowTransitionMask&>(t).initTransition(0); },
       {{1, 16, 45, kBlue}, {1, 96, 45, kRed}, {2, 48, 45, kBlue}, {2, 128, 45, kRed}, {3, 96, 45, kBlue},
        {3, 152, 45, kRed}}, {1, 2, 3}},
      {"Cross-fade", 8, nullptr,
       {{1, 80, 45, QColor(191, 0, 64)}, {2, 80, 45, QColor(128, 0, 128)}, {3, 80, 45, QColor(64, 0, 191)}}, {}},
  };
}

bool hasColour(const QImage& frame, const QColor& colour) {
  for (int y = 2; y < frame.height(); y += 4)
    for (int x = 2; x < frame.width(); x += 4)
      if (test::colorNear(frame.pixelColor(x, y), colour, 20)) return true;
  return false;
}

TEST_F(TransitionTest, EachTransitionGoesFromOutgoingToIncoming) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    SlideshowTransition& transition = *manager_.transitionAt(c.slot);
    transition.initTransition();
    if (c.fix) c.fix(transition);
    transition.setNTotalTransitionFrame(kFrames);
    const QImage first = frameAt(transition, 0);
    for (const QPoint p : {QPoint(5, 5), QPoint(80, 45), QPoint(154, 84), QPoint(154, 5), QPoint(5, 84)})
      EXPECT_TRUE(pixelIs(first, p.x(), p.y(), kRed, 20)) << "start";
    for (int quarter = 1; quarter <= 3; ++quarter) {
      const QImage frame = frameAt(transition, static_cast<quint64>(quarter * kFrames / 4));
      for (const Probe& probe : c.probes) {
        if (probe.quarter == quarter) {
          EXPECT_TRUE(pixelIs(frame, probe.x, probe.y, probe.expected, probe.tolerance)) << "quarter " << quarter;
        }
      }
      if (std::find(c.mixedQuarters.begin(), c.mixedQuarters.end(), quarter) != c.mixedQuarters.end()) {
        EXPECT_TRUE(hasColour(frame, kRed)) << "quarter " << quarter << " keeps some of the outgoing slide";
        EXPECT_TRUE(hasColour(frame, kBlue)) << "quarter " << quarter << " shows some of the incoming slide";
      }
    }
    const QImage last = frameAt(transition, kFrames);
    for (const QPoint p : {QPoint(5, 5), QPoint(80, 45), QPoint(154, 84), QPoint(154, 5), QPoint(5, 84)})
      EXPECT_TRUE(pixelIs(last, p.x(), p.y(), kBlue, 20)) << "end";
  }
}

TEST_F(TransitionTest, FirstTransitionFrameContinuesTheLastPhotoFrame) {
  // A slide with a gradient and a slow pan and zoom: its last photo frame,
  // drawn straight into the output, and the first frame of each transition
  // agree.
  QImage picture(320, 180, QImage::Format_RGB32);
  QPainter painter(&picture);
  QLinearGradient gradient(0, 0, 320, 180);
  gradient.setColorAt(0, Qt::red);
  gradient.setColorAt(1, Qt::yellow);
  painter.fillRect(picture.rect(), gradient);
  painter.end();
  SlideItemPtr slide = test::stillSlide(picture);
  slide->setPanStartPoint({0.0, 0.0});
  slide->setPanEndPoint({0.1, 0.05});
  slide->setZoomStart(1.0);
  slide->setZoomEnd(1.2);
  current_.setSlideItemData(slide);
  current_.initSlideshowParam();  // takes the slide's motion, as the director's hand-over does
  const quint64 lastPhotoFrame = 119;  // a first slide: photo frames 0..119, then 60 transition frames

  output_.switchToFBO();
  g_screenRatio.store(static_cast<float>(kW) / kH);
  current_.playSlideshow(lastPhotoFrame, 0, true, true);
  const QImage photo = grabTarget(kW, kH);

  for (int slot = 0; slot < TransitionManager::kSlotCount; ++slot) {
    SlideshowTransition& transition = *manager_.transitionAt(slot);
    transition.initTransition();
    transition.setNTotalTransitionFrame(kFrames);
    const QImage first = frameAt(transition, 0, lastPhotoFrame + 1);
    double total = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const QColor a = photo.pixelColor(x, y), b = first.pixelColor(x, y);
        total += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
      }
    EXPECT_LT(total / (kW * kH * 3), 3.0) << "slot " << slot;
  }
}

TEST_F(TransitionTest, GoldenFrames) {
  // Gradient slides make placement errors visible in the picture.
  const auto gradientSlide = [](const QColor& from, const QColor& to) {
    QImage picture(160, 90, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 160, 90);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(picture.rect(), gradient);
    painter.end();
    return test::stillSlide(picture);
  };
  current_.setSlideItemData(gradientSlide(Qt::red, Qt::yellow));
  next_.setSlideItemData(gradientSlide(Qt::blue, Qt::green));
  const struct {
    int slot;
    quint64 position;
    const char* name;
  } rows[] = {{6, 20, "transition_boxes"}, {1, 30, "transition_door"}, {2, 30, "transition_flip"}};
  for (const auto& row : rows) {
    SlideshowTransition& transition = *manager_.transitionAt(row.slot);
    transition.initTransition();
    if (row.slot == 2) static_cast<SlideshowTransitionFlipOver&>(transition).setNdirection(0);
    transition.setNTotalTransitionFrame(kFrames);
    frameAt(transition, 0);  // the boxes choose their order at the first frame
    EXPECT_TRUE(test::matchesGolden(frameAt(transition, row.position), row.name)) << row.name;
  }
}

TEST_F(TransitionTest, FrameBuffersFollowTheOutputSize) {
  SlideshowTransition& fade = *manager_.transitionAt(8);
  fade.setNTotalTransitionFrame(kFrames);
  frameAt(fade, 10);
  EXPECT_EQ(targets_.fboSlideOne().texWidth(), kW);
  EXPECT_EQ(targets_.fboSlideTwo().texHeight(), kH);
  // An export at another size gets frame buffers of its own size.
  FrameBufferObject big;
  ASSERT_TRUE(big.initFBOWithWidth(320, 180));
  TransitionFrameBuffers::Output out{320, 180, [&] { big.switchToFBO(); }, {}};
  targets_.drawTransitionFrame(fade, current_, 150, next_, 30, &background_, out);
  EXPECT_EQ(targets_.fboSlideOne().texWidth(), 320);
  EXPECT_EQ(targets_.fboSlideOne().texHeight(), 180);
  EXPECT_TRUE(pixelIs(grabTarget(320, 180), 300, 10, QColor(128, 0, 128)));
}

TEST_F(TransitionTest, ManagerChoosesBySlotTable) {
  const struct {
    const char* category;
    int index;
    int slot;
  } rows[] = {{"3D", 0, 1}, {"3D", 1, 2}, {"3D", 2, 3}, {"3D", 3, 0}, {"Blend", 0, 5},
              {"Blend", 1, 8}, {"Slices", 0, 4}, {"Slices", 1, 6}, {"Mask", 12, 7}};
  for (const auto& row : rows) {
    EXPECT_EQ(manager_.getTransitionByInfo({{"category", row.category}, {"index", row.index}}),
              manager_.transitionAt(row.slot))
        << row.category << " " << row.index;
  }
  // The picker's mask index 48 is mask picture 49.
  manager_.getTransitionByInfo({{"category", "Mask"}, {"index", 48}});
  EXPECT_EQ(static_cast<SlideshowTransitionMask*>(manager_.transitionAt(7))->maskNumber(), 49);
}

TEST_F(TransitionTest, RandomAndUnknownChoices) {
  // Out-of-range index: a random one (the fixed source picks slot 0), at 30
  // frames per second and half the project's transition frames.
  SlideshowTransition* t = manager_.getTransitionByInfo({{"category", "3D"}, {"index", 4}});
  EXPECT_EQ(t, manager_.transitionAt(0));
  EXPECT_EQ(t->nFrameRate(), 30);
  EXPECT_EQ(t->nTotalTransitionFrame(), project_->nTransitionDurationFrameCount() / 2);
  EXPECT_EQ(manager_.getTransitionByInfo({}), manager_.transitionAt(0));
  EXPECT_EQ(manager_.getTransitionByInfo({{"category", "Random"}}), manager_.transitionAt(0));

  // An unknown category gives Move in/out as it stands, not re-initialised.
  auto* move = static_cast<SlideshowTransition3DMove*>(manager_.transitionAt(0));
  move->setDir(7);
  EXPECT_EQ(manager_.getTransitionByInfo({{"category", "Sparkle"}, {"index", 0}}), move);
  EXPECT_EQ(move->dir(), 7);

  // A fresh transition lasts four seconds until its length is set.
  SlideshowTransition fresh;
  EXPECT_EQ(fresh.nTotalTransitionFrame(), 120);
}

TEST_F(TransitionTest, SliceOrdersAndBoxTimes) {
  // Slices are shuffled for directions 2 and 5 only.
  int call = 0;
  // setupData draws: reveal, vertical, direction, then the shuffle's numbers.
  setRenderRandomSource([&] { return (call++ == 2) ? 2 : 1; });
  SlideshowTransitionNivo shuffled;
  EXPECT_EQ(shuffled.dir(), 2);
  std::vector<int> order = shuffled.indexArray();
  std::vector<int> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_NE(order, sorted);
  call = 0;
  setRenderRandomSource([&] { return call++ == 2 ? 1 : 0; });
  SlideshowTransitionNivo ordered;
  EXPECT_EQ(ordered.dir(), 1);
  order = ordered.indexArray();
  sorted = order;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(order, sorted);

  // Boxes over 120 frames: a fade of 30 frames, starts 0, 1.875 ... 88.125.
  SlideshowTransitionNivoBox boxes;
  boxes.setNTotalTransitionFrame(120);
  EXPECT_FLOAT_EQ(boxes.blendFrameNum(), 30.0f);
  ASSERT_EQ(boxes.blendFactorArray().size(), 48u);
  EXPECT_FLOAT_EQ(boxes.blendFactorArray()[1], 1.875f);
  EXPECT_FLOAT_EQ(boxes.blendFactorArray()[47], 88.125f);

  // The spiral visits every box once, starting up the left column.
  std::vector<int> swirl = SlideshowTransitionNivoBox::swirlOrder();
  std::vector<int> places = swirl;
  std::sort(places.begin(), places.end());
  for (int i = 0; i < 48; ++i) EXPECT_EQ(places[static_cast<size_t>(i)], i);
  EXPECT_EQ(swirl[0 * 6 + 5], 5);   // column 0, top row
  EXPECT_EQ(swirl[1 * 6 + 5], 6);   // then along the top
  EXPECT_EQ(swirl[7 * 6 + 0], 17);  // down the right column to the bottom
}

TEST_F(TransitionTest, SlicesAreTimedWithTheSlidesOwnLength) {
  // Chosen with the default length, then given the slide's 90 frames: the
  // last row still travels at 2/3 of the run and is gone at its end.
  SlideshowTransitionNivo& slices = static_cast<SlideshowTransitionNivo&>(*manager_.transitionAt(4));
  slices.setNTotalTransitionFrame(30);
  slices.initTransition();  // remove mode, rows, in order
  slices.setNTotalTransitionFrame(90);
  frameAt(slices, 60);
  EXPECT_LT(std::abs(slices.slices().back().offset_X), 2.0f);
  EXPECT_GT(std::abs(slices.slices().back().offset_X), 0.0f);
  frameAt(slices, 89);
  EXPECT_FLOAT_EQ(std::abs(slices.slices().back().offset_X), 2.0f);
}

// Hands out one texture for every clip or composition slide.
class FixedFrameProvider : public SlideFrameProvider {
 public:
  SlideFrame frameForSlide(SlideItem& slide, quint64, double) override {
    SlideFrame frame;
    frame.texture = texture;
    frame.width = 160;
    frame.height = 90;
    frame.clipFrame = slide.itemType() == SlideItem::kItemTypeVideo;
    return frame;
  }
  std::uint32_t texture = 0;
};

TEST_F(TransitionTest, ClipAndCompositionSlidesMoveWithTheirOwnPicture) {
  // A green frame: A, R, G, B bytes for a clip; premultiplied RGBA for a
  // composition.
  const unsigned char argb[4] = {255, 0, 255, 0};
  const unsigned char rgba[4] = {0, 255, 0, 255};
  FixedFrameProvider provider;
  setSlideFrameProvider(&provider);
  for (const auto& [type, bytes] : {std::pair{SlideItem::kItemTypeVideo, argb},
                                    std::pair{SlideItem::kItemTypeQuartzComposer, rgba}}) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
    provider.texture = texture;
    SlideItemPtr slide = std::make_shared<SlideItem>();
    slide->setItemType(type);
    slide->setZoomStart(1.0);
    slide->setZoomEnd(1.0);
    current_.setSlideItemData(slide);
    current_.initSlideshowParam();  // takes the slide's kind, as the director's hand-over does
    for (int slot : {0, 3}) {  // Move in/out, Exchange
      SlideshowTransition& transition = *manager_.transitionAt(slot);
      transition.initTransition();
      transition.setNTotalTransitionFrame(kFrames);
      EXPECT_TRUE(pixelIs(frameAt(transition, 0), 80, 45, Qt::green)) << "type " << type << " slot " << slot;
    }
    glDeleteTextures(1, &texture);
  }
  setSlideFrameProvider(nullptr);
}

}  // namespace
}  // namespace tessaly

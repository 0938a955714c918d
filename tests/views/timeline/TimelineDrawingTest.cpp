#include "TimelineTestSupport.h"

#include "TestSupport.h"

#include "views/ThumbnailStore.h"
#include "views/panels/TransitionSelectViewController.h"
#include "views/timeline/TimelineImages.h"

#include <QImage>

using namespace tessaly;
using namespace tessaly::test;

namespace {

class TimelineDrawing : public TimelineFixture {
 protected:
  // The content view as drawn, and the colour at a document point.
  QImage draw() {
    QImage image(timeline.contentView()->size(), QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    timeline.contentView()->render(&image);
    return image;
  }
  QColor colourAt(const QImage& image, double x, double y) const {
    const QPointF p = timeline.contentView()->documentToView(QRectF(x, y, 0, 0)).topLeft();
    return image.pixelColor(static_cast<int>(p.x()), static_cast<int>(p.y()) - 1);
  }
  static bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 &&
           std::abs(a.blue() - b.blue()) <= 6;
  }
};

const QColor kGrey(54, 54, 54);
const QColor kTransitionBox(96, 96, 104);
const QColor kDiceFace(245, 245, 245);
const QColor kBoxFrame(120, 120, 126);
const QColor kSelectedFrame(242, 147, 0);
const QColor kBoxCard(70, 70, 74);

TEST_F(TimelineDrawing, CellsShowTheirPartsAsTheSlideHasThem) {
  const QString contents = freshDir("drawing");
  project->setStrMacProjectBundleContentsPath(contents);
  QImage red(80, 70, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(contents + "/thumb_1.jpg"));
  QList<SlideItemPtr>& slides = project->slideshowArray();
  slides[1]->setStrThumbFileName("thumb_1.jpg");
  slides[2]->setStrThumbFileName("thumb_missing.jpg");
  slides[2]->setTransitionInfo({{"name", "Nowhere"}, {"image_name", "no_such_icon.png"}});
  slides[3]->setItemType(SlideItem::kItemTypeVideo);
  project->setNCurrentSlideItem(1);
  // The first drawing asks for the thumbnails; the cells show them once
  // answered (a hang guard only).
  draw();
  ASSERT_TRUE(waitUntil([this] { return timeline.contentView()->thumbnails().pending() == 0; }, 60000));
  const QImage image = draw();

  struct Case {
    const char* what;
    double x, y;  // document point
    QColor expected;
  } cases[] = {
      {"the box frame of an unselected slide", 1, 120, kBoxFrame},
      {"the box frame of the selected slide", 170 + 1, 120, kSelectedFrame},
      {"a thumbnail that loads", 170 + 50, 120, QColor(Qt::red)},
      {"a missing thumbnail shows the box", 340 + 50, 120, kBoxCard},
      {"the transition box", 104 + 3, 120, kTransitionBox},
      {"the dice of a slide without a transition", 114 + 5, 120, kDiceFace},
      {"a transition whose icon is missing", 340 + 114 + 5, 120, kTransitionBox},
      {"no transition box after the last slide", 510 + 104 + 3, 120, kGrey},
      {"a clip's box has sprocket holes", 510 + 13, 160, QColor(20, 20, 20)},
      {"the photo label of a photo", 1, 65, QColor::fromRgbF(0.9f, 0.9f, 1.0f)},
      {"the photo label of a clip", 511, 65, QColor::fromRgbF(0.2f, 0.9f, 0.2f)},
      {"the transition label", 105, 86, QColor::fromRgbF(0.9f, 0.9f, 1.0f)},
      {"no transition label after the last slide", 510 + 105, 86, kGrey},
  };
  for (const Case& c : cases) {
    const QColor got = colourAt(image, c.x, c.y);
    EXPECT_TRUE(near(got, c.expected)) << c.what << ": got " << got.name().toStdString() << " expected "
                                       << c.expected.name().toStdString();
  }
}

TEST_F(TimelineDrawing, EveryOfferedTransitionShowsItsIcon) {
  const auto lists = TransitionSelectViewController::createTransitionArray();
  for (const QVariant& row : lists.allTransition + lists.arraySlicesBox) {
    const QString name = row.toMap().value("image_name").toString();
    EXPECT_FALSE(timelineImage(name).isNull()) << name.toStdString();
  }
  // A chosen transition's icon is drawn into its box, not left grey.
  project->slideshowArray()[0]->setTransitionInfo(lists.allTransition.at(1).toMap());  // flip over
  const QImage image = draw();
  const QColor middle = colourAt(image, 104 + 30, 120);
  EXPECT_FALSE(near(middle, kTransitionBox)) << middle.name().toStdString();
  EXPECT_FALSE(near(middle, kGrey)) << middle.name().toStdString();
}

TEST_F(TimelineDrawing, TheInsertGapOpensBeforeTheMarkedSlide) {
  TimelineContentView* content = timeline.contentView();
  content->setNTimelineViewState(1);
  content->setNInsertPositionIndex(1);
  QImage image = draw();
  const QColor marker(255, 200, 60);
  EXPECT_TRUE(near(colourAt(image, 170 + 50, 120), marker));        // the marker in the gap
  EXPECT_TRUE(near(colourAt(image, 340 + 1, 120), kBoxFrame));      // slide 1 moved a cell right
  EXPECT_TRUE(near(colourAt(image, 340 + 1, 65), QColor::fromRgbF(0.9f, 0.9f, 1.0f)));  // with its label

  // An empty project in the insert state still shows the marker at 0.
  project->slideshowArray().clear();
  content->setNInsertPositionIndex(TimelineGeometry::kInsertAfterLast);
  image = draw();
  EXPECT_TRUE(near(colourAt(image, 50, 120), marker));
}

TEST_F(TimelineDrawing, RulerStyleFillsCellsAndTilesThumbnails) {
  project->setNTimelineStyle(1);
  project->setNCurrentSlideItem(0);
  project->updateTimelineItemsPosition();
  const double width = project->slideshowArray()[1]->timelineRect().width();
  ASSERT_GT(width, 80);
  const QImage image = draw();
  EXPECT_TRUE(near(colourAt(image, 10, 80), QColor(Qt::yellow)));          // selected
  EXPECT_TRUE(near(colourAt(image, width + 10, 80), QColor(Qt::blue)));    // not selected
}

TEST_F(TimelineDrawing, DragPicturesHaveTheItemsSizes) {
  TimelineContentView* content = timeline.contentView();
  EXPECT_EQ(content->dragImageForItem(*project->slideshowArray()[0]).size(), QSize(170, 100));
  SlideItem text;
  text.setTimelineRect(QRectF(0, 175, 120.7, 20));
  EXPECT_EQ(content->dragImageForTextLayerItem(text).size(), QSize(120, 28));
  MusicItem sound;
  sound.setTimelineRect(QRectF(0, 45, 60, 20));
  EXPECT_EQ(content->dragImageForAudioLayerItem(sound).size(), QSize(60, 28));
}

}  // namespace

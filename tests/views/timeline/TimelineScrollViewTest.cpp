#include "TimelineTestSupport.h"

#include "platform/NotificationCenter.h"
#include "views/ViewsConstants.h"

#include "TestSupport.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

using namespace tessaly;
using namespace tessaly::test;
using tessaly::TimelineGeometry::kInsertAfterLast;

namespace {

struct Posted {
  QString name;
  int index;
  QVariantMap userInfo;
};

class TimelineClicks : public TimelineFixture {
 protected:
  void SetUp() override {
    TimelineFixture::SetUp();
    for (const char* name : {views::kNotifyTimelineCellClicked, views::kNotifyTimelineCellDurationClicked,
                             views::kNotifyTimelineCellTransitionClicked}) {
      guards.emplace_back(NotificationCenter::defaultCenter(),
                          NotificationCenter::defaultCenter().addObserver(
                              QString::fromLatin1(name), [this](const Notification& note) {
                                posted.push_back({note.name, note.object.toInt(), note.userInfo});
                              }));
    }
  }
  std::vector<ObserverGuard> guards;
  std::vector<Posted> posted;
};

TEST_F(TimelineClicks, EachPartOfACellAnnouncesItsOwnClick) {
  struct Case {
    const char* what;
    QPointF doc;
    const char* expected;  // null: nothing posted
    int index;
  } cases[] = {
      // Slide 1 spans x 170..340; its labels and icon lie inside its cell.
      {"transition duration label", {170 + 104 + 5, 90}, views::kNotifyTimelineCellDurationClicked, 1},
      {"photo duration label", {170 + 50, 70}, views::kNotifyTimelineCellDurationClicked, 1},
      {"photo duration label below the cell", {170 + 50, 65}, views::kNotifyTimelineCellDurationClicked, 1},
      {"transition icon", {170 + 130, 130}, views::kNotifyTimelineCellTransitionClicked, 1},
      {"cell body", {170 + 50, 130}, views::kNotifyTimelineCellClicked, 1},
      {"last cell", {3 * 170 + 10, 150}, views::kNotifyTimelineCellClicked, 3},
      {"past the last cell", {4 * 170 + 10, 130}, nullptr, -1},
      {"above the cells", {100, 200}, nullptr, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    posted.clear();
    project->setNCurrentSlideItem(0);
    click(at(c.doc.x(), c.doc.y()));
    if (!c.expected) {
      EXPECT_TRUE(posted.empty());
      EXPECT_EQ(project->nCurrentSlideItem(), 0u);
      continue;
    }
    ASSERT_EQ(posted.size(), 1u);  // the first hit ends the handling
    EXPECT_EQ(posted[0].name, QString::fromLatin1(c.expected));
    EXPECT_EQ(posted[0].index, c.index);
    EXPECT_EQ(project->nCurrentSlideItem(), static_cast<quint64>(c.index));
  }
}

TEST_F(TimelineClicks, ACellClickCarriesTheMouseAndItsDocumentLocation) {
  click(at(200, 120));
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_TRUE(posted[0].userInfo.contains(views::kKeyMouseEvent));
  const QPointF location = posted[0].userInfo.value(views::kKeyMouseLocation).toPointF();
  EXPECT_NEAR(location.x(), 200, 1);
  EXPECT_NEAR(location.y(), 120, 1);
}

TEST_F(TimelineClicks, ClicksSelectLayerItemsUnderThePointerOnly) {
  auto text = std::make_shared<SlideItem>();
  text->setTimelineRect(QRectF(50, 175, 100, 20));
  auto other = std::make_shared<SlideItem>();
  other->setTimelineRect(QRectF(300, 175, 100, 20));
  other->setBSelectedState(true);
  project->textLayerArray() = {text, other};
  auto sound = std::make_shared<MusicItem>();
  sound->setTimelineRect(QRectF(40, 45, 100, 20));
  project->audioLayerArray() = {sound};
  // Without a controller to place them, layer items keep their rectangles.

  click(at(60, 180));
  EXPECT_TRUE(text->bSelectedState());
  EXPECT_FALSE(other->bSelectedState());
  EXPECT_FALSE(sound->bSelectedState());
  EXPECT_TRUE(posted.empty());  // no slide there

  click(at(60, 50));
  EXPECT_FALSE(text->bSelectedState());
  EXPECT_TRUE(sound->bSelectedState());
}

// ---- Files dropped from the desktop ----------------------------------------------------

class TimelineFileDrops : public TimelineFixture {};

TEST_F(TimelineFileDrops, FilesGoToTheDelegateWithTheInsertIndexAtTheDropPoint) {
  struct Case {
    double x;
    int index;
  } cases[] = {{20, 0},
               {100, 1},                        // right half of the first cell: after it
               {175, 1},
               {3 * 170 + 20, 3},
               {4 * 170 - 20, kInsertAfterLast},  // right of the last slide: after it
               {4 * 170 + 20, kInsertAfterLast}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    controller.drops.clear();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/photos/a.jpg"), QUrl::fromLocalFile("/music/b.mp3")});
    EXPECT_EQ(dragOver(&data, {at(c.x, 120)}), Qt::CopyAction);
    ASSERT_EQ(controller.drops.size(), 1u);
    EXPECT_EQ(controller.drops[0].first, (QStringList{"/photos/a.jpg", "/music/b.mp3"}));  // passed on whole
    EXPECT_EQ(controller.drops[0].second, c.index);
    EXPECT_EQ(timeline.contentView()->nTimelineViewState(), 0);  // the marker is gone after the drop
  }
}

TEST_F(TimelineFileDrops, TheInsertIndexCountsTheScrolledPart) {
  timeline.horizontalScrollBar()->setValue(340);
  ASSERT_EQ(timeline.horizontalScrollBar()->value(), 340);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile("/photos/a.png")});
  dragOver(&data, {at(350, 120)});
  ASSERT_EQ(controller.drops.size(), 1u);
  EXPECT_EQ(controller.drops[0].second, 2);
}

TEST_F(TimelineFileDrops, OnlyLocalFilesAreHandedOnAndNoDelegateDropsSilently) {
  QMimeData mixed;
  mixed.setUrls({QUrl("https://example.invalid/x.jpg"), QUrl::fromLocalFile("/photos/c.jpg")});
  dragOver(&mixed, {at(20, 120)});
  ASSERT_EQ(controller.drops.size(), 1u);
  EXPECT_EQ(controller.drops[0].first, QStringList{"/photos/c.jpg"});

  QMimeData remoteOnly;
  remoteOnly.setUrls({QUrl("https://example.invalid/x.jpg")});
  dragOver(&remoteOnly, {at(20, 120)});
  EXPECT_EQ(controller.drops.size(), 1u);

  timeline.setDropDelegate(nullptr);
  EXPECT_EQ(dragOver(&mixed, {at(20, 120)}), Qt::CopyAction);  // still reported as taken
  EXPECT_EQ(controller.drops.size(), 1u);
}

TEST_F(TimelineFileDrops, WhetherADragCarriesPhotos) {
  struct Case {
    const char* what;
    std::function<void(QMimeData&)> fill;
    bool expected;
  } cases[] = {
      {"a slide", [](QMimeData& d) { d.setData(views::kTimelineCellDragType, {}); }, true},
      {"a text item", [](QMimeData& d) { d.setData(views::kTimelineTextDragType, {}); }, true},
      {"an audio item", [](QMimeData& d) { d.setData(views::kTimelineAudioDragType, {}); }, true},
      {"a song from the list", [](QMimeData& d) { d.setData(views::kTimelineBkMusicDragType, {}); }, true},
      {"a photo among songs",
       [](QMimeData& d) { d.setUrls({QUrl::fromLocalFile("/m/a.mp3"), QUrl::fromLocalFile("/p/B.JPG")}); }, true},
      {"a clip", [](QMimeData& d) { d.setUrls({QUrl::fromLocalFile("/v/c.MOV")}); }, true},
      {"songs only", [](QMimeData& d) { d.setUrls({QUrl::fromLocalFile("/m/a.mp3")}); }, false},
      {"no extension", [](QMimeData& d) { d.setUrls({QUrl::fromLocalFile("/p/jpg")}); }, false},
      {"an empty list", [](QMimeData& d) { d.setUrls({}); }, false},
      {"plain text", [](QMimeData& d) { d.setText("a.jpg"); }, false},
  };
  for (const Case& c : cases) {
    QMimeData data;
    c.fill(data);
    EXPECT_EQ(timeline.hasPhotoInDragging(&data), c.expected) << c.what;
  }
  EXPECT_FALSE(timeline.hasPhotoInDragging(nullptr));
}

TEST_F(TimelineFileDrops, DragsOfOtherKindsAreNotTaken) {
  QMimeData text;
  text.setText("a.jpg");
  QDragEnterEvent enter(at(200, 120).toPoint(), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(timeline.viewport(), &enter);
  EXPECT_FALSE(enter.isAccepted());
  EXPECT_FALSE(timeline.bDragging());

  // What is registered decides: without files, files are not taken.
  timeline.registerForDraggedTypes({views::kTimelineCellDragType});
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile("/p/a.jpg")});
  QDragEnterEvent fileEnter(at(200, 120).toPoint(), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(timeline.viewport(), &fileEnter);
  EXPECT_FALSE(fileEnter.isAccepted());
}

TEST_F(TimelineFileDrops, TheInsertMarkerFollowsTheDrag) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile("/p/a.jpg")});
  dragOver(&data, {at(200, 120), at(400, 120)}, /*drop=*/false);
  // Leaving puts the view back to normal; the last insert index stays known.
  EXPECT_EQ(timeline.contentView()->nTimelineViewState(), 0);
  EXPECT_EQ(timeline.nInsertItemIndex(), 2);
  EXPECT_FALSE(timeline.bDragging());
  EXPECT_FALSE(timeline.isAutoscrolling());

  QDragEnterEvent enter(at(200, 120).toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(timeline.viewport(), &enter);
  QDragMoveEvent move(at(200, 120).toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(timeline.viewport(), &move);
  EXPECT_TRUE(timeline.bDraggingHasPhoto());
  EXPECT_EQ(timeline.contentView()->nTimelineViewState(), 1);
  EXPECT_EQ(timeline.contentView()->nInsertPositionIndex(), 1u);
  QDragLeaveEvent leave;
  QApplication::sendEvent(timeline.viewport(), &leave);
}

TEST_F(TimelineFileDrops, AutoscrollRunsWhileADragWaitsNearAnEdge) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile("/p/a.jpg")});
  const int width = timeline.viewport()->width();
  QDragEnterEvent enter(QPoint(width - 2, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(timeline.viewport(), &enter);
  QDragMoveEvent move(QPoint(width - 2, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(timeline.viewport(), &move);
  ASSERT_TRUE(timeline.isAutoscrolling());
  const int expectedStep = TimelineGeometry::autoscrollStep(width - 2, width);
  ASSERT_GT(expectedStep, 0);
  EXPECT_TRUE(waitUntil([&] { return timeline.horizontalScrollBar()->value() >= 2 * expectedStep; }, 60000));

  // In the middle it holds still, tick after tick.
  QDragMoveEvent centre(QPoint(width / 2, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(timeline.viewport(), &centre);
  const int held = timeline.horizontalScrollBar()->value();
  auto* tick = timeline.findChild<QTimer*>("autoscroll");
  ASSERT_TRUE(tick);
  QSignalSpy ticks(tick, &QTimer::timeout);
  ASSERT_TRUE(waitUntil([&] { return ticks.count() >= 2; }, 60000));
  EXPECT_EQ(timeline.horizontalScrollBar()->value(), held);

  QDragLeaveEvent leave;
  QApplication::sendEvent(timeline.viewport(), &leave);
  EXPECT_FALSE(timeline.isAutoscrolling());
}

// ---- Moving slides and layer items -------------------------------------------------------

class TimelineMoves : public TimelineFixture {
 protected:
  void SetUp() override {
    TimelineFixture::SetUp();
    original = project->slideshowArray();
  }
  QList<SlideItemPtr> order(std::initializer_list<int> indexes) const {
    QList<SlideItemPtr> slides;
    for (int i : indexes) slides << original[i];
    return slides;
  }
  QList<SlideItemPtr> original;
};

TEST_F(TimelineMoves, ASlideDroppedOnTheTimelineMovesThereAndIsSaved) {
  struct Case {
    const char* what;
    int from;
    double dropX;  // document x; the dragged slide is out of the list meanwhile
    std::initializer_list<int> expected;
    int at;  // where the controller hears the slide went
  } cases[] = {
      {"first to third place", 0, 2 * 170 + 50, {1, 2, 0, 3}, 2},
      {"last to the front", 3, 30, {3, 0, 1, 2}, 0},
      {"second past the end", 1, 3 * 170 + 60, {0, 2, 3, 1}, 3},
      {"back onto its own place", 2, 2 * 170 + 50, {0, 1, 2, 3}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    project->slideshowArray() = original;
    project->updateTimelineItemsPosition();
    controller = {};
    timeline.session = [&](const QMimeData* data) {
      EXPECT_EQ(project->slideshowArray().size(), 3);  // out of the list during the drag
      EXPECT_EQ(timeline.draggingItem(), original[c.from]);
      return dragOver(data, {at(c.dropX, 120)});
    };
    const QPointF grab = at(c.from * 170 + 40, 120);
    pressAndDrag(grab, grab + QPointF(20, 0));
    EXPECT_EQ(timeline.sessions, 1);
    timeline.sessions = 0;
    EXPECT_EQ(project->slideshowArray(), order(c.expected));
    EXPECT_EQ(controller.stops, 1);           // playback stops before the list changes
    EXPECT_TRUE(controller.selections.empty());
    EXPECT_EQ(controller.moves, std::vector<int>{c.at});  // the controller selects the moved slide
    EXPECT_TRUE(project->bIsDirty());        // saving was asked for (this project has no bundle)
    EXPECT_EQ(timeline.draggingItem(), nullptr);
  }
}

TEST_F(TimelineMoves, ASlideReleasedOutsideLandsAtTheLastInsertPositionSelected) {
  struct Case {
    const char* what;
    std::vector<double> path;  // document x of the moves over the timeline before leaving it
    std::initializer_list<int> expected;
    int selected;
  } cases[] = {
      {"marker at the second place", {400, 200}, {1, 0, 2, 3}, 1},
      {"marker past the end", {600}, {1, 2, 3, 0}, 3},
      {"marker at the front", {10}, {0, 1, 2, 3}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    project->slideshowArray() = original;
    project->updateTimelineItemsPosition();
    controller = {};
    timeline.session = [&](const QMimeData* data) {
      std::vector<QPointF> positions;
      for (double x : c.path) positions.push_back(at(x, 120));
      dragOver(data, positions, /*drop=*/false);
      return Qt::IgnoreAction;
    };
    const QPointF grab = at(40, 120);
    pressAndDrag(grab, grab + QPointF(0, 20));
    EXPECT_EQ(project->slideshowArray(), order(c.expected));
    EXPECT_EQ(controller.selections, (std::vector<int>{-1, c.selected}));
  }
}

TEST_F(TimelineMoves, ASlideTakenByAnotherTargetComesBack) {
  // Some other drop target accepts the drag but knows nothing of slides:
  // the slide must not vanish with it.
  timeline.session = [&](const QMimeData* data) {
    dragOver(data, {at(200, 120)}, /*drop=*/false);
    return Qt::CopyAction;
  };
  const QPointF grab = at(3 * 170 + 40, 120);
  pressAndDrag(grab, grab + QPointF(20, 0));
  EXPECT_EQ(project->slideshowArray(), order({0, 3, 1, 2}));
  EXPECT_EQ(controller.selections, (std::vector<int>{-1, 1}));
}

TEST_F(TimelineMoves, ASlideTypeFromElsewhereAddsNothing) {
  QMimeData foreign;
  foreign.setData(views::kTimelineCellDragType, {});
  EXPECT_EQ(dragOver(&foreign, {at(200, 120)}), Qt::CopyAction);
  EXPECT_EQ(project->slideshowArray(), original);
  EXPECT_FALSE(project->bIsDirty());
}

TEST_F(TimelineMoves, APressThatMovesOnlyALittleIsAClick) {
  timeline.session = [](const QMimeData*) { return Qt::IgnoreAction; };
  const QPointF grab = at(200, 120);
  sendMouse(QEvent::MouseButtonPress, grab, Qt::LeftButton);
  sendMouse(QEvent::MouseMove, grab + QPointF(1, 0), Qt::LeftButton);
  sendMouse(QEvent::MouseButtonRelease, grab + QPointF(1, 0), Qt::NoButton);
  EXPECT_EQ(timeline.sessions, 0);
  EXPECT_EQ(project->nCurrentSlideItem(), 1u);
  EXPECT_EQ(project->slideshowArray(), original);
}

TEST_F(TimelineMoves, ADragOnEmptyTimelineStartsNothing) {
  const QPointF grab = at(4 * 170 + 40, 120);
  pressAndDrag(grab, grab + QPointF(20, 0));
  EXPECT_EQ(timeline.sessions, 0);
  EXPECT_FALSE(timeline.bDraggingHasPhoto());
  EXPECT_EQ(project->slideshowArray(), original);
}

TEST_F(TimelineMoves, LayerItemsMoveInTimeWhereTheyAreDropped) {
  struct Case {
    const char* what;
    bool text;
    double grabX;   // the item spans 100..200 in document x
    double dropX;
    float start;    // seconds at 28 points a second
  } cases[] = {
      {"text item later", true, 120, 400, (400 - 20) / 28.0f},
      {"audio item later", false, 150, 600, (600 - 50) / 28.0f},
      // Nothing clamps an item whose left edge passes the timeline's origin.
      {"text item before the origin", true, 180, 30, (30 - 80) / 28.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto text = std::make_shared<SlideItem>();
    text->setTimelineRect(QRectF(100, 175, 100, 20));
    auto sound = std::make_shared<MusicItem>();
    sound->setTimelineRect(QRectF(100, 45, 100, 20));
    auto otherSound = std::make_shared<MusicItem>();
    otherSound->setTimelineRect(QRectF(900, 45, 100, 20));
    otherSound->setBSelectedState(true);
    project->textLayerArray() = {text};
    project->audioLayerArray() = {otherSound, sound};

    timeline.session = [&](const QMimeData* data) {
      // Out of its list while dragged, with the layer cursor on show.
      EXPECT_EQ(c.text ? project->textLayerArray().size() : project->audioLayerArray().size() - 1, 0);
      dragOver(data, {at(c.dropX - 50, c.text ? 180 : 50), at(c.dropX, c.text ? 180 : 50)}, /*drop=*/false);
      EXPECT_EQ(timeline.contentView()->nTimelineViewState(), 0);
      QDragEnterEvent enter(at(c.dropX, 100).toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(timeline.viewport(), &enter);
      QDragMoveEvent move(at(c.dropX, 100).toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(timeline.viewport(), &move);
      EXPECT_EQ(timeline.contentView()->nTimelineViewState(), c.text ? 3 : 2);
      QDropEvent drop(at(c.dropX, 100), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(timeline.viewport(), &drop);
      return Qt::CopyAction;
    };
    const QPointF grab = at(c.grabX, c.text ? 185 : 55);
    pressAndDrag(grab, grab + QPointF(20, 0));
    ASSERT_EQ(timeline.sessions, 1);
    timeline.sessions = 0;
    if (c.text) {
      ASSERT_EQ(project->textLayerArray(), QList<SlideItemPtr>{text});
      EXPECT_NEAR(text->fSecStartTimePosition(), c.start, 1e-3);
      EXPECT_TRUE(text->bSelectedState());
    } else {
      ASSERT_EQ(project->audioLayerArray(), (QList<MusicItemPtr>{otherSound, sound}));
      EXPECT_NEAR(sound->fStartPosition(), c.start, 1e-3);
      EXPECT_TRUE(sound->bSelectedState());
      EXPECT_FALSE(otherSound->bSelectedState());  // one selection across both layers
    }
    EXPECT_EQ(timeline.contentView()->itemBeingDragging(), nullptr);
    EXPECT_EQ(timeline.contentView()->musicItemBeingDragging(), nullptr);
    EXPECT_EQ(project->slideshowArray(), original);
  }
}

TEST_F(TimelineMoves, ALayerItemReleasedOutsideGoesBackAtTheLastCursorPosition) {
  auto text = std::make_shared<SlideItem>();
  text->setTimelineRect(QRectF(100, 175, 100, 20));
  project->textLayerArray() = {text};
  timeline.session = [&](const QMimeData* data) {
    dragOver(data, {at(300, 180)}, /*drop=*/false);
    return Qt::IgnoreAction;
  };
  const QPointF grab = at(110, 185);
  pressAndDrag(grab, grab + QPointF(20, 0));
  ASSERT_EQ(project->textLayerArray(), QList<SlideItemPtr>{text});
  EXPECT_NEAR(text->fSecStartTimePosition(), (300 - 10) / 28.0f, 1e-3);
  EXPECT_TRUE(text->bSelectedState());
  // The drag picture leaves room for the item's pointer.
  EXPECT_EQ(timeline.lastImageSize, QSize(100, 28));
}

}  // namespace

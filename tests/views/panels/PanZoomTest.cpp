// The pan-and-zoom panel: what its controls post, and when they stay quiet.

#include "PanelsTestSupport.h"

#include "controls/RSCircularSlider.h"
#include "model/SlideshowProject.h"
#include "render/RenderConstants.h"
#include "views/ViewsConstants.h"
#include "views/panels/PanZoomObject.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSlider>
#include <QTest>

using namespace tessaly;
using namespace tessaly::views;

namespace {

// The pan-and-zoom note. Its object carries NAME and VALUE; posted() checks that no note carries
// userInfo.
const QString kPanZoomNote = QString::fromLatin1(render::kNotifyPanZoomChanged);

// (NAME, VALUE) of every pan-and-zoom notification, and that none carries
// user information.
std::vector<std::pair<QString, double>> posted(const test::NotificationLog& log) {
  // Each note's userInfo is checked here, so every test that reads posted() also asserts it is
  // empty.
  std::vector<std::pair<QString, double>> out;
  for (const Notification& note : log.named(kPanZoomNote)) {
    EXPECT_TRUE(note.userInfo.isEmpty());
    const QVariantMap object = note.object.toMap();
    out.emplace_back(object.value("NAME").toString(), object.value("VALUE").toDouble());
  }
  return out;
}

struct PanZoomFixture : ::testing::Test {
  std::shared_ptr<SlideshowProject> project = test::openBlankProject();
  PanZoomObject panZoom;
  test::NotificationLog log{{kPanZoomNote}};
  // awakeFromNib runs before each test so that the sliders, knob and buttons exist.
  void SetUp() override { panZoom.awakeFromNib(); }
};

}  // namespace

// A post happens only when the value differs from the last one posted. The first 60 posts, calling
// the slot again at 60 does not, 61 and then 60 both post, and the final slot call is silent:
// three posts in all.
TEST_F(PanZoomFixture, ZoomPostsOnlyChangesAndEntersPanZoomEditing) {
  QSlider* zoom = panZoom.scaleSlider();
  zoom->setValue(60);
  EXPECT_EQ(project->nCurrentStatus(), 3);
  panZoom.sliderScaleChanged();  // the same value again
  zoom->setValue(61);
  zoom->setValue(60);
  panZoom.sliderScaleChanged();
  using P = std::pair<QString, double>;
  EXPECT_EQ(posted(log), (std::vector<P>{{"SCALE", 60}, {"SCALE", 61}, {"SCALE", 60}}));
}

// The knob works in radians, and the posted rotation is its angle negated: 0.5 gives -0.5. Moving
// only the distance (10 to 35) posts nothing.
TEST_F(PanZoomFixture, RotationIsTheKnobsAngleInvertedAndIgnoresItsDistance) {
  RSCircularSlider* knob = panZoom.m_scaleSlider();
  EXPECT_EQ(knob->angleUnits(), int(RSCircularSlider::RSAngleRadians));
  knob->setAngle(0.5f, 10);
  panZoom.sliderChanged(knob);
  knob->setAngle(0.5f, 35);  // only the distance moved
  panZoom.sliderChanged(knob);
  // The linear slider shares the remembered rotation with the knob.
  panZoom.sliderRotateChanged(double(-0.5f));
  panZoom.sliderRotateChanged(1.25);
  using P = std::pair<QString, double>;
  // double(-0.5f) matches the float-to-double conversion the posted value went through.
  EXPECT_EQ(posted(log), (std::vector<P>{{"ROTATE", double(-0.5f)}, {"ROTATE", 1.25}}));
  EXPECT_EQ(project->nCurrentStatus(), 3);
}

TEST_F(PanZoomFixture, DraggingTheKnobSendsItsActionToThePanel) {
  RSCircularSlider* knob = panZoom.m_scaleSlider();
  panZoom.panzoomPanel()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(panZoom.panzoomPanel(), tessaly::test::hangGuardMs()));
  knob->resize(80, 80);
  // A press at the top middle of the 80x80 knob. The last post must equal the knob's resulting
  // angle negated.
  QTest::mousePress(knob, Qt::LeftButton, Qt::NoModifier, QPoint(40, 10));
  QTest::mouseRelease(knob, Qt::LeftButton, Qt::NoModifier, QPoint(40, 10));
  const auto notes = posted(log);
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.back().first, "ROTATE");
  float angle = 0;
  knob->getAngle(&angle, nullptr);
  EXPECT_DOUBLE_EQ(notes.back().second, double(-angle));
}

TEST_F(PanZoomFixture, StartAndEndArePostedOnEveryPressWithoutChangingTheMode) {
  // Starting from status 0, these buttons must leave it at 0.
  project->setNCurrentStatus(0);
  panZoom.setStartFrameButton()->click();
  panZoom.setStartFrameButton()->click();
  panZoom.setEndFrameButton()->click();
  panZoom.setEndFrameButton()->click();
  using P = std::pair<QString, double>;
  // START and END post on every press, even when repeated, always with value 0.
  EXPECT_EQ(posted(log), (std::vector<P>{{"START", 0}, {"START", 0}, {"END", 0}, {"END", 0}}));
  EXPECT_EQ(project->nCurrentStatus(), 0);
}

TEST_F(PanZoomFixture, OnlyThePanZoomToolOpensThePanel) {
  auto& center = NotificationCenter::defaultCenter();
  // The match is case-sensitive: "panzoom" opens nothing, and neither do the other tools.
  for (const char* other : {"Text", "Rotate", "ColorAdjust", "panzoom"}) {
    center.post(QString::fromLatin1(kNotifyToolboxButtonClicked), QString::fromLatin1(other));
  }
  EXPECT_FALSE(panZoom.panzoomPanel()->isVisible());
  EXPECT_EQ(project->nCurrentStatus(), 0);
  center.post(QString::fromLatin1(kNotifyToolboxButtonClicked), QStringLiteral("PanZoom"));
  EXPECT_TRUE(panZoom.panzoomPanel()->isVisible());
  EXPECT_EQ(project->nCurrentStatus(), 3);
  // Opening the panel enters status 3 but posts no pan-and-zoom note.
  EXPECT_TRUE(log.notes().empty()) << "opening posts nothing";
}

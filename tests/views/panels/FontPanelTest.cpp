// The font panel: the caption dictionary it posts for each kind of edit,
// loading a slide's caption, and the preview drags.

#include "PanelsTestSupport.h"

#include "controls/RSCircularSlider.h"
#include "model/SlideshowProject.h"
#include "platform/UserDefaults.h"
#include "render/RenderConstants.h"
#include "views/ViewsConstants.h"
#include "views/panels/ColorWell.h"
#include "views/panels/SlideFontEditorObject.h"
#include "views/panels/SlideFontWndController.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

using namespace tessaly;
using namespace tessaly::views;

namespace {

// The fixture's log listens only to this name, so last() and named() never see other notes.
const QString kFontNote = QString::fromLatin1(kNotifyFontInfoChanged);

// Posts a preview drag the way the renderer does. The panel adds each move to the caption's stored
// offsets, inverting the vertical one (see PreviewDragsAddUpTruncatedOffsets).
void drag(double dx, double dy) {
  NotificationCenter::defaultCenter().post(QString::fromLatin1(render::kNotifyTextPositionChanged),
                                           QVariantMap{{"deltaX", dx}, {"deltaY", dy}});
}

// Members are built in declaration order, so the project is already open when the panel is
// constructed, and the log starts empty before any edit.
struct FontFixture : ::testing::Test {
  std::shared_ptr<SlideshowProject> project = test::openBlankProject();
  SlideFontWndController panel;
  test::NotificationLog log{{kFontNote}};
  // Returns an empty map when nothing has been posted, so a missing post fails as an absent key
  // rather than indexing an empty vector.
  QVariantMap last() const {
    const auto notes = log.named(kFontNote);
    return notes.empty() ? QVariantMap() : notes.back().object.toMap();
  }
};

}  // namespace

TEST_F(FontFixture, EveryKeystrokePostsTheWholeCaption) {
  // Loading a caption must post nothing, so the first note below comes from a keystroke.
  panel.setFontDict({{"Text", "Hi"}, {"Usage", "Subtitle"}, {"FontSize", 36}, {"FontColor", QColor(Qt::red)}});
  EXPECT_TRUE(log.notes().empty()) << "loading a caption announces nothing";
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, tessaly::test::hangGuardMs()));
  panel.textField()->setFocus();
  // end(false) puts the cursor after "Hi" without selecting anything, so the typed characters are
  // appended rather than replacing the text.
  panel.textField()->end(false);
  QTest::keyClicks(panel.textField(), "!?");
  const auto notes = log.named(kFontNote);
  // One post per character: "!" gives "Hi!", then "?" gives "Hi!?".
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].object.toMap().value("Text").toString(), "Hi!");
  const QVariantMap caption = notes[1].object.toMap();
  EXPECT_EQ(caption.value("Text").toString(), "Hi!?");
  EXPECT_EQ(caption.value("Usage").toString(), "Subtitle") << "keys the panel does not write stay";
  EXPECT_EQ(caption.value("FontSize").toInt(), 36);
  // The loaded caption had no FontAngle, yet 0 appears: the panel writes its own value for every
  // key it controls.
  EXPECT_EQ(caption.value("FontAngle").toInt(), 0);
  EXPECT_EQ(caption.value("FontColor").value<QColor>(), QColor(Qt::red));
  // The loaded caption named no font, so the posted name is whatever the pop-up currently shows.
  EXPECT_EQ(caption.value("FontName").toString(), panel.mFontPopup()->currentText());
  EXPECT_TRUE(notes[1].userInfo.isEmpty());
  EXPECT_EQ(project->nCurrentStatus(), 2);
}

// Compass degrees go into the caption negated: 30 is stored as -30, and loading -30 puts the knob
// back at 30. Storing again gives -30 once more, so repeated round trips never flip the sign.
TEST_F(FontFixture, KnobAngleRoundTripsThroughTheCaption) {
  RSCircularSlider* knob = panel.m_angleCircleSlider();
  EXPECT_EQ(knob->angleUnits(), int(RSCircularSlider::RSAngleCompassDegrees));
  for (int degrees : {30, 45, 90, 270}) {
    knob->setAngle(float(degrees), 40);
    panel.sliderChanged(knob);
    const QVariantMap stored = last();
    EXPECT_EQ(stored.value("FontAngle").toInt(), -degrees);
    panel.setFontDict(stored);
    float shown = 0;
    knob->getAngle(&shown, nullptr);
    EXPECT_NEAR(shown, degrees, 1e-3);
    panel.sliderChanged(knob);
    EXPECT_EQ(last().value("FontAngle").toInt(), -degrees) << "storing again keeps " << degrees;
  }
}

TEST_F(FontFixture, LoadingKeepsTheColourWithoutOneAndEmptiesTheTextWithoutOne) {
  // The second load has neither Text nor FontColor. The text field is emptied, but the colour well
  // keeps blue.
  panel.setFontDict({{"Text", "Hello"}, {"FontColor", QColor(Qt::blue)}, {"FontSize", 40}});
  panel.setFontDict({{"FontSize", 24}});
  EXPECT_EQ(panel.fontColorWell()->color(), QColor(Qt::blue));
  EXPECT_TRUE(panel.textField()->text().isEmpty());
  EXPECT_EQ(panel.fontSizeSlider()->value(), 24);
  // Setting the slider's value is enough to post; no slot is called by hand. The post still
  // carries the colour that was kept.
  panel.fontSizeSlider()->setValue(30);
  EXPECT_EQ(last().value("FontSize").toInt(), 30);
  EXPECT_EQ(last().value("FontColor").value<QColor>(), QColor(Qt::blue));
}

// Each drag sets offset = truncate(stored offset + delta), with the vertical delta subtracted. X:
// 0+10.6 gives 10, then 10+10.6 gives 20 (not 21), then 20-0.5 = 19.5 gives 19. Y: 0-5.5 gives -5,
// then -5+7.9 = 2.9 gives 2.
TEST_F(FontFixture, PreviewDragsAddUpTruncatedOffsets) {
  drag(10.6, 0);
  EXPECT_EQ(last().value("FontPositionOffsetX").toInt(), 10);
  drag(10.6, 0);
  EXPECT_EQ(last().value("FontPositionOffsetX").toInt(), 20);
  drag(0, 5.5);
  EXPECT_EQ(last().value("FontPositionOffsetY").toInt(), -5) << "the vertical offset is stored inverted";
  drag(-0.5, -7.9);
  EXPECT_EQ(last().value("FontPositionOffsetX").toInt(), 19);
  EXPECT_EQ(last().value("FontPositionOffsetY").toInt(), 2);
  // Drags also put the project in status 2, the same status a caption post sets.
  EXPECT_EQ(project->nCurrentStatus(), 2);
}

TEST_F(FontFixture, ACaptionKeepsItsOwnFontAndPosition) {
  // Dragging another caption first must not carry over to this one.
  drag(50, 50);
  panel.setFontDict({{"Text", "B"}, {"FontName", "Some Family Not Installed"},
                     {"FontPositionOffsetX", 30}, {"FontPositionOffsetY", -12}});
  panel.textField()->setText("Bb");
  // Called directly so that the changed text is posted once and last() can be read.
  panel.SetFontInfo();
  // A family that is not installed is kept as loaded, rather than replaced by the pop-up's current
  // entry.
  EXPECT_EQ(last().value("FontName").toString(), "Some Family Not Installed");
  EXPECT_EQ(last().value("FontPositionOffsetX").toInt(), 30);
  // Starts from the loaded offsets: X 30+1 = 31, Y -12-2 = -14.
  drag(1, 2);
  EXPECT_EQ(last().value("FontPositionOffsetX").toInt(), 31);
  EXPECT_EQ(last().value("FontPositionOffsetY").toInt(), -14);
}

TEST_F(FontFixture, DoneLeavesCaptionEditingAndPostsOnceMore) {
  panel.show();
  panel.SetFontInfo();
  ASSERT_EQ(project->nCurrentStatus(), 2);
  // The log is cleared so that only the post made by Done is counted.
  log.clear();
  panel.doneButton()->click();
  EXPECT_EQ(project->nCurrentStatus(), 0);
  EXPECT_FALSE(panel.isVisible());
  EXPECT_EQ(log.named(kFontNote).size(), 1u);
}

// Arial Black is the starting entry and is left out of the order check; every other family must be
// in case-insensitive order.
TEST_F(FontFixture, PopUpListsFamiliesSortedAndStartsOnArialBlack) {
  QComboBox* popup = panel.mFontPopup();
  EXPECT_EQ(popup->currentText(), "Arial Black");
  QStringList listed;
  for (int i = 0; i < popup->count(); ++i) {
    if (popup->itemText(i) != "Arial Black") listed << popup->itemText(i);
  }
  QStringList sorted = listed;
  std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  EXPECT_EQ(listed, sorted);
}

TEST(FontEditor, TextToolOpensThePanelWithTheCaptionHandedOverEarlier) {
  const auto project = test::openBlankProject();
  // The default colour is set only around awakeFromNib. The green well below therefore shows the
  // default is read while the panel is built.
  UserDefaults::standard().setObject("FontTextColor", QColor(Qt::green));
  SlideFontEditorObject editor;
  // A caption handed over before awakeFromNib must appear once the panel exists.
  editor.setTextInfoDict({{"Text", "Before the panel"}});
  editor.awakeFromNib();
  UserDefaults::standard().removeObjectForKey("FontTextColor");
  SlideFontWndController* panel = editor.panelWndController();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->textField()->text(), "Before the panel");
  EXPECT_EQ(panel->fontColorWell()->color(), QColor(Qt::green));

  auto& center = NotificationCenter::defaultCenter();
  // A different tool hides the panel; only "Text" shows it and sets status 2.
  center.post(QString::fromLatin1(kNotifyToolboxButtonClicked), QStringLiteral("PanZoom"));
  EXPECT_FALSE(panel->isVisible());
  center.post(QString::fromLatin1(kNotifyToolboxButtonClicked), QStringLiteral("Text"));
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(project->nCurrentStatus(), 2);

  // Once the panel exists, a new caption reaches its text field at once.
  editor.setTextInfoDict({{"Text", "Next slide"}});
  EXPECT_EQ(panel->textField()->text(), "Next slide");
}

// The toolbox buttons and the colour-adjust window.

#include "PanelsTestSupport.h"

#include "model/SlideshowProject.h"
#include "views/ViewsConstants.h"
#include "views/panels/ColorAdjustObject.h"
#include "views/panels/PanelPlacement.h"
#include "views/panels/ToolboxObject.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSlider>

#include <algorithm>

using namespace tessaly;
using namespace tessaly::views;

namespace {

// Names of the note the toolbox buttons post and of the note the colour window posts.
const QString kToolNote = QString::fromLatin1(kNotifyToolboxButtonClicked);
const QString kColorNote = QString::fromLatin1(kNotifyColorAdjustChanged);

// The expected dictionary has one entry per adjustment; the neutral values are 1, 0 and 1.
QVariantMap colours(double saturation, double brightness, double contrast) {
  return {{"Saturation", saturation}, {"Brightness", brightness}, {"Contrast", contrast}};
}

// The posted dictionary, as doubles to two places (the sliders step in hundredths).
QVariantMap rounded(const QVariant& object) {
  QVariantMap out;
  const QVariantMap map = object.toMap();
  // For example, 1.4999 becomes round(149.99) / 100 = 1.5, so values posted from the sliders
  // compare exactly with the literals given to colours.
  for (auto it = map.begin(); it != map.end(); ++it) out.insert(it.key(), std::round(it->toDouble() * 100) / 100);
  return out;
}

}  // namespace

TEST(Toolbox, EachButtonPostsItsToolAndTheWindowToggles) {
  ToolboxObject toolbox;
  // awakeFromNib must run first, since it creates the toolbox window that the test reads next.
  toolbox.awakeFromNib();
  ToolboxWindowController* window = toolbox.toolboxController();
  ASSERT_TRUE(window);
  test::NotificationLog log({kToolNote});
  const std::pair<QPushButton*, const char*> table[] = {
      {window->rotateButton(), "Rotate"},
      {window->textButton(), "Text"},
      {window->panZoomButton(), "PanZoom"},
      {window->colorAdjustButton(), "ColorAdjust"},
  };
  // Each note carries the tool's name as its object, and the notes arrive in the order of the
  // clicks.
  for (const auto& [button, tool] : table) button->click();
  const auto notes = log.named(kToolNote);
  ASSERT_EQ(notes.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(notes[i].object.toString(), table[i].second);
    EXPECT_TRUE(notes[i].userInfo.isEmpty());
  }

  // The window starts hidden, and each post of the show-toolbar note flips whether it is visible.
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(toolbox.bShown());
  NotificationCenter::defaultCenter().post(QString::fromLatin1(kNotifyShowToolbarIconClick));
  EXPECT_TRUE(window->isVisible());
  NotificationCenter::defaultCenter().post(QString::fromLatin1(kNotifyShowToolbarIconClick));
  EXPECT_FALSE(window->isVisible());
}

// A floating window opens beside the main window: right of it when the screen has
// room, else left of it, else over it inside its right edge; never with the title bar
// off screen, over a part kept clear, or over a floating window already open.
TEST(Toolbox, OpensBesideTheMainWindowClearOfOthersAndOnScreen) {
  const QRect screen(0, 0, 1920, 1080);
  const QSize box(220, 190);
  const QRect maximised(0, 0, 1920, 1080);
  const QRect sideBar(1860, 30, 60, 700);
  const QRect toolbars(0, 730, 1920, 350);
  const struct {
    const char* what;
    QRect main;
    QList<QRect> open;
    QList<QRect> keepClear;
    QPoint expected;
  } table[] = {
      {"room on the right", QRect(400, 200, 1000, 700), {}, {}, QPoint(1408, 280)},
      {"maximised: inside the right edge", maximised, {}, {}, QPoint(1676, 80)},
      {"low: pulled up onto the screen, on the left", QRect(900, 950, 1000, 700), {}, {}, QPoint(672, 890)},
      {"above the screen: title bar kept on it", QRect(-300, -200, 800, 600), {}, {}, QPoint(508, 0)},
      {"second: below the first", QRect(400, 200, 1000, 700), {QRect(1408, 280, 220, 190)}, {}, QPoint(1408, 478)},
      {"column full: a second column",
       QRect(400, 200, 1000, 700),
       {QRect(1408, 280, 220, 400), QRect(1408, 688, 220, 300)},
       {},
       QPoint(1636, 280)},
      {"no room beside: over it, left of the side bar", maximised, {}, {sideBar, toolbars}, QPoint(1632, 80)},
      {"over it, below the first", maximised, {QRect(1632, 80, 220, 190)}, {sideBar, toolbars}, QPoint(1632, 278)},
      {"over it, column down to the toolbars: the next column",
       maximised,
       {QRect(1632, 80, 220, 400), QRect(1632, 488, 220, 200)},
       {sideBar, toolbars},
       QPoint(1404, 80)},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    const QPoint at = panelPlacement({row.main, screen, row.open, row.keepClear}, box);
    EXPECT_EQ(at, row.expected) << at.x() << "," << at.y();
    const QRect spot(at, box);
    // Whatever point is picked, the whole box must lie on the screen and touch no open window and
    // no area kept clear.
    EXPECT_TRUE(screen.contains(spot));
    for (const QRect& other : row.open + row.keepClear) EXPECT_FALSE(other.intersects(spot));
  }
}

// With no free spot left, each window cascades a title bar from the last, whole on the screen.
TEST(Toolbox, CascadesWhenNoSpotIsFree) {
  const QRect screen(0, 0, 1920, 1080);
  const QRect main(0, 0, 1920, 1080);
  const QRect everything(0, 0, 1920, 1080);  // kept clear: nothing is free
  QList<QRect> open;
  for (int i = 0; i < 4; ++i) {
    // The fifth field, 20, is the cascade step. Each new spot is added to open, so the next window
    // steps down from it. x stops at 1920 - 220 = 1700, so i = 2 gives 1700 and not 1716.
    const QPoint at = panelPlacement({main, screen, open, {everything}, 20}, QSize(220, 190));
    // A title bar lower each time; kept whole on the screen at its right edge.
    EXPECT_EQ(at, QPoint(std::min(1676 + 20 * i, 1920 - 220), 80 + 20 * i)) << i;
    EXPECT_TRUE(screen.contains(QRect(at, QSize(220, 190))));
    open << QRect(at, QSize(220, 190));
  }
}

// Members start in the order they are declared, so the blank project is open before the colour
// object is made. SetUp then calls awakeFromNib to create the window.
struct ColorFixture : ::testing::Test {
  std::shared_ptr<SlideshowProject> project = test::openBlankProject();
  ColorAdjustObject owner;
  ColorAdjustWindowController* window = nullptr;
  test::NotificationLog log{{kColorNote}};
  void SetUp() override {
    owner.awakeFromNib();
    window = owner.colorWndController();
    ASSERT_TRUE(window);
  }
};

TEST_F(ColorFixture, EverySliderPostsTheWholeDictionaryWithoutAction) {
  // The sliders count in hundredths (150 is 1.5, -20 is -0.2), and each move posts the whole
  // dictionary, including the values that did not change.
  window->slider1()->setValue(150);
  window->slider2()->setValue(-20);
  window->slider3()->setValue(300);
  const auto notes = log.named(kColorNote);
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(rounded(notes[0].object), colours(1.5, 0, 1));
  EXPECT_EQ(rounded(notes[1].object), colours(1.5, -0.2, 1));
  EXPECT_EQ(rounded(notes[2].object), colours(1.5, -0.2, 3));
  for (const Notification& note : notes) EXPECT_TRUE(note.userInfo.isEmpty());
}

TEST_F(ColorFixture, ResetPostsTheDefaultsAndPutsTheSlidersBack) {
  window->slider1()->setValue(30);
  window->slider3()->setValue(200);
  // Clearing the log drops the slider notes, so the single note left comes from the reset alone.
  log.clear();
  window->resetButton()->click();
  ASSERT_EQ(log.notes().size(), 1u);
  EXPECT_EQ(rounded(log.notes()[0].object), colours(1, 0, 1));
  EXPECT_TRUE(log.notes()[0].userInfo.isEmpty());
  EXPECT_EQ(window->slider1()->value(), 100);
  EXPECT_EQ(window->slider3()->value(), 100);
}

TEST_F(ColorFixture, OkCarriesTheActionClosesAndTheNextOpeningStartsNeutral) {
  // A tool note naming another tool leaves the colour window hidden; only "ColorAdjust" opens it.
  NotificationCenter::defaultCenter().post(kToolNote, QStringLiteral("Text"));
  EXPECT_FALSE(window->isVisible());
  NotificationCenter::defaultCenter().post(kToolNote, QStringLiteral("ColorAdjust"));
  EXPECT_TRUE(window->isVisible());
  window->slider2()->setValue(40);
  window->okButton()->click();
  const auto notes = log.named(kColorNote);
  // The first note comes from the slider; only the second, from OK, carries the Action entry.
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(rounded(notes[1].object), colours(1, 0.4, 1));
  EXPECT_EQ(notes[1].userInfo, (QVariantMap{{"Action", "OK"}}));
  EXPECT_FALSE(window->isVisible());

  // The adjustment is in the picture now; another slide starts from neutral.
  EXPECT_EQ(rounded(window->colorDict()), colours(1, 0, 1));
  EXPECT_EQ(window->slider2()->value(), 0);
  window->slider1()->setValue(90);
  EXPECT_EQ(rounded(log.named(kColorNote).back().object), colours(0.9, 0, 1));
}

TEST_F(ColorFixture, ClosingWithoutOkAppliesNothingAndKeepsTheValues) {
  NotificationCenter::defaultCenter().post(kToolNote, QStringLiteral("ColorAdjust"));
  window->slider1()->setValue(50);
  log.clear();
  // Closing the window without OK posts no note, and the slider values are still there the next
  // time it opens.
  window->close();
  EXPECT_TRUE(log.notes().empty());
  NotificationCenter::defaultCenter().post(kToolNote, QStringLiteral("ColorAdjust"));
  EXPECT_EQ(window->slider1()->value(), 50);
  EXPECT_EQ(rounded(window->colorDict()), colours(0.5, 0, 1));
}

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

using namespace tessaly;
using namespace tessaly::views;

namespace {

const QString kToolNote = QString::fromLatin1(kNotifyToolboxButtonClicked);
const QString kColorNote = QString::fromLatin1(kNotifyColorAdjustChanged);

QVariantMap colours(double saturation, double brightness, double contrast) {
  return {{"Saturation", saturation}, {"Brightness", brightness}, {"Contrast", contrast}};
}

// The posted dictionary, as doubles to two places (the sliders step in hundredths).
QVariantMap rounded(const QVariant& object) {
  QVariantMap out;
  const QVariantMap map = object.toMap();
  for (auto it = map.begin(); it != map.end(); ++it) out.insert(it.key(), std::round(it->toDouble() * 100) / 100);
  return out;
}

}  // namespace

TEST(Toolbox, EachButtonPostsItsToolAndTheWindowToggles) {
  ToolboxObject toolbox;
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
  for (const auto& [button, tool] : table) button->click();
  const auto notes = log.named(kToolNote);
  ASSERT_EQ(notes.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(notes[i].object.toString(), table[i].second);
    EXPECT_TRUE(notes[i].userInfo.isEmpty());
  }

  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(toolbox.bShown());
  NotificationCenter::defaultCenter().post(QString::fromLatin1(kNotifyShowToolbarIconClick));
  EXPECT_TRUE(window->isVisible());
  NotificationCenter::defaultCenter().post(QString::fromLatin1(kNotifyShowToolbarIconClick));
  EXPECT_FALSE(window->isVisible());
}

// A floating window first opens beside the main window: right of it when the screen has
// room, else inside its right edge; never with the title bar off screen.
TEST(Toolbox, FirstOpeningIsBesideTheMainWindowAndOnScreen) {
  const QRect screen(0, 0, 1920, 1080);
  const QSize box(220, 190);
  const struct {
    QRect main;
    QPoint expected;
  } table[] = {
      {QRect(400, 200, 1000, 700), QPoint(1408, 280)},   // room on the right
      {QRect(0, 0, 1920, 1080), QPoint(1676, 80)},       // maximised: inside the right edge
      {QRect(900, 950, 1000, 700), QPoint(1656, 890)},   // low and wide: pulled up onto the screen
      {QRect(-300, -200, 800, 600), QPoint(508, 0)},     // above the screen: title bar kept on it
  };
  for (const auto& row : table) {
    const QPoint at = panelPlacement(row.main, box, screen);
    EXPECT_EQ(at, row.expected) << row.main.x() << "," << row.main.y();
    EXPECT_TRUE(screen.contains(QRect(at, box))) << row.main.x() << "," << row.main.y();
  }
}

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
  log.clear();
  window->resetButton()->click();
  ASSERT_EQ(log.notes().size(), 1u);
  EXPECT_EQ(rounded(log.notes()[0].object), colours(1, 0, 1));
  EXPECT_TRUE(log.notes()[0].userInfo.isEmpty());
  EXPECT_EQ(window->slider1()->value(), 100);
  EXPECT_EQ(window->slider3()->value(), 100);
}

TEST_F(ColorFixture, OkCarriesTheActionClosesAndTheNextOpeningStartsNeutral) {
  NotificationCenter::defaultCenter().post(kToolNote, QStringLiteral("Text"));
  EXPECT_FALSE(window->isVisible());
  NotificationCenter::defaultCenter().post(kToolNote, QStringLiteral("ColorAdjust"));
  EXPECT_TRUE(window->isVisible());
  window->slider2()->setValue(40);
  window->okButton()->click();
  const auto notes = log.named(kColorNote);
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
  window->close();
  EXPECT_TRUE(log.notes().empty());
  NotificationCenter::defaultCenter().post(kToolNote, QStringLiteral("ColorAdjust"));
  EXPECT_EQ(window->slider1()->value(), 50);
  EXPECT_EQ(rounded(window->colorDict()), colours(0.5, 0, 1));
}

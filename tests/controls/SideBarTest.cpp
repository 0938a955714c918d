/*
 * Drives a shown side bar of three buttons through code and mouse clicks. Listener serves as the
 * delegate, recording the rows it is told of. It is also a target object whose slot is found by
 * name. The fixture builds and shows the bar before each test so clicks reach real cells.
 */
#include "controls/SDSideBar.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QTest>

using namespace tessaly;

namespace {

// Q_OBJECT gives the chosen slot the meta-object entry that setTarget looks up by name. The moc
// include at the end compiles it.
class Listener : public QObject, public SDSideBarDelegate {
  Q_OBJECT
 public:
  std::vector<qint64> delegateRows;
  int ownActions = 0;
  void sideBar(SDSideBar*, qint64 row) override { delegateRows.push_back(row); }
 public slots:
  void chosen(tessaly::SDSideBar*) { ++ownActions; }
};

QPixmap square(int side, Qt::GlobalColor colour) {
  QPixmap pixmap(side, side);
  pixmap.fill(colour);
  return pixmap;
}

struct SideBarFixture : ::testing::Test {
  Listener listener;
  SDSideBar bar;
  void SetUp() override {
    bar.resize(100, 400);
    bar.setSidebarDelegate(&listener);
    for (const char* title : {"Photos", "Videos", "Music"}) bar.addButtonWithTitle(title, square(32, Qt::white));
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar, tessaly::test::hangGuardMs()));
  }
  void clickRow(int row) {
    QAbstractButton* cell = bar.cellForItem(row);
    QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
  }
};

}  // namespace

TEST_F(SideBarFixture, SelectionClampsAndCellsAreLookedUpByRow) {
  EXPECT_EQ(bar.selectedIndex(), -1);
  bar.selectButtonAtRow(2);
  EXPECT_EQ(bar.selectedIndex(), 2);
  bar.selectButtonAtRow(3);
  EXPECT_EQ(bar.selectedIndex(), 0);
  EXPECT_EQ(bar.cellForItem(-1), nullptr);
  EXPECT_EQ(bar.cellForItem(3), nullptr);
  EXPECT_NE(bar.cellForItem(1), nullptr);
  EXPECT_TRUE(listener.delegateRows.empty()) << "selecting in code tells nobody";
}

TEST_F(SideBarFixture, ClicksGoToTheButtonsOwnActionOrTheDelegate) {
  clickRow(1);
  EXPECT_EQ(listener.delegateRows, (std::vector<qint64>{1}));
  EXPECT_EQ(bar.selectedIndex(), 1);
  clickRow(1);  // the button that is on stays on
  EXPECT_EQ(bar.selectedIndex(), 1);

  bar.setTarget(&listener, "chosen", 2);
  clickRow(2);
  EXPECT_EQ(listener.ownActions, 1);
  // The second click on row 1 also reached the delegate, so a size of 2 shows the row 2 click went
  // only to the target.
  EXPECT_EQ(listener.delegateRows.size(), 2u);

  // A target without the named method falls back to the delegate.
  bar.setTarget(&listener, "noSuchMethod", 0);
  clickRow(0);
  EXPECT_EQ(listener.delegateRows.back(), 0);

  // Unlike selectButtonAtRow, selectNext tells the delegate of the new row.
  bar.selectNext();
  EXPECT_EQ(bar.selectedIndex(), 1);
  EXPECT_EQ(listener.delegateRows.back(), 1);
  bar.selectPrev();
  // The second selectPrev starts at row 0 and leaves the selection there.
  bar.selectPrev();
  EXPECT_EQ(bar.selectedIndex(), 0);
}

TEST_F(SideBarFixture, LayoutModesAndTheSelectionPictureFollowResizes) {
  bar.setSelectionImage(square(10, Qt::red));
  bar.selectButtonAtRow(1);
  struct Case {
    quint64 mode;
    int matrixTop;
  } cases[] = {{SDLayoutTop, 0}, {SDLayoutCentre, 160}, {SDLayoutBottom, 320}};
  for (const Case& c : cases) {
    bar.setLayoutMode(c.mode);
    bar.resize(120, 500);
    EXPECT_EQ(bar.matrix()->geometry(), QRect(0, c.matrixTop, 120, 180)) << c.mode;
    bar.resize(100, 400);
  }
  bar.setLayoutMode(SDLayoutTop);
  // Beside button 1 (60-120 in the column), flush right, centred.
  EXPECT_EQ(bar.selectionImageView()->geometry(), QRect(90, 85, 10, 10));
}

TEST_F(SideBarFixture, NoNoiseWithoutNoiseAlpha) {
  (void)bar.grab();
  // Grabbing forces a paint. With no noise alpha set, that paint must not build the shared noise
  // picture.
  EXPECT_FALSE(SDSideBar::noisePictureMade());
  bar.setNoiseAlpha(0.1);
  (void)bar.grab();
  EXPECT_TRUE(SDSideBar::noisePictureMade());
}

#include "SideBarTest.moc"

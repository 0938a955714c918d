/*
 * Checks the side bar's pure layout helpers: where the button column's bottom sits, where the
 * selection picture goes and which row an index selects.
 */
#include "controls/SDSideBarLayout.h"

#include <gtest/gtest.h>

using namespace tessaly;

TEST(SideBarLayout, ButtonColumnSitsAtTopCentreOrBottom) {
  // 3 buttons of 60 in a 400-point bar; y grows upwards.
  EXPECT_DOUBLE_EQ(sdMatrixBottom(SDLayoutTop, 400, 180), 220);
  // Centred: (400 - 180) / 2 = 110.
  EXPECT_DOUBLE_EQ(sdMatrixBottom(SDLayoutCentre, 400, 180), 110);
  EXPECT_DOUBLE_EQ(sdMatrixBottom(SDLayoutBottom, 400, 180), 0);
}

TEST(SideBarLayout, SelectionPictureHugsTheRightEdgeOfTheButton) {
  EXPECT_EQ(sdSelectionPictureOrigin(QRectF(0, 120, 100, 60), QSizeF(10, 20)), QPointF(90, 140));
}

TEST(SideBarLayout, RowsPastTheLastSelectTheFirst) {
  EXPECT_EQ(sdRowToSelect(2, 3), 2u);
  EXPECT_EQ(sdRowToSelect(3, 3), 0u);
  EXPECT_EQ(sdRowToSelect(99, 3), 0u);
}

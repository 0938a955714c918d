// Built-in themes: the offered list, bad theme IDs, and the pan/zoom patterns
// drawn from an injected random source.

#include "model/ModelConstants.h"
#include "model/RandomSource.h"
#include "model/SlideItem.h"
#include "model/SlideshowThemeManager.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

using namespace model;

TEST(ThemeTest, ListOrderAndEntries) {
  SlideshowThemeManager manager;
  QList<int> ids;
  for (const QVariantMap& theme : manager.themeArray()) ids.append(theme.value(kThemeID).toInt());
  // IDs come in offered order, not numeric order: 6 to 12 sit between 1 and 2. A new manager
  // starts on theme 0.
  EXPECT_EQ(ids, (QList<int>{0, 1, 6, 7, 8, 9, 10, 11, 12, 2, 3, 4, 5}));
  EXPECT_EQ(manager.currentThemeID(), 0);

  // Indexed by list position, not ID: by the order above, position 7 holds ID 11.
  const QVariantMap wood = manager.themeArray()[7];
  EXPECT_EQ(wood.value(kThemeName).toString(), "Wood Frame");
  EXPECT_EQ(wood.value(kThemePhotoFrame).toMap().value(kFrameLeftPadding).toInt(), 65);
  EXPECT_EQ(wood.value(kThemePhotoFrame).toMap().value(kFramePatternName).toString(), "wood017.gif");
  const QVariantMap grayFrame = SlideshowThemeManager::themeNo9();
  EXPECT_EQ(grayFrame.value(kThemePhotoShadow).toMap().value(kShadowOffset).toInt(), 8);
  EXPECT_EQ(SlideshowThemeManager::themeNo11().value(kThemePhotoFilter).toString(), "Grayscale");
  EXPECT_TRUE(SlideshowThemeManager::themeNo8().value(kThemePhotoFrame).toMap().value(kFrameRoundCorner).toBool());
  // themeNo14 carries ID 13, so the function's number and the ID it returns differ here.
  EXPECT_EQ(SlideshowThemeManager::themeNo14().value(kThemeID).toInt(), 13);

  // Expected true only when the theme has a shadow or a frame; themeNo1 has neither.
  EXPECT_FALSE(SlideshowThemeManager::bNeedApplyTheme(SlideshowThemeManager::themeNo1()));
  EXPECT_TRUE(SlideshowThemeManager::bNeedApplyTheme(SlideshowThemeManager::themeNo5()));   // shadow
  EXPECT_TRUE(SlideshowThemeManager::bNeedApplyTheme(SlideshowThemeManager::themeNo10()));  // frame
}

TEST(ThemeTest, BadIDsCountAsThemeZeroAndAreStoredAsZero) {
  // None of these IDs is in the offered list; each must read as theme 0's dictionary.
  for (int id : {13, -1, 100}) {
    auto manager = std::make_shared<SlideshowThemeManager>();
    manager->setCurrentThemeID(id);
    EXPECT_EQ(manager->currentThemeDict().value(kThemeName).toString(), "Colorful Blur") << id;

    QString error;
    // Round trip through the keyed archiver: whatever bad ID was set, the unarchived manager
    // reports 0.
    const QByteArray data = KeyedArchiver::archivedData(CodingPtr(manager), &error);
    ASSERT_FALSE(data.isEmpty()) << error.toStdString();
    // dynamic_pointer_cast yields null if the archive decodes to another class, which the ASSERT
    // then reports.
    auto read = std::dynamic_pointer_cast<SlideshowThemeManager>(
        KeyedUnarchiver::unarchiveData(data, &error).value<CodingPtr>());
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(read->currentThemeID(), 0) << id;
  }
  SlideshowThemeManager manager;
  manager.setCurrentThemeID(5);
  EXPECT_EQ(manager.currentThemeDict().value(kThemeName).toString(), "vertical Move");
}

struct Motion {
  QPointF panStart, panEnd;
  double zoomStart, zoomEnd;
};

// Applies a theme to a fresh item while pinned feeds it the given draws, so the pattern chosen is
// repeatable. Items default to photos.
Motion applyTheme(int themeID, std::vector<quint32> draws, SlideItem::ItemType type = SlideItem::kItemTypePhoto) {
  SlideItem item;
  item.setItemType(type);
  SlideshowThemeManager manager;
  manager.setCurrentThemeID(themeID);
  ScopedRandomSource pinned(std::make_shared<FixedRandomSource>(std::move(draws)));
  manager.setSlideItemFromCurrentTheme(item);
  return {item.panStartPoint(), item.panEndPoint(), item.zoomStart(), item.zoomEnd()};
}

TEST(ThemeTest, PanPatternsFollowTheThemeRanges) {
  // The theme ranges are stored as float, so the expectations widen 0.4f to double rather than
  // writing 0.4.
  const double x = double(0.4f);  // "Horizontal Move"
  const double y = double(0.4f);  // "vertical Move"
  const double d = double(0.1f);  // "Dynamic", both axes
  const struct {
    int theme;
    quint32 draw;
    QPointF start, end;
  } rows[] = {
      {4, 0, {x, 0}, {0, 0}},  {4, 1, {-x, 0}, {0, 0}}, {4, 2, {0, 0}, {x, 0}},  {4, 3, {0, 0}, {-x, 0}},
      {4, 6, {0, 0}, {x, 0}},  // only four patterns: 6 mod 4
      {5, 0, {0, y}, {0, 0}},  {5, 1, {0, -y}, {0, 0}}, {5, 2, {0, 0}, {0, y}},  {5, 7, {0, 0}, {0, -y}},
      {3, 1, {-d, 0}, {0, 0}}, {3, 4, {0, d}, {0, 0}},  {3, 7, {0, 0}, {0, -d}},
      {2, 5, {0, 0}, {0, 0}},  // "Static": no pan whatever is drawn
  };
  for (const auto& row : rows) {
    // The first draw picks the pan pattern; the second, fixed at 0, feeds the zoom direction.
    const Motion m = applyTheme(row.theme, {row.draw, 0});
    EXPECT_EQ(m.panStart, row.start) << "theme " << row.theme << " draw " << row.draw;
    EXPECT_EQ(m.panEnd, row.end) << "theme " << row.theme << " draw " << row.draw;
  }
}

TEST(ThemeTest, ZoomDirectionAndSlideKinds) {
  // "Colorful Blur": zoom 1.1 / 0.8. An odd draw zooms in from the minimum.
  Motion m = applyTheme(0, {0, 1});
  EXPECT_DOUBLE_EQ(m.zoomStart, double(0.8f));
  EXPECT_DOUBLE_EQ(m.zoomEnd, double(1.1f));
  m = applyTheme(0, {0, 2});
  EXPECT_DOUBLE_EQ(m.zoomStart, double(1.1f));
  EXPECT_DOUBLE_EQ(m.zoomEnd, double(0.8f));
  // Theme 2 keeps zoom at 1 on both ends whatever is drawn.
  m = applyTheme(2, {3, 1});
  EXPECT_DOUBLE_EQ(m.zoomStart, 1.0);
  EXPECT_DOUBLE_EQ(m.zoomEnd, 1.0);

  // Clips keep their picture size; their pan is drawn as for photos.
  m = applyTheme(4, {1, 1}, SlideItem::kItemTypeVideo);
  EXPECT_EQ(m.panStart, QPointF(-double(0.4f), 0));
  EXPECT_DOUBLE_EQ(m.zoomStart, 1.0);
  EXPECT_DOUBLE_EQ(m.zoomEnd, 1.0);

  // Hand-set motion stays; so does everything without a current theme.
  SlideItem custom;
  custom.setBPanZoomCustomized(true);
  custom.setPanStartPoint({0.3, 0.2});
  custom.setZoomStart(2.0);
  SlideshowThemeManager manager;
  manager.setCurrentThemeID(4);
  manager.setSlideItemFromCurrentTheme(custom);
  EXPECT_EQ(custom.panStartPoint(), QPointF(0.3, 0.2));
  EXPECT_DOUBLE_EQ(custom.zoomStart(), 2.0);
  custom.setBPanZoomCustomized(false);
  // With the flag cleared but no current theme, the item is again left untouched.
  manager.setCurrentThemeID(std::nullopt);
  manager.setSlideItemFromCurrentTheme(custom);
  EXPECT_EQ(custom.panStartPoint(), QPointF(0.3, 0.2));
}

TEST(ThemeTest, MenuSlidesStandStillWithAnAlphaBlend) {
  SlideItem item;
  // A temporary manager suffices, so the menu setup needs no current theme.
  SlideshowThemeManager().setSlideItemForDVDMenu(item);
  EXPECT_EQ(item.panStartPoint(), QPointF(0, 0));
  EXPECT_EQ(item.panEndPoint(), QPointF(0, 0));
  EXPECT_DOUBLE_EQ(item.zoomStart(), 1.0);
  EXPECT_DOUBLE_EQ(item.zoomEnd(), 1.0);
  const QVariantMap transition = item.transitionInfo();
  EXPECT_EQ(transition.value(kTransitionName).toString(), "Alpha Blend");
  EXPECT_EQ(transition.value(kTransitionImageName).toString(), "alpha_blend.png");
  EXPECT_EQ(transition.value(kTransitionIndex).toInt(), 1);
  EXPECT_EQ(transition.value(kTransitionCategory).toString(), "Blend");
}

}  // namespace
}  // namespace tessaly

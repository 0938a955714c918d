/*
 * Builds the fixed set of theme dictionaries and applies the current theme's pan and zoom ranges
 * to slides. Each theme starts as a ThemeSpec that makeTheme expands into a QVariantMap with
 * nested shadow and frame maps; a few themes then add frame entries or a photo filter. The
 * constructor fills the picker list once, and the mutex-guarded current theme ID selects the
 * dictionary that currentThemeDict and setSlideItemFromCurrentTheme use. Only that ID is archived,
 * clamped to the list's range when it is both written and read.
 */
#include "model/SlideshowThemeManager.h"

#include "model/ModelConstants.h"
#include "model/RandomSource.h"
#include "model/SlideItem.h"
#include "platform/Bundle.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"

#include <QColor>

namespace tessaly {

using namespace model;

// Registers the class for archiving under kClassThemeManager, the same name archiveClassName
// returns.
TESSALY_REGISTER_CODING(SlideshowThemeManager, kClassThemeManager);

namespace {

// The theme makers fill these fields positionally in declaration order, so reordering fields would
// shift every theme's values.
struct ThemeSpec {
  int id;
  const char* name;
  const char* description;
  const char* icon;
  float maxPanX, maxPanY;
  float maxZoom, minZoom;
  int backgroundID;
  bool shadow;
  int shadowOffset;
  bool frame;
  int padding;
};

// The shadow is always black, and the frame is always white with kFrameColorFrame set. One padding
// value goes to all four sides, so themeNo12's 65 becomes 65 on the left, right, top and bottom.
QVariantMap makeTheme(const ThemeSpec& s) {
  const QVariantMap shadow{
      {kShadowNeed, s.shadow},
      {kShadowOffset, s.shadowOffset},
      {kShadowColor, QColor(Qt::black)},
  };
  const QVariantMap frame{
      {kFrameNeed, s.frame},
      {kFrameColorFrame, true},
      {kFrameColor, QColor(Qt::white)},
      {kFrameLeftPadding, s.padding},
      {kFrameRightPadding, s.padding},
      {kFrameTopPadding, s.padding},
      {kFrameBottomPadding, s.padding},
  };
  return {
      {kThemeID, s.id},
      {kThemeName, localized(s.name)},
      {kThemeDescription, localized(s.description)},
      {kThemeIcon, QString(s.icon)},
      {kThemeMaxPanX, s.maxPanX},
      {kThemeMaxPanY, s.maxPanY},
      {kThemeMaxZoom, s.maxZoom},
      {kThemeMinZoom, s.minZoom},
      {kThemeBackgroundID, s.backgroundID},
      {kThemePhotoShadow, shadow},
      {kThemePhotoFrame, frame},
  };
}

// Extra entries win over existing keys. The frame map is copied out, changed and inserted back
// because toMap returns a copy. A theme without a frame map ends up with one holding only the
// extra entries.
QVariantMap withFrameEntries(QVariantMap theme, const QVariantMap& extra) {
  QVariantMap frame = theme.value(kThemePhotoFrame).toMap();
  for (auto it = extra.begin(); it != extra.end(); ++it) frame.insert(it.key(), it.value());
  theme.insert(kThemePhotoFrame, frame);
  return theme;
}

// The three pattern themes pass the same file here as their icon.
QVariantMap withPattern(QVariantMap theme, const char* pattern) {
  return withFrameEntries(std::move(theme), {{kFramePatternImage, true}, {kFramePatternName, QString(pattern)}});
}

}  // namespace

QVariantMap SlideshowThemeManager::themeNo1() {
  return makeTheme({0, "Colorful Blur", "Theme with blur background, no pan effect and zoom in/out",
                    "theme_001.png", 0, 0, 1.1f, 0.8f, 0, false, 10, false, 30});
}
QVariantMap SlideshowThemeManager::themeNo2() {
  return makeTheme({1, "Grayscale", "Theme with grayscale background and without zoom effect",
                    "theme_002.png", 0.2f, 0.1f, 1, 1, 1, false, 10, false, 30});
}
QVariantMap SlideshowThemeManager::themeNo3() {
  return makeTheme({2, "Static", "Theme with full image, no pan & zoom.", "theme_003.png", 0, 0, 1, 1, 2,
                    false, 10, false, 30});
}
QVariantMap SlideshowThemeManager::themeNo4() {
  return makeTheme({3, "Dynamic", "Theme with wide range pan & zoom.", "theme_004.png", 0.1f, 0.1f, 1.5f,
                    0.8f, 4, false, 10, false, 30});
}
QVariantMap SlideshowThemeManager::themeNo5() {
  return makeTheme({4, "Horizontal Move", "Image moving  left / right", "theme_005.png", 0.4f, 0, 0.8f,
                    0.8f, 3, true, 10, true, 30});
}
QVariantMap SlideshowThemeManager::themeNo6() {
  return makeTheme({5, "vertical Move", "Image moving  up / down", "theme_006.png", 0, 0.4f, 0.8f, 0.8f, 5,
                    true, 10, true, 30});
}
QVariantMap SlideshowThemeManager::themeNo7() {
  return makeTheme({6, "Classic", "Full screen image with pan and zoom effect", "theme_007.png", 0, 0, 1.25f,
                    1.1f, 2, false, 10, false, 30});
}
QVariantMap SlideshowThemeManager::themeNo8() {
  QVariantMap theme = makeTheme({7, "White Border with Blur Background",
                                 "Photo with white border and blur background, no pan effect and zoom in/out",
                                 "theme_blur_frame.png", 0, 0, 0.95f, 0.75f, 0, false, 10, true, 30});
  // Adds rounded corners of size 20 on top of the frame that makeTheme built.
  return withFrameEntries(std::move(theme), {{kFrameRoundCorner, true}, {kFrameRoundCornerSize, 20}});
}
QVariantMap SlideshowThemeManager::themeNo9() {
  return makeTheme({8, "White Border with Gray Background",
                    "Photo with white border,shadow and gray background, zoom in/out", "theme_gray_frame.png", 0,
                    0, 0.95f, 0.8f, 1, true, 8, true, 30});
}
QVariantMap SlideshowThemeManager::themeNo10() {
  return makeTheme({9, "Static Frame", "Full image with white border, no pan & zoom.", "theme-static-frame.png",
                    0, 0, 1, 1, 2, false, 10, true, 25});
}
QVariantMap SlideshowThemeManager::themeNo11() {
  QVariantMap theme = makeTheme({10, "Grayscale Frame",
                                 "Grayscale image with blur background, no pan effect and zoom in/out",
                                 "theme_grayphoto_frame.png", 0, 0, 0.9f, 0.8f, 0, false, 10, true, 30});
  // The filter sits at the theme's top level, not in the frame map, so bNeedApplyTheme does not
  // look at it.
  theme.insert(kThemePhotoFilter, QString(kFilterGrayscale));
  return theme;
}
QVariantMap SlideshowThemeManager::themeNo12() {
  return withPattern(makeTheme({11, "Wood Frame", "Full image with wood frame, no pan & zoom.", "wood017.gif", 0,
                                0, 1, 1, 2, false, 10, true, 65}),
                     "wood017.gif");
}
QVariantMap SlideshowThemeManager::themeNo13() {
  return withPattern(makeTheme({12, "Paper Frame", "Full image with paper frame, no pan & zoom.",
                                "paper005.gif", 0, 0, 1, 1, 2, false, 10, true, 70}),
                     "paper005.gif");
}
QVariantMap SlideshowThemeManager::themeNo14() {
  return withPattern(makeTheme({13, "Cloth Frame", "Full image with cloth frame, no pan & zoom.",
                                "cloth011.jpg", 0, 0, 1, 1, 2, false, 10, true, 60}),
                     "cloth011.jpg");
}

SlideshowThemeManager::SlideshowThemeManager() { AddDefaultThemes(); }

void SlideshowThemeManager::AddDefaultThemes() {
  // The picker's order. "Cloth Frame" (themeNo14) is not offered.
  themeArray_ = {themeNo1(),  themeNo2(),  themeNo7(), themeNo8(), themeNo9(),
                 themeNo10(), themeNo11(), themeNo12(), themeNo13(), themeNo3(),
                 themeNo4(),  themeNo5(),  themeNo6()};
  // Only currentThemeID_ is guarded. themeArray_ is filled here, before the lock, and nothing
  // shown writes it again.
  std::lock_guard lock(mutex_);
  currentThemeID_ = 0;
}

QString SlideshowThemeManager::archiveClassName() const { return kClassThemeManager; }

std::optional<int> SlideshowThemeManager::currentThemeID() const {
  std::lock_guard lock(mutex_);
  return currentThemeID_;
}

// Stores any value, including an empty or out-of-range one; readers clamp it through validID or
// the encoder.
void SlideshowThemeManager::setCurrentThemeID(std::optional<int> id) {
  std::lock_guard lock(mutex_);
  currentThemeID_ = id;
}

// With 13 listed themes, 12 stays 12, while 13, -1 or an empty ID all become 0.
int SlideshowThemeManager::validID(std::optional<int> id) const {
  const int value = id.value_or(0);
  return value < 0 || value >= themeArray_.size() ? 0 : value;
}

// Searches by the kThemeID value rather than by list position because the picker order differs
// from the IDs. The list holds IDs 0 to 12 once each, so every value validID returns is found.
QVariantMap SlideshowThemeManager::currentThemeDict() const {
  const int id = validID(currentThemeID());
  for (const QVariantMap& theme : themeArray_) {
    if (theme.value(kThemeID).toInt() == id) return theme;
  }
  return {};
}

void SlideshowThemeManager::setSlideItemFromCurrentTheme(SlideItem& item) const {
  if (!currentThemeID().has_value() || item.bPanZoomCustomized()) return;
  item.setPanStartPoint(QPointF(0, 0));
  item.setPanEndPoint(QPointF(0, 0));

  const QVariantMap theme = currentThemeDict();
  const double px = theme.value(kThemeMaxPanX).toFloat();
  const double py = theme.value(kThemeMaxPanY).toFloat();
  const double zmax = theme.value(kThemeMaxZoom).toFloat();
  const double zmin = theme.value(kThemeMinZoom).toFloat();

  // A theme with both ranges moves along one axis per slide.
  auto random = RandomSource::shared();
  // Chooses a row of the table below, where rows 0 to 3 move along x and rows 4 to 7 along y. A
  // theme with only an x range is limited to rows 0 to 3, and one with only a y range to rows 4 to
  // 7. Any other theme draws from all eight rows; when both ranges are zero, the offset is zero
  // whichever row is picked.
  int pattern;
  if (px > 0 && py == 0) {
    pattern = static_cast<int>(random->next() % 4);
  } else if (px == 0 && py > 0) {
    pattern = 4 + static_cast<int>(random->next() % 4);
  } else {
    pattern = static_cast<int>(random->next() % 8);
  }
  const QPointF zero(0, 0);
  // Each row gives the axis, the direction, and whether the offset is the start point or the end
  // point; the other point stays at zero.
  static const struct {
    int axis;   // 0 x, 1 y
    int sign;   // +1 or -1
    bool atStart;
  } table[8] = {{0, 1, true}, {0, -1, true}, {0, 1, false}, {0, -1, false},
                {1, 1, true}, {1, -1, true}, {1, 1, false}, {1, -1, false}};
  const auto& p = table[pattern];
  // For Horizontal Move (px 0.4), row 1 means axis x, sign -1 and atStart, so the slide pans from
  // (-0.4, 0) to (0, 0). Row 2 would pan from (0, 0) to (0.4, 0).
  const QPointF offset = p.axis == 0 ? QPointF(p.sign * px, 0) : QPointF(0, p.sign * py);
  item.setPanStartPoint(p.atStart ? offset : zero);
  item.setPanEndPoint(p.atStart ? zero : offset);

  // An odd draw zooms from the minimum to the maximum, which for Dynamic is 0.8 to 1.5; an even
  // draw zooms the other way.
  if (random->next() % 2 == 1) {
    item.setZoomStart(zmin);
    item.setZoomEnd(zmax);
  } else {
    item.setZoomStart(zmax);
    item.setZoomEnd(zmin);
  }
  // Clips are overridden after the choice, so they still use both random draws but keep zoom 1.0.
  if (item.itemType() == SlideItem::kItemTypeVideo) {
    item.setZoomStart(1.0);
    item.setZoomEnd(1.0);
  }
}

// Unlike setSlideItemFromCurrentTheme, this ignores both the current theme and whether the user
// customised pan and zoom.
void SlideshowThemeManager::setSlideItemForDVDMenu(SlideItem& item) const {
  item.setPanStartPoint(QPointF(0, 0));
  item.setPanEndPoint(QPointF(0, 0));
  item.setZoomStart(1.0);
  item.setZoomEnd(1.0);
  item.setTransitionInfo({
      {kTransitionName, QString(kAlphaBlendName)},
      {kTransitionImageName, QString(kAlphaBlendImageName)},
      {kTransitionIndex, kAlphaBlendIndex},
      {kTransitionCategory, QString(kAlphaBlendCategory)},
  });
}

// Missing maps or keys read as false. A photo filter or a background alone does not count.
bool SlideshowThemeManager::bNeedApplyTheme(const QVariantMap& theme) {
  return theme.value(kThemePhotoShadow).toMap().value(kShadowNeed).toBool() ||
         theme.value(kThemePhotoFrame).toMap().value(kFrameNeed).toBool();
}

// Applies the same clamp as validID, so an empty or out-of-range current ID is written as 0.
void SlideshowThemeManager::encodeWithCoder(KeyedArchiver& coder) const {
  const std::optional<int> id = currentThemeID();
  const int value = id.value_or(0);
  coder.encodeInt(kKeyThemeID, value >= 0 && value < themeArray_.size() ? value : 0);
}

// The 64-bit value is range-checked before it is narrowed to int, so an out-of-range stored value
// becomes 0 rather than wrapping. Decoding always reports success.
bool SlideshowThemeManager::initWithCoder(KeyedUnarchiver& coder) {
  const qint64 id = coder.decodeInt(kKeyThemeID);
  setCurrentThemeID(id < 0 || id >= themeArray_.size() ? 0 : static_cast<int>(id));
  return true;
}

}  // namespace tessaly

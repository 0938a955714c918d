#pragma once
// The fixed list of built-in themes and the project's current theme. A theme
// gives each slide a random pan pattern and zoom direction within its ranges;
// its look (shadow, frame, filter, background) is drawn by the renderer from
// the same dictionary. Only the current theme's ID is stored ("nThemeID").
//
// Main thread, except that the renderer's threads read currentThemeDict().

#include "platform/archive/Coding.h"

#include <QList>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

namespace tessaly {

class SlideItem;

class SlideshowThemeManager : public Coding {
 public:
  // The theme list in offering order and current theme 0.
  SlideshowThemeManager();

  QString archiveClassName() const override;
  void encodeWithCoder(KeyedArchiver& coder) const override;
  bool initWithCoder(KeyedUnarchiver& coder) override;

  // Theme dictionaries in the order the picker offers them (13 themes; the
  // "Cloth Frame" theme, ID 13, is made but not listed).
  const QList<QVariantMap>& themeArray() const { return themeArray_; }

  std::optional<int> currentThemeID() const;
  std::optional<int> getCurrentThemeID() const { return currentThemeID(); }
  void setCurrentThemeID(std::optional<int> id);

  // The current theme's dictionary; an ID outside the list counts as 0; an
  // empty map when no theme carries the ID.
  QVariantMap currentThemeDict() const;

  // Gives the slide the theme's motion: pan points (0, 0), then a random
  // pattern along one axis within the theme's pan range and a random zoom
  // direction between its zooms; clip slides keep zoom 1.0. Nothing happens
  // without a current theme or for a slide whose pan and zoom the user set.
  void setSlideItemFromCurrentTheme(SlideItem& item) const;
  // A still menu slide: no pan, zoom 1.0, an alpha-blend transition.
  void setSlideItemForDVDMenu(SlideItem& item) const;

  // True when the theme decorates the photo (a shadow or a frame).
  static bool bNeedApplyTheme(const QVariantMap& theme);

  // The makers, one per theme ID 0..13.
  static QVariantMap themeNo1();
  static QVariantMap themeNo2();
  static QVariantMap themeNo3();
  static QVariantMap themeNo4();
  static QVariantMap themeNo5();
  static QVariantMap themeNo6();
  static QVariantMap themeNo7();
  static QVariantMap themeNo8();
  static QVariantMap themeNo9();
  static QVariantMap themeNo10();
  static QVariantMap themeNo11();
  static QVariantMap themeNo12();
  static QVariantMap themeNo13();
  static QVariantMap themeNo14();

 private:
  void AddDefaultThemes();
  int validID(std::optional<int> id) const;

  QList<QVariantMap> themeArray_;
  mutable std::mutex mutex_;
  std::optional<int> currentThemeID_;
};

using SlideshowThemeManagerPtr = std::shared_ptr<SlideshowThemeManager>;

}  // namespace tessaly

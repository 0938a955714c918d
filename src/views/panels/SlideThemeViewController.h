#pragma once
// The theme picker: the built-in themes of the open project's theme manager
// (icon, name, description per row). Choosing one (double click, or the Set
// button with one row selected) posts "NOTIFY_THEME_ITEM_SELECTED" with the
// theme dictionary as object; the main window controller makes it the
// project's theme. The Customize button posts the selected theme the same
// way and then opens the blank-image window in theme-background mode,
// modally, where the user picks or clears the theme's background picture.
//
// The toolbar's pop-over makes a new picker for every opening; the media
// browser's theme pane keeps one, which follows the open project's theme:
// the current theme's rows are selected again whenever the picker is shown,
// a theme was chosen (from any picker) or another project was opened
// (selectCurrentTheme). Main thread only.

#include "controls/LVListView.h"
#include "platform/NotificationCenter.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QPushButton;

namespace tessaly {

class SlideThemeViewController : public QWidget, public LVListViewDelegate {
  Q_OBJECT

 public:
  // Makes the blank-image window already in theme-background mode, as a
  // child of `parent`; the picker runs it modally and owns it afterwards.
  // The blank-image chooser unless replaced (tests); nullptr restores it.
  using ThemeBackgroundWindowMaker = std::function<QDialog*(QWidget* parent)>;
  static void setThemeBackgroundWindowMaker(ThemeBackgroundWindowMaker maker);

  // Builds the view (cell spacing 2, empty and multiple selection allowed),
  // lists the themes and selects every row whose "ThemeID" is the current
  // theme's.
  explicit SlideThemeViewController(QWidget* parent = nullptr);
  ~SlideThemeViewController() override;

  // Selects every row whose "ThemeID" is the open project's current theme
  // (none when it has none) and scrolls to the first of them.
  void selectCurrentTheme();

  LVListView* listView() const { return listView_; }
  QPushButton* setButton() const { return setButton_; }
  QPushButton* customizeButton() const { return customizeButton_; }
  QDialog* blankWnd() const { return blankWnd_; }

  // LVListViewDelegate
  quint64 numberOfRowsInListView(LVListView* listView) override;
  double listViewHeightOfRow(LVListView* listView, quint64 row) override;
  LVListViewCell* listViewCellForRow(LVListView* listView, quint64 row) override;
  void listViewRowDoubleClicked(LVListView* listView, quint64 row) override;

 public slots:
  void SetThemeButtonClicked();
  void CustomizeThemeButtonClicked();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void postTheme(qint64 row) const;

  QList<QVariantMap> themes_;
  LVListView* listView_;
  QPushButton* setButton_;
  QPushButton* customizeButton_;
  QPointer<QDialog> blankWnd_;
  ObserverGuard themeObservation_;
};

}  // namespace tessaly

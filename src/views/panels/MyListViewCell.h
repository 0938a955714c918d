#pragma once
// The rows of the transition and theme pickers: an icon and a title
// (MyListViewCell), plus a line of detail for themes (ThemeListViewCell).
// Both draw a rounded background, highlighted while their row is selected,
// and present themselves to assistive technologies as buttons named by their
// title.
//
// Cells come from the layouts registered under "MyListViewCell" and
// "ThemeListViewCell" (see registerPickerCellNibs()). Main thread only.

#include "controls/LVListViewCell.h"

#include <QLabel>
#include <QPointer>

class QLabel;

namespace tessaly {

class MyListViewCell : public LVListViewCell {
  Q_OBJECT

 public:
  explicit MyListViewCell(const QString& reusableIdentifier = {}, QWidget* parent = nullptr);
  ~MyListViewCell() override;

  QLabel* titleLabel() const { return titleLabel_; }
  QLabel* iconView() const { return iconView_; }
  // Shows the picture in the icon view, shrunk to fit it when larger.
  void setIcon(const QPixmap& picture);

  // Empties the title before the list hands the cell to another row.
  void prepareForReuse() override;
  void layoutSubviews() override;

  // What assistive technologies read: the title, for name and description.
  QString accessibilityTitle() const;

 protected:
  void drawCell(QPainter& painter) override;
  void resizeEvent(QResizeEvent* event) override;

  QPointer<QLabel> titleLabel_;
  QPointer<QLabel> iconView_;
};

class ThemeListViewCell : public MyListViewCell {
  Q_OBJECT

 public:
  explicit ThemeListViewCell(const QString& reusableIdentifier = {}, QWidget* parent = nullptr);

  QLabel* detailedText() const { return detailedText_; }
  void layoutSubviews() override;

 private:
  QPointer<QLabel> detailedText_;
};

// Registers the two cell layouts with LVListViewCell; repeated calls do
// nothing more.
void registerPickerCellNibs();

}  // namespace tessaly

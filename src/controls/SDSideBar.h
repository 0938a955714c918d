#pragma once
// A vertical tab bar: a column of picture-and-title buttons on a dark
// background with faint noise, one of them on, and a selection picture that
// slides beside the button that is on. Buttons are only ever added.
//
// Lengths are points. Main thread only.

#include "controls/SDSideBarLayout.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QPointer>

#include <functional>

class QButtonGroup;
class QLabel;

namespace tessaly {

class SDSideBar;

class SDSideBarDelegate {
 public:
  virtual ~SDSideBarDelegate() = default;
  // The button at `row` was clicked (and is now on).
  virtual void sideBar(SDSideBar* sideBar, qint64 didSelectButton) = 0;
};

// One side bar button: filled dark, its title under its picture; the
// picture is `image` when on, `alternateImage` (or `image`) when off. A
// button may carry its own action that replaces the delegate's call.
class SDSideBarButtonCell : public QAbstractButton {
  Q_OBJECT

 public:
  explicit SDSideBarButtonCell(QWidget* parent = nullptr);

  QPixmap image() const { return image_; }
  void setImage(const QPixmap& image);
  QPixmap alternateImage() const { return alternateImage_; }
  void setAlternateImage(const QPixmap& image);
  void setTextColor(const QColor& color);

  // The action is the name of a slot or Q_INVOKABLE method of the target
  // taking the side bar ("tabChosen(tessaly::SDSideBar*)" -> "tabChosen").
  QObject* realTarget() const { return realTarget_; }
  void setRealTarget(QObject* target) { realTarget_ = target; }
  QByteArray realAction() const { return realAction_; }
  void setRealAction(const QByteArray& action) { realAction_ = action; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  virtual void drawBezel(QPainter& painter, const QRectF& frame);

 private:
  QPixmap image_;
  QPixmap alternateImage_;
  QPointer<QObject> realTarget_;
  QByteArray realAction_;
};

// A black picture button that glows while pressed.
class BlackCell : public QAbstractButton {
  Q_OBJECT

 public:
  explicit BlackCell(QWidget* parent = nullptr);
  QPixmap image() const { return image_; }
  void setImage(const QPixmap& image);
  QPixmap alternateImage() const { return alternateImage_; }
  void setAlternateImage(const QPixmap& image);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap image_;
  QPixmap alternateImage_;
};

class SDSideBar : public QWidget {
  Q_OBJECT

 public:
  explicit SDSideBar(QWidget* parent = nullptr);
  ~SDSideBar() override;

  // Makes each new button; the default makes an SDSideBarButtonCell.
  using CellClass = std::function<QAbstractButton*(QWidget* parent)>;
  void setCellClass(CellClass cellClass);

  QAbstractButton* addButton();
  QAbstractButton* addButtonWithTitle(const QString& title);
  QAbstractButton* addButtonWithTitle(const QString& title, const QPixmap& image);
  QAbstractButton* addButtonWithTitle(const QString& title, const QPixmap& image, const QPixmap& alternateImage);

  // Turns the button at the row on (row 0 for a row past the last one) and
  // moves the selection picture beside it. The delegate is not told.
  void selectButtonAtRow(quint64 row);
  // Gives the button at the row its own action, when it is an SDSideBarButtonCell.
  void setTarget(QObject* target, const QByteArray& selector, qint64 atIndex);
  QAbstractButton* cellForItem(qint64 row) const;  // nullptr outside 0..count-1
  qint64 selectedIndex() const;                      // -1 before any selection
  qint64 numberOfRows() const { return buttons_.size(); }
  void selectNext();
  void selectPrev();
  void setSelectionImage(const QPixmap& image);
  QWidget* selectionImageView() const;

  quint64 layoutMode() const { return layoutMode_; }
  void setLayoutMode(quint64 mode);
  double buttonsHeight() const { return buttonsHeight_; }
  void setButtonsHeight(double height);
  QColor backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const QColor& color);
  SDSideBarDelegate* sidebarDelegate() const { return delegate_; }
  void setSidebarDelegate(SDSideBarDelegate* delegate) { delegate_ = delegate; }  // not owned
  bool animateSelection() const { return animateSelection_; }
  void setAnimateSelection(bool animate) { animateSelection_ = animate; }
  double animationDuration() const { return animationDuration_; }  // seconds
  void setAnimationDuration(double seconds) { animationDuration_ = seconds; }
  double noiseAlpha() const { return noiseAlpha_; }
  void setNoiseAlpha(double alpha);

  // The button column (its buttons are its children).
  QWidget* matrix() const { return matrix_; }

  // Whether this process has made the noise picture (only a side bar with
  // noise makes it, once).
  static bool noisePictureMade();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void drawBackground(QPainter& painter, const QRect& rect);

 private:
  void buttonClicked(QAbstractButton* button);
  void resizeMatrix();
  void moveSelectionPicture();
  void activate(qint64 row);

  quint64 layoutMode_ = SDLayoutCentre;
  QColor backgroundColor_ = QColor::fromRgbF(60.0 / 255, 60.0 / 255, 60.0 / 255, 1);
  double buttonsHeight_ = 60;
  SDSideBarDelegate* delegate_ = nullptr;
  QWidget* matrix_;
  QButtonGroup* group_;
  QList<QAbstractButton*> buttons_;
  CellClass cellClass_;
  QLabel* selectorImageView_ = nullptr;
  bool animateSelection_ = false;
  double animationDuration_ = 0.15;
  double noiseAlpha_ = 0;
};

}  // namespace tessaly

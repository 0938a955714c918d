#pragma once
// One row of an LVListView: a whole widget that the list places, hides and
// hands back for reuse. Subclasses draw in drawCell() and arrange their
// children in layoutSubviews(); they read isSelected() to draw the selection.
//
// Main thread only. A cell shown by a list is owned by the list's document
// view (Qt parent); the list only borrows it between rows.

#include "controls/LVListLayout.h"

#include <QObjectList>
#include <QString>
#include <QWidget>

#include <functional>

namespace tessaly {

class LVListView;

class LVListViewCell : public QWidget {
  Q_OBJECT

 public:
  // An empty identifier makes the cell use its class name as its identifier.
  explicit LVListViewCell(const QString& reusableIdentifier = {}, QWidget* parent = nullptr);
  ~LVListViewCell() override;

  // Cell layouts ("nibs") are builders registered by name; a builder makes
  // its top-level objects, of which the first that is a T becomes the cell
  // (the others are deleted). nullptr when the name is unknown or no object
  // is a T.
  using NibBuilder = std::function<QObjectList()>;
  static void registerNib(const QString& nibName, NibBuilder builder);
  template <class T = LVListViewCell>
  static T* cellLoadedFromNibNamed(const QString& nibName, const QString& reusableIdentifier) {
    return dynamic_cast<T*>(loadFromNib(nibName, reusableIdentifier,
                                        [](QObject* o) { return dynamic_cast<T*>(o) != nullptr; }));
  }

  QString reusableIdentifier() const;
  void setReusableIdentifier(const QString& identifier) { reusableIdentifier_ = identifier; }

  LVListView* listView() const { return listView_; }
  void setListView(LVListView* list) { listView_ = list; }
  quint64 row() const { return row_; }
  void setRow(quint64 row) { row_ = row; }

  unsigned dropHighlight() const { return dropHighlight_; }
  // Shows or hides the list's document highlight too, then redraws.
  void setDropHighlight(unsigned highlight);

  // Whether the list's selection holds this cell's row.
  bool isSelected() const;

  // Called by the list before handing a queued cell back to its delegate;
  // clears the drop highlight. Subclasses may extend it.
  virtual void prepareForReuse();
  // Called by the list after every frame change; does nothing here.
  virtual void layoutSubviews() {}

  // The press action for assistive technologies: a click without an event.
  void accessibilityPress();

 protected:
  // Draws the cell's own content; the drop highlight is drawn over it.
  virtual void drawCell(QPainter& painter);
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  static QWidget* loadFromNib(const QString& nibName, const QString& reusableIdentifier,
                              const std::function<bool(QObject*)>& isWanted);

  QString reusableIdentifier_;
  LVListView* listView_ = nullptr;  // not owned
  quint64 row_ = 0;
  unsigned dropHighlight_ = LVDropHighlightNone;
};

}  // namespace tessaly

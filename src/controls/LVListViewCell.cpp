/*
 * Implements the reusable row widget. A name-to-builder registry shared by the whole process backs
 * nib loading. Painting draws the subclass's content first and the drop highlight over it.
 * Left-button mouse events go to the owning list, which decides selection and dragging. The list
 * sets listView_ and row_; a cell with no list ignores clicks and never reports itself selected.
 */
#include "controls/LVListViewCell.h"

#include "controls/LVListView.h"

#include <QHash>
#include <QMouseEvent>
#include <QPainter>

namespace tessaly {

namespace {
QHash<QString, LVListViewCell::NibBuilder>& nibRegistry() {
  // A function-local static is built on first use, so registering from another file's static
  // initialiser does not depend on the order files are initialised.
  static QHash<QString, LVListViewCell::NibBuilder> registry;
  return registry;
}
}  // namespace

LVListViewCell::LVListViewCell(const QString& reusableIdentifier, QWidget* parent)
    : QWidget(parent), reusableIdentifier_(reusableIdentifier) {}

LVListViewCell::~LVListViewCell() = default;

void LVListViewCell::registerNib(const QString& nibName, NibBuilder builder) {
  // QHash::insert replaces any builder already registered under the same name.
  nibRegistry().insert(nibName, std::move(builder));
}

QWidget* LVListViewCell::loadFromNib(const QString& nibName, const QString& reusableIdentifier,
                                     const std::function<bool(QObject*)>& isWanted) {
  const auto it = nibRegistry().constFind(nibName);
  // An unknown name, or a registered but empty std::function, gives nullptr without calling
  // anything.
  if (it == nibRegistry().constEnd() || !*it) return nullptr;
  LVListViewCell* found = nullptr;
  // The builder runs on every load, so each cell gets fresh objects. Objects that already have a
  // parent are left to that parent; only the first object the predicate accepts is kept.
  for (QObject* object : (*it)()) {
    if (!found && isWanted(object)) {
      // The predicate has already checked this object with dynamic_cast against the requested
      // type.
      found = static_cast<LVListViewCell*>(object);
    } else if (object && !object->parent()) {
      // A top-level object nobody takes would leak.
      delete object;
    }
  }
  // This overwrites any identifier the builder set, even with an empty one, which brings back the
  // class-name fallback.
  if (found) found->setReusableIdentifier(reusableIdentifier);
  return found;
}

QString LVListViewCell::reusableIdentifier() const {
  if (!reusableIdentifier_.isEmpty()) return reusableIdentifier_;
  // A cell made without an identifier is keyed by its class name.
  const QString className = QString::fromLatin1(metaObject()->className());
  // For "tessaly::MyCell", lastIndexOf gives 7 and the +2 skips the colons, so the identifier is
  // "MyCell".
  return className.mid(className.lastIndexOf("::") + (className.contains("::") ? 2 : 0));
}

void LVListViewCell::setDropHighlight(unsigned highlight) {
  // The list is told whether any highlight is showing before the cell stores and redraws its own.
  if (listView_) listView_->setShowsDropHighlight(highlight != LVDropHighlightNone);
  dropHighlight_ = highlight;
  update();
}

bool LVListViewCell::isSelected() const {
  return listView_ && listView_->selectedRows().count(row_) > 0;
}

void LVListViewCell::prepareForReuse() {
  // This sets the field directly rather than calling setDropHighlight(), so the list's document
  // highlight is left as it is.
  dropHighlight_ = LVDropHighlightNone;
  update();
}

void LVListViewCell::accessibilityPress() {
  if (listView_) listView_->handleMouseDown(nullptr, this);
}

void LVListViewCell::drawCell(QPainter&) {}

void LVListViewCell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawCell(painter);
  if (dropHighlight_ == LVDropHighlightNone) return;
  // drawCell() shares this painter and may have turned antialiasing on, which would blur the
  // 2-point bands.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
  painter.setBrush(Qt::NoBrush);
  const QRectF bounds = rect();
  switch (dropHighlight_) {
    case LVDropHighlightOn:
      // With a 2-point pen centred on the path, a 1-point inset keeps the stroke between 0 and 2
      // points inside each edge.
      painter.drawRect(bounds.adjusted(1, 1, -1, -1));
      break;
    case LVDropHighlightAbove:
      // A 2-point band straddling the top edge.
      painter.drawRect(QRectF(0, -1, bounds.width(), 2));
      break;
    case LVDropHighlightBelow:
      // A 2-point band 1 point above the bottom edge.
      painter.drawRect(QRectF(0, bounds.height() - 3, bounds.width(), 2));
      break;
    default:
      break;
  }
}

void LVListViewCell::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !listView_) return QWidget::mousePressEvent(event);
  listView_->handleMouseDown(event, this);
}

void LVListViewCell::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double-click goes through the same entry as a press; the list, not the cell, tells the two
  // apart.
  if (event->button() != Qt::LeftButton || !listView_) return QWidget::mouseDoubleClickEvent(event);
  listView_->handleMouseDown(event, this);
}

void LVListViewCell::mouseMoveEvent(QMouseEvent* event) {
  // Moves count only while the left button is held, which matches the presses this cell forwards.
  if (listView_ && (event->buttons() & Qt::LeftButton)) listView_->handleMouseDragged(event, this);
}

void LVListViewCell::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && listView_) listView_->handleMouseUp(event, this);
}

}  // namespace tessaly

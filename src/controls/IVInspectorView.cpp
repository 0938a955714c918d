/*
 * Builds a collapsible inspector stack. A header draws a gradient bar with a disclosure triangle
 * and a bold title, a section stacks that header over an optional body widget, and a container
 * stacks sections by index. Header and triangle clicks go to the delegate, the section, which
 * flips setExpanded. That resizes the section to the header alone or to header plus body and asks
 * its container to re-lay out. The container sorts by index, sizes itself to the summed heights
 * (or to a scroll area's viewport width) and places sections top to bottom.
 */
#include "controls/IVInspectorView.h"

#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>

namespace tessaly {

namespace {
constexpr int kHeaderWidth = 222;
constexpr int kHeaderHeight = 20;

// The top and bottom lines of a rectangle stroked one point wider than the
// view on either side: only those two lines show.
void strokeTopAndBottom(QPainter& painter, const QRect& bounds, const QColor& color) {
  // Qt's y grows downward here, so row 0 is the top line.
  painter.fillRect(QRect(0, 0, bounds.width(), 1), color);
  painter.fillRect(QRect(0, bounds.height() - 1, bounds.width(), 1), color);
}
}  // namespace

// ---------------------------------------------------------------------------
// Header

IVInspectorViewHeader::IVInspectorViewHeader(QWidget* parent) : IVInspectorBaseView(parent) {
  // Whatever rectangle a header is made with, it starts 222 x 20 at the origin.
  setGeometry(0, 0, kHeaderWidth, kHeaderHeight);
  setupView();
}

void IVInspectorViewHeader::setupView() {
  dashColor_ = QColor::fromRgbF(0.502f, 0.502f, 0.502f, 1);
  gradientStartColor_ = QColor::fromRgbF(0.922f, 0.925f, 0.976f, 1);
  gradientEndColor_ = QColor::fromRgbF(0.741f, 0.749f, 0.831f, 1);

  // Positions are measured from the header's bottom edge: 4 points up.
  disclosureTriangle_ = new QToolButton(this);
  // Qt measures from the top, so 4 points above the bottom of the 20-point header puts the
  // 13-point triangle at y=3.
  disclosureTriangle_->setGeometry(5, kHeaderHeight - 4 - 13, 13, 13);
  disclosureTriangle_->setCheckable(true);
  disclosureTriangle_->setAutoRaise(true);
  disclosureTriangle_->setArrowType(Qt::RightArrow);
  disclosureTriangle_->setFocusPolicy(Qt::NoFocus);
  disclosureTriangle_->setStyleSheet("QToolButton { border: none; background: transparent; }");
  connect(disclosureTriangle_, &QToolButton::clicked, this, [this] { disclosureClicked(); });

  nameField_ = new QLabel(this);
  nameField_->setGeometry(20, kHeaderHeight - 4 - 15, width() - 8, 15);
  QFont bold = nameField_->font();
  bold.setBold(true);
  bold.setPixelSize(12);
  nameField_->setFont(bold);
  QPalette palette = nameField_->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgbF(0.22f, 0.224f, 0.231f, 1));
  nameField_->setPalette(palette);
  // Clicks pass through the title to the header's release handler.
  nameField_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

qint64 IVInspectorViewHeader::state() const { return disclosureTriangle_->isChecked() ? 1 : 0; }

void IVInspectorViewHeader::setState(qint64 state) {
  disclosureTriangle_->setChecked(state != 0);
  disclosureTriangle_->setArrowType(state != 0 ? Qt::DownArrow : Qt::RightArrow);
}

QString IVInspectorViewHeader::title() const { return nameField_->text(); }

void IVInspectorViewHeader::setTitle(const QString& title) { nameField_->setText(title); }

void IVInspectorViewHeader::setDashColor(const QColor& color) {
  dashColor_ = color;
  update();
}

void IVInspectorViewHeader::setGradientStartColor(const QColor& color) {
  gradientStartColor_ = color;
  update();
}

void IVInspectorViewHeader::setGradientEndColor(const QColor& color) {
  gradientEndColor_ = color;
  update();
}

void IVInspectorViewHeader::disclosureClicked() {
  // The triangle's own toggle is undone: the section sets the state.
  disclosureTriangle_->setChecked(!disclosureTriangle_->isChecked());
  if (delegate_) delegate_->headerClicked(this);
}

void IVInspectorViewHeader::mouseReleaseEvent(QMouseEvent* event) {
  // Only a left-button release inside the header counts, so dragging off before release cancels
  // the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && delegate_) {
    delegate_->headerClicked(this);
  }
}

void IVInspectorViewHeader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QLinearGradient gradient(0, 0, 0, height());
  gradient.setColorAt(0, gradientStartColor_);
  gradient.setColorAt(1, gradientEndColor_);
  painter.fillRect(rect(), gradient);
  strokeTopAndBottom(painter, rect(), dashColor_);
}

// ---------------------------------------------------------------------------
// Section

IVInspectorView::IVInspectorView(QWidget* parent) : IVInspectorBaseView(parent) { setupView(); }

void IVInspectorView::setupView() {
  header_ = new IVInspectorViewHeader(this);
  header_->setDelegate(this);
  setExpanded(true);
}

QString IVInspectorView::name() const { return header_->title(); }

void IVInspectorView::setName(const QString& name) { header_->setTitle(name); }

void IVInspectorView::setExpanded(bool expanded) {
  // An unchanged state returns early and triggers no layout.
  if (expanded == expanded_) return;
  expanded_ = expanded;
  QRect frame = geometry();
  if (expanded) {
    // The expanded size is taken from the body's current size plus the header height.
    const QSize bodySize = body_ ? body_->size() : QSize();
    frame.setSize(QSize(bodySize.width(), header_->height() + bodySize.height()));
    if (body_) body_->show();
    header_->setState(1);
    if (container_) container_->arrangeViews();
  } else {
    frame.setSize(header_->size());
    if (body_) body_->hide();
    header_->setState(0);
  }
  setGeometry(frame);
  if (container_) container_->arrangeViews();
  update();
}

void IVInspectorView::setBody(QWidget* body) {
  // A replaced body is detached and deleted later. Passing the current body again keeps it.
  if (body_ && body_ != body) {
    body_->hide();
    body_->setParent(nullptr);
    body_->deleteLater();
  }
  body_ = body;
  if (body_) {
    // The body sits one point below the header.
    body_->setParent(this);
    body_->move(0, header_->height() + 1);
    body_->show();
  }
  setExpanded(!expanded_);
}

void IVInspectorView::headerClicked(IVInspectorViewHeader*) { setExpanded(!expanded_); }

void IVInspectorView::resizeEvent(QResizeEvent* event) {
  IVInspectorBaseView::resizeEvent(event);
  // Header and body follow the section's width and keep their own heights.
  header_->resize(width(), header_->height());
  if (body_) body_->resize(width(), body_->height());
}

void IVInspectorView::paintEvent(QPaintEvent*) {
  // Collapsed sections draw nothing; the header's own lines show instead.
  if (!expanded_) return;
  QPainter painter(this);
  strokeTopAndBottom(painter, rect(), header_->dashColor());
}

QString IVInspectorView::description() const {
  return QString("IVCollectionView \"%1\", expanded: %2").arg(name(), expanded_ ? "YES" : "NO");
}

int IVInspectorView::compare(const IVInspectorView* other) const {
  // Sections compare by index, and a null other sorts before this section.
  if (!other || index_ > other->index_) return 1;
  return index_ < other->index_ ? -1 : 0;
}

// ---------------------------------------------------------------------------
// Container

IVInspectorViewContainer::IVInspectorViewContainer(QWidget* parent) : IVInspectorBaseView(parent) { setupView(); }

void IVInspectorViewContainer::setupView() { inspectorViews_.clear(); }

void IVInspectorViewContainer::addInspectorView(IVInspectorView* view, bool expanded) {
  // A view already in the stack is ignored.
  if (!view || inspectorViews_.contains(view)) return;
  view->setContainer(this);
  inspectorViews_.append(view);
  view->setParent(this);
  view->show();
  // The view is laid out first; setExpanded then resizes it and re-arranges the stack when its
  // state changes.
  arrangeViews();
  view->setExpanded(expanded);
}

void IVInspectorViewContainer::addInspectorView(IVInspectorView* view, qint64 atIndex, bool expanded) {
  if (!view) return;
  // The index only sets sort order in arrangeViews. It is stored even when the add is then
  // ignored.
  view->setIndex(atIndex);
  addInspectorView(view, expanded);
}

void IVInspectorViewContainer::removeInspectorView(IVInspectorView* view) {
  // Only a view in the stack is removed, and it is orphaned but not deleted.
  if (!inspectorViews_.removeOne(view)) return;
  view->hide();
  view->setParent(nullptr);
  view->setContainer(nullptr);
  arrangeViews();
}

void IVInspectorViewContainer::updateBounds() {
  int height = 0;
  for (const IVInspectorView* view : std::as_const(inspectorViews_)) height += view->height();
  int width = this->width();
  // Inside a scroll area the stack takes the width of the area's viewport.
  if (QWidget* viewport = parentWidget()) {
    if (auto* scrollArea = qobject_cast<QScrollArea*>(viewport->parentWidget())) {
      if (scrollArea->widget() == this) width = scrollArea->viewport()->width();
    }
  }
  // The flag keeps resizeEvent from calling arrangeViews, which calls updateBounds again.
  settingBounds_ = true;
  resize(width, height);
  settingBounds_ = false;
}

void IVInspectorViewContainer::arrangeViews() {
  // stable_sort keeps insertion order among equal indexes.
  std::stable_sort(inspectorViews_.begin(), inspectorViews_.end(),
                   [](const IVInspectorView* a, const IVInspectorView* b) { return a->index() < b->index(); });
  updateBounds();
  const int width = this->width();
  int y = 0;
  const IVInspectorView* previous = nullptr;
  for (IVInspectorView* view : std::as_const(inspectorViews_)) {
    // After a collapsed section, the next starts one point higher so the two lines coincide.
    // Heights 20 (collapsed) and 60 place the sections at y=0 and y=19.
    if (previous && !previous->expanded()) y -= 1;
    view->setGeometry(0, y, width, view->height());
    y += view->height();
    previous = view;
  }
}

void IVInspectorViewContainer::resizeEvent(QResizeEvent* event) {
  IVInspectorBaseView::resizeEvent(event);
  // Outside resizes, such as from a scroll area, re-lay out the stack; resizes made by
  // updateBounds do not.
  if (!settingBounds_) arrangeViews();
}

}  // namespace tessaly

#pragma once
// An inspector: a vertical stack of collapsible sections. Each section
// (IVInspectorView) has a header bar with a disclosure triangle and a bold
// title, and a body widget shown while the section is expanded. The
// container (IVInspectorViewContainer) keeps its sections sorted by index,
// stacks them top to bottom and sizes itself to their total height, taking
// the width of the scroll area it sits in.
//
// Lengths are points, y downwards. Main thread only.

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

namespace tessaly {

class IVInspectorViewContainer;
class IVInspectorViewHeader;

// Common base: every subclass builds itself in setupView().
class IVInspectorBaseView : public QWidget {
  Q_OBJECT

 public:
  explicit IVInspectorBaseView(QWidget* parent = nullptr) : QWidget(parent) {}

 protected:
  virtual void setupView() {}
};

class IVInspectorViewHeaderDelegate {
 public:
  virtual ~IVInspectorViewHeaderDelegate() = default;
  virtual void headerClicked(IVInspectorViewHeader* header) = 0;
};

// A 222 x 20 bar: disclosure triangle, bold title, a light gradient between
// two grey lines. A click anywhere on it, or on the triangle, tells the
// delegate.
class IVInspectorViewHeader : public IVInspectorBaseView {
  Q_OBJECT

 public:
  explicit IVInspectorViewHeader(QWidget* parent = nullptr);

  IVInspectorViewHeaderDelegate* delegate() const { return delegate_; }
  void setDelegate(IVInspectorViewHeaderDelegate* delegate) { delegate_ = delegate; }  // not owned
  QToolButton* disclosureTriangle() const { return disclosureTriangle_; }
  qint64 state() const;  // 1 open, 0 closed
  void setState(qint64 state);
  QString title() const;
  void setTitle(const QString& title);
  QColor dashColor() const { return dashColor_; }
  void setDashColor(const QColor& color);
  QColor gradientStartColor() const { return gradientStartColor_; }
  void setGradientStartColor(const QColor& color);
  QColor gradientEndColor() const { return gradientEndColor_; }
  void setGradientEndColor(const QColor& color);

 protected:
  void setupView() override;
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void disclosureClicked();

  IVInspectorViewHeaderDelegate* delegate_ = nullptr;
  QToolButton* disclosureTriangle_ = nullptr;
  QLabel* nameField_ = nullptr;
  QColor dashColor_;
  QColor gradientStartColor_;
  QColor gradientEndColor_;
};

// One section. It starts expanded; setting a body toggles it.
class IVInspectorView : public IVInspectorBaseView, public IVInspectorViewHeaderDelegate {
  Q_OBJECT

 public:
  explicit IVInspectorView(QWidget* parent = nullptr);

  bool expanded() const { return expanded_; }
  void setExpanded(bool expanded);
  qint64 index() const { return index_; }
  void setIndex(qint64 index) { index_ = index; }
  // The section owns its body; a replaced body is deleted.
  QWidget* body() const { return body_; }
  void setBody(QWidget* body);
  IVInspectorViewHeader* header() const { return header_; }
  IVInspectorViewContainer* container() const { return container_; }
  void setContainer(IVInspectorViewContainer* container) { container_ = container; }  // not owned
  QString name() const;
  void setName(const QString& name);

  void headerClicked(IVInspectorViewHeader* header) override;
  // "IVCollectionView \"<name>\", expanded: YES|NO"
  QString description() const;
  // -1, 0 or 1 as this section's index is below, equal to or above the other's.
  int compare(const IVInspectorView* other) const;

 protected:
  void setupView() override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool expanded_ = false;
  qint64 index_ = 0;
  QPointer<QWidget> body_;
  IVInspectorViewHeader* header_ = nullptr;
  IVInspectorViewContainer* container_ = nullptr;
};

class IVInspectorViewContainer : public IVInspectorBaseView {
  Q_OBJECT

 public:
  explicit IVInspectorViewContainer(QWidget* parent = nullptr);

  // Adds a section not yet in the stack (a section already there is left
  // alone), then expands or collapses it.
  void addInspectorView(IVInspectorView* view, bool expanded);
  void addInspectorView(IVInspectorView* view, qint64 atIndex, bool expanded);
  void removeInspectorView(IVInspectorView* view);
  const QList<IVInspectorView*>& inspectorViews() const { return inspectorViews_; }

  // Sorts the sections, sizes the container and stacks them; a collapsed
  // section's bottom line and the next header's top line coincide.
  void arrangeViews();
  void updateBounds();

 protected:
  void setupView() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QList<IVInspectorView*> inspectorViews_;
  bool settingBounds_ = false;
};

}  // namespace tessaly

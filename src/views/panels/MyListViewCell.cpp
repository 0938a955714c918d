/*
 * Builds the picker rows: a 48-pixel icon at the left margin with a title beside it, and for
 * themes a wrapped detail label under a two-line title. The labels let clicks through to the cell,
 * and drawCell() paints a rounded background, in the highlight colour while the row is selected.
 * An accessibility factory, installed by the first cell made, presents each cell as a pressable
 * button named by its title. layoutSubviews() runs on every resize; the theme row lets the base
 * place both labels first and then reshapes them vertically.
 */
#include "views/panels/MyListViewCell.h"

#include "views/ViewsConstants.h"
#include "views/panels/PanelImages.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QPainter>

namespace tessaly {

using namespace views;

namespace {

// In pixels; the title starts at 2 x 8 + 48 = 64 from the cell's left edge.
constexpr int kIconSize = 48;
constexpr int kMargin = 8;

// The cell as a button named by its title.
class PickerCellAccessible : public QAccessibleWidget {
 public:
  explicit PickerCellAccessible(MyListViewCell* cell) : QAccessibleWidget(cell, QAccessible::Button) {}
  QString text(QAccessible::Text t) const override {
    auto* cell = static_cast<MyListViewCell*>(widget());
    switch (t) {
      case QAccessible::Name:
      case QAccessible::Description:
        return cell->accessibilityTitle();
      default:
        return QAccessibleWidget::text(t);
    }
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    // Always reported as enabled, whatever the widget's own state, so assistive technologies offer
    // the press.
    s.disabled = false;
    return s;
  }
  // The only action is press, which doAction() hands on to the cell's accessibilityPress().
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction()) static_cast<MyListViewCell*>(widget())->accessibilityPress();
  }
};

QAccessibleInterface* pickerCellAccessibleFactory(const QString&, QObject* object) {
  // Objects that are not cells get nullptr, which leaves them to Qt's other factories.
  if (auto* cell = qobject_cast<MyListViewCell*>(object)) return new PickerCellAccessible(cell);
  return nullptr;
}

QLabel* makeLabel(QWidget* parent, int pointSize, bool bold) {
  auto* label = new QLabel(parent);
  QFont font = label->font();
  font.setPointSize(pointSize);
  font.setBold(bold);
  label->setFont(font);
  QPalette palette = label->palette();
  // Black text whatever the palette, drawn over the cell's own painted background.
  palette.setColor(QPalette::WindowText, Qt::black);
  label->setPalette(palette);
  // Clicks go to the cell, which hands them to its list.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

}  // namespace

MyListViewCell::MyListViewCell(const QString& reusableIdentifier, QWidget* parent)
    : LVListViewCell(reusableIdentifier, parent) {
  // The function-local static runs the lambda once, on the first cell made, so the factory is
  // installed once however many cells exist.
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(pickerCellAccessibleFactory);
    return true;
  }();
  Q_UNUSED(factoryInstalled);
  titleLabel_ = makeLabel(this, 12, true);
  iconView_ = new QLabel(this);
  iconView_->setAlignment(Qt::AlignCenter);
  iconView_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The look-up the cell layout has always made; it warms the picture cache.
  panelImageNamed(QString::fromLatin1(kImageDice));
}

MyListViewCell::~MyListViewCell() = default;

void MyListViewCell::prepareForReuse() {
  LVListViewCell::prepareForReuse();
  if (titleLabel_) titleLabel_->clear();
}

void MyListViewCell::setIcon(const QPixmap& picture) {
  // Pictures larger than 48 on either side shrink with their aspect kept, so 96x64 becomes 48x32.
  // Smaller pictures are shown as they are and are never enlarged.
  if (picture.width() > kIconSize || picture.height() > kIconSize) {
    iconView_->setPixmap(picture.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  } else {
    iconView_->setPixmap(picture);
  }
}

QString MyListViewCell::accessibilityTitle() const { return titleLabel_ ? titleLabel_->text() : QString(); }

void MyListViewCell::layoutSubviews() {
  // The icon is centred vertically. In a cell lower than 48 its top goes negative (a 40-pixel cell
  // gives -4), and the icon is clipped.
  const int iconTop = (height() - kIconSize) / 2;
  iconView_->setGeometry(kMargin, iconTop, kIconSize, kIconSize);
  const int textLeft = kMargin * 2 + kIconSize;
  // The title takes the rest of the width less the right margin, floored at 0; a 60-pixel-wide
  // cell gives 60 - 64 - 8, held at 0.
  titleLabel_->setGeometry(textLeft, 0, qMax(0, width() - textLeft - kMargin), height());
}

void MyListViewCell::resizeEvent(QResizeEvent* event) {
  LVListViewCell::resizeEvent(event);
  layoutSubviews();
}

void MyListViewCell::drawCell(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(isSelected() ? palette().color(QPalette::Active, QPalette::Highlight) : QColor(Qt::white));
  painter.drawRoundedRect(QRectF(rect()), 6, 6);
}

ThemeListViewCell::ThemeListViewCell(const QString& reusableIdentifier, QWidget* parent)
    : MyListViewCell(reusableIdentifier, parent) {
  detailedText_ = makeLabel(this, 10, false);
  detailedText_->setWordWrap(true);
  detailedText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Long names ("White Border with Gray Background") take a second line
  // rather than being cut at the cell's edge.
  titleLabel_->setWordWrap(true);
  titleLabel_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
}

void ThemeListViewCell::layoutSubviews() {
  MyListViewCell::layoutSubviews();
  // While the detail label does not exist yet, or after it has been deleted (the QPointer then
  // reads null), only the base layout applies.
  if (!detailedText_) return;
  // Two lines of title over whole lines of description: the cell holds
  // what fits and never shows half a line.
  const QRect title = titleLabel_->geometry();
  constexpr int kPadding = 3;
  // Worked example: with 15-pixel title lines the title is 30 high from y = 3, and the detail
  // starts at 34. In an 80-pixel cell with 13-pixel detail lines, (80 - 3 - 34) / 13 = 3 lines, 39
  // pixels.
  const int titleHeight = 2 * titleLabel_->fontMetrics().lineSpacing();
  titleLabel_->setGeometry(title.x(), kPadding, title.width(), titleHeight);
  const int top = kPadding + titleHeight + 1;
  const int line = detailedText_->fontMetrics().lineSpacing();
  const int lines = qMax(0, (height() - kPadding - top) / line);
  detailedText_->setGeometry(title.x(), top, title.width(), lines * line);
}

void registerPickerCellNibs() {
  // The static's initializer registers both layouts once per process. Each factory makes a fresh
  // cell with no reuse identifier and no parent.
  static const bool registered = [] {
    LVListViewCell::registerNib(QString::fromLatin1(kNibMyListViewCell),
                                [] { return QObjectList{new MyListViewCell}; });
    LVListViewCell::registerNib(QString::fromLatin1(kNibThemeListViewCell),
                                [] { return QObjectList{new ThemeListViewCell}; });
    return true;
  }();
  Q_UNUSED(registered);
}

}  // namespace tessaly

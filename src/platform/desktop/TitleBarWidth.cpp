#include "platform/desktop/TitleBarWidth.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include <algorithm>

namespace tessaly {

namespace {

// The zero-high widget that holds a message box's layout open to its title's
// width, in the row of the box's buttons.
constexpr char kStrutName[] = "tessalyTitleStrut";
constexpr char kFitterName[] = "tessalyMessageBoxTitleFit";

// The widest a message box is made on a screen of `available` width: Qt's
// own bound for its message boxes. A title longer than that is cut whatever
// the box does.
int widestMessageBox(int available) { return available <= 1024 ? available : std::min(available - 480, 1000); }

class MessageBoxTitleFit : public QObject {
 public:
  explicit MessageBoxTitleFit(QObject* parent) : QObject(parent) { setObjectName(QLatin1String(kFitterName)); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Seen before the box's own show handling, which sizes it by its layout.
    if (event->type() == QEvent::Show) {
      if (auto* box = qobject_cast<QMessageBox*>(watched)) fitMessageBoxToTitle(box);
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

QString shownWindowTitle(const QWidget* window) {
  const QString own = window ? window->windowTitle() : QString();
  return own.isEmpty() ? QGuiApplication::applicationDisplayName() : own;
}

int titleBarWidth(const QString& title) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  font.setBold(true);
  const QFontMetrics metrics(font);
  // A frame button is about as wide as the bar is high (a line of its text
  // and a margin); a window menu or icon and three buttons (minimise,
  // maximise, close), and a line's height of room on either side of the title.
  const int button = metrics.height() + 8;
  return metrics.horizontalAdvance(title) + 4 * button + 2 * metrics.height();
}

void fitMessageBoxToTitle(QMessageBox* box) {
  auto* grid = box ? qobject_cast<QGridLayout*>(box->layout()) : nullptr;
  if (!grid) return;
  const QScreen* screen = box->screen();
  const int widest = screen ? widestMessageBox(screen->availableGeometry().width()) : 1000;
  const QMargins outer = box->contentsMargins();
  const QMargins inner = grid->contentsMargins();
  const int width = std::min(titleBarWidth(shownWindowTitle(box)), widest) - outer.left() - outer.right() -
                    inner.left() - inner.right();

  // The box remakes its layout when its parts change: the strut, a child of
  // the box, is put back into the layout of the day.
  auto* strut = box->findChild<QWidget*>(QLatin1String(kStrutName), Qt::FindDirectChildrenOnly);
  if (!strut) {
    strut = new QWidget(box);
    strut->setObjectName(QLatin1String(kStrutName));
    strut->setFixedHeight(0);
    strut->setFocusPolicy(Qt::NoFocus);
  }
  strut->setMinimumWidth(std::max(width, 0));
  if (grid->indexOf(strut) < 0) {
    // In the buttons' cells, across every column: it widens the box as its
    // buttons would, and its rows keep their heights.
    int row = 0, column = 0, rows = 1, columns = grid->columnCount();
    auto* buttons = box->findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
    const int at = buttons ? grid->indexOf(buttons) : -1;
    if (at >= 0) grid->getItemPosition(at, &row, &column, &rows, &columns);
    grid->addWidget(strut, row, column, 1, columns);
  }
  // A child made after its box was shown stays hidden, and a hidden one
  // counts for nothing in the layout.
  if (strut->isHidden()) strut->show();
}

void fitMessageBoxesToTitles() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || app->findChild<QObject*>(QLatin1String(kFitterName), Qt::FindDirectChildrenOnly)) return;
  app->installEventFilter(new MessageBoxTitleFit(app));
}

}  // namespace tessaly

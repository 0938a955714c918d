#include "views/panels/PanelPlacement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace tessaly {

QPoint panelPlacement(const QRect& mainFrame, const QSize& frameSize, const QRect& available) {
  constexpr int kGap = 8;
  constexpr int kFromTop = 80;
  int x = mainFrame.right() + 1 + kGap;
  if (x + frameSize.width() > available.right() + 1) x = mainFrame.right() + 1 - frameSize.width() - 3 * kGap;
  int y = mainFrame.top() + kFromTop;
  x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - frameSize.width()));
  y = std::clamp(y, available.top(), std::max(available.top(), available.bottom() + 1 - frameSize.height()));
  return {x, y};
}

void placeBesideMainWindow(QWidget* panel, const QWidget* anchor, bool& placed) {
  if (!panel || !anchor || !anchor->window()->isVisible()) return;
  const QWidget* main = anchor->window();
  const QScreen* screen = main->screen();
  const QRect available = screen ? screen->availableGeometry() : main->frameGeometry();
  if (placed && available.contains(panel->frameGeometry())) return;
  if (!panel->isVisible()) panel->adjustSize();
  // A window never shown has no frame yet: it is taken to get the
  // decorations the main window has.
  const QSize decorations = main->frameGeometry().size() - main->geometry().size();
  const QSize frame = panel->isVisible() ? panel->frameGeometry().size() : panel->size() + decorations;
  panel->move(panelPlacement(main->frameGeometry(), frame, available));
  placed = true;
}

}  // namespace tessaly

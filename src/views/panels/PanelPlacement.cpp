#include "views/panels/PanelPlacement.h"

#include "platform/desktop/WindowFrame.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace tessaly {

namespace {

constexpr int kGap = 8;
constexpr int kFromTop = 80;
constexpr char kKeepClearProperty[] = "tessalyKeepFloatingWindowsClear";
constexpr char kFloatingProperty[] = "tessalyFloatingWindow";

bool isFree(const QRect& spot, const PanelRoom& room) {
  if (!room.available.contains(spot)) return false;
  const auto hits = [&spot](const QRect& r) { return r.intersects(spot); };
  return std::none_of(room.open.cbegin(), room.open.cend(), hits) &&
         std::none_of(room.keepClear.cbegin(), room.keepClear.cend(), hits);
}

QList<int> sortedUnique(QList<int> values, bool ascending) {
  if (ascending)
    std::sort(values.begin(), values.end());
  else
    std::sort(values.begin(), values.end(), std::greater<>());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

// The spot the cascade starts from: right of the main window, or inside its
// right edge when the screen has no room there, pulled whole onto the screen.
QPoint cascadeStart(const PanelRoom& room, const QSize& frame) {
  const QRect& main = room.mainFrame;
  int x = main.right() + 1 + kGap;
  if (x + frame.width() > room.available.right() + 1) x = main.right() + 1 - frame.width() - 3 * kGap;
  return {x, main.top() + kFromTop};
}

}  // namespace

QPoint panelPlacement(const PanelRoom& room, const QSize& frame) {
  const QRect& main = room.mainFrame;
  const int w = frame.width();
  // Rows: near the main window's top (on the screen), then below each open window.
  QList<int> rowList{wholeInside(main.topLeft() + QPoint(0, kFromTop), frame, room.available).y()};
  for (const QRect& o : room.open) rowList << o.bottom() + 1 + kGap;
  const QList<int> rows = sortedUnique(rowList, true);

  // Columns on each side, nearest the main window first: its edge, then
  // past each open window on that side (and, over it, each part kept clear).
  QList<int> right{main.right() + 1 + kGap};
  QList<int> left{main.left() - kGap - w};
  QList<int> over{main.right() + 1 - 3 * kGap - w};
  for (const QRect& o : room.open) {
    if (o.left() > main.right()) right << o.right() + 1 + kGap;
    if (o.right() < main.left()) left << o.left() - kGap - w;
    over << o.left() - kGap - w;
  }
  for (const QRect& k : room.keepClear) over << k.left() - kGap - w;
  const QRect inside = main.intersected(room.available);
  const struct {
    QList<int> columns;
    std::function<bool(const QRect&)> onItsSide;
  } sides[] = {
      {sortedUnique(right, true), [&main](const QRect& r) { return r.left() > main.right(); }},
      {sortedUnique(left, false), [&main](const QRect& r) { return r.right() < main.left(); }},
      {sortedUnique(over, false), [&inside](const QRect& r) { return inside.contains(r); }},
  };
  for (const auto& side : sides) {
    for (int x : side.columns) {
      for (int y : rows) {
        const QRect spot(QPoint(x, y), frame);
        if (side.onItsSide(spot) && isFree(spot, room)) return spot.topLeft();
      }
    }
  }

  // No free spot: a cascade, each window a title bar lower and further right
  // than one already there, so every title bar shows.
  const int step = room.titleBar > 0 ? room.titleBar : 24;
  const QPoint start = cascadeStart(room, frame);
  QPoint at = wholeInside(start, frame, room.available);
  for (qsizetype k = 1; k <= room.open.size(); ++k) {
    const bool taken = std::any_of(room.open.cbegin(), room.open.cend(),
                                   [&at](const QRect& o) { return o.topLeft() == at; });
    if (!taken) break;
    at = wholeInside(start + QPoint(step, step) * int(k), frame, room.available);
  }
  return at;
}

void keepFloatingWindowsClearOf(QWidget* part) {
  if (part) part->setProperty(kKeepClearProperty, true);
}

void placeBesideMainWindow(QWidget* panel, const QWidget* anchor, PanelPlace& place) {
  if (!panel || !anchor || !anchor->window()->isVisible()) return;
  const QWidget* main = anchor->window();
  panel->setProperty(kFloatingProperty, true);
  // Stacked above the main window by the window manager: a floating window
  // over a maximised main window would otherwise go behind it at the first
  // click there.
  panel->winId();
  if (QWindow* handle = panel->windowHandle(); handle && main->windowHandle())
    handle->setTransientParent(main->windowHandle());
  if (panel->isVisible()) return;

  const QScreen* screen = main->screen();
  PanelRoom room;
  room.mainFrame = main->frameGeometry();
  room.available = screen ? screen->availableGeometry() : room.mainFrame;
  room.titleBar = main->geometry().top() - main->frameGeometry().top();
  for (const QWidget* part : main->findChildren<QWidget*>()) {
    if (part->isVisible() && part->property(kKeepClearProperty).toBool())
      room.keepClear << QRect(part->mapToGlobal(QPoint(0, 0)), part->size());
  }
  // A window manager may set a frame a few pixels from where it was asked
  // (by its border, or its title bar's height): only a change larger than
  // the main window's decorations is the person's. Their place is kept
  // while it is whole on one of the screens (a second screen is as good as
  // the main window's) and covers no part kept clear (the main window may
  // have grown since).
  const QPoint shift = panel->pos() - place.at;
  const QSize decorations = main->frameGeometry().size() - main->geometry().size();
  const bool movedByPerson =
      place.placed && (std::abs(shift.x()) > decorations.width() || std::abs(shift.y()) > decorations.height());
  const QRect standing = panel->frameGeometry();
  const bool coversKept = std::any_of(room.keepClear.cbegin(), room.keepClear.cend(),
                                      [&standing](const QRect& k) { return k.intersects(standing); });
  if (movedByPerson && wholeOnAScreen(standing) && !coversKept) return;

  for (QWidget* other : QApplication::topLevelWidgets()) {
    if (other != panel && other->isVisible() && other->property(kFloatingProperty).toBool())
      room.open << other->frameGeometry();
  }
  panel->adjustSize();
  const bool framed = panel->frameGeometry().size() != panel->size();
  place.at = panelPlacement(room, expectedFrameSize(panel, main));
  place.placed = true;
  // The window's native handle exists (made above for the transient
  // parent), so a move sets where its contents go: before its frame is
  // known, they go where the frame will put them.
  panel->move(framed ? place.at : place.at + main->geometry().topLeft() - main->frameGeometry().topLeft());
}

}  // namespace tessaly

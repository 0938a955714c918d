#include "app/SlideshowWindowControllerObj.h"

#include "app/AppConstants.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QSplitter>
#include <QWidget>
#include <QWindowStateChangeEvent>

namespace tessaly {

using namespace app;

namespace {

// A freedesktop icon from the desktop's icon theme (Adwaita where the desktop
// names none), in one colour: the tabs' pictures are blue when on and white
// when off. Null when no theme has it.
QPixmap themedPicture(const char* iconName, const QColor& colour) {
  static const bool themeChosen = [] {
    const QString theme = QIcon::themeName();
    if (theme.isEmpty() || theme == QLatin1String("hicolor")) QIcon::setThemeName(QString::fromLatin1(kFallbackIconTheme));
    if (QIcon::fallbackThemeName().isEmpty()) QIcon::setFallbackThemeName(QString::fromLatin1(kFallbackIconTheme));
    return true;
  }();
  Q_UNUSED(themeChosen);
  const QIcon icon = QIcon::fromTheme(QString::fromLatin1(iconName));
  if (icon.isNull()) return {};
  QImage image = icon.pixmap(QSize(kSideBarIconSize, kSideBarIconSize)).toImage();
  if (image.isNull()) return {};
  image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(image.rect(), colour);
  painter.end();
  return QPixmap::fromImage(image);
}

}  // namespace

QPixmap SlideshowWindowControllerObj::sideBarPicture(const SideBarTab& tab, bool on) {
  const QString name = QString::fromUtf8(on ? tab.image : tab.alternateImage);
  const QString path = Bundle::main().pathForResource(name, kIconsType, kIconsFolder);
  if (!path.isEmpty()) {
    QPixmap picture;  // the application's own picture, read by QPixmap::load
    if (picture.load(path)) return picture;
  }
  const QColor colour = on ? QColor(80, 150, 255) : QColor(235, 235, 235);
  QPixmap picture = themedPicture(tab.themeIcon, colour);
  if (!picture.isNull()) return picture;
  // Neither: the tab's initial in a rounded square.
  picture = QPixmap(24, 24);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colour, 1.5));
  painter.drawRoundedRect(QRectF(2, 2, 20, 20), 4, 4);
  QFont font = painter.font();
  font.setPixelSize(12);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(QRectF(2, 2, 20, 20), Qt::AlignCenter, localized(QString::fromUtf8(tab.title)).left(1));
  return picture;
}

SlideshowWindowControllerObj::SlideshowWindowControllerObj(QObject* parent)
    : QObject(parent), terminate_([] {
        QCoreApplication::quit();
        return true;
      }) {}

SlideshowWindowControllerObj::~SlideshowWindowControllerObj() {
  if (o_.sideBarDefault && o_.sideBarDefault->sidebarDelegate() == this) o_.sideBarDefault->setSidebarDelegate(nullptr);
}

void SlideshowWindowControllerObj::setOutlets(const Outlets& outlets) { o_ = outlets; }

void SlideshowWindowControllerObj::awakeFromNib() {
  bFullScreen_ = false;
  timelineWindowController_ = nullptr;
  nMediaBrowserContainerWidth_ = kMediaBrowserContainerWidth;
  positionSubView();
  setupSideBar();

  if (watching_) return;
  watching_ = true;
  // The window's delegate calls arrive as events: resizes, full-screen
  // changes and the close request of the main window; the panels' resizes
  // keep what they hold filling them (the views' autoresizing).
  for (QWidget* w : {o_.mainWindow, o_.leftPanelView, o_.rightPanelView}) {
    if (w) w->installEventFilter(this);
  }
  if (o_.splitView) {
    connect(o_.splitView, &QSplitter::splitterMoved, this, [this] { splitViewDidResizeSubviews(); });
  }
}

void SlideshowWindowControllerObj::positionSubView() {
  if (bFullScreen_) return;
  if (o_.timelineView && o_.contentView && o_.timelineView->parentWidget() != o_.contentView) {
    const QRect frame = o_.timelineView->geometry();
    o_.timelineView->setParent(o_.contentView);
    o_.timelineView->setGeometry(frame);
    o_.timelineView->show();
  }
  if (o_.openGLView && o_.leftPanelView) {
    // Reparenting hides a widget; a preview already in place keeps its
    // visibility (it is hidden while a clip player stands in for it).
    if (o_.openGLView->parentWidget() != o_.leftPanelView) {
      o_.openGLView->setParent(o_.leftPanelView);
      o_.openGLView->show();
    }
    o_.openGLView->setGeometry(o_.leftPanelView->rect());
  }
  if (o_.mediaBrowserView && o_.rightPanelView) {
    if (o_.mediaBrowserView->parentWidget() != o_.rightPanelView) {
      o_.mediaBrowserView->setParent(o_.rightPanelView);
      o_.mediaBrowserView->show();
    }
    o_.mediaBrowserView->setGeometry(o_.rightPanelView->rect());
  }
  bSubViewAdded_ = true;
}

void SlideshowWindowControllerObj::setupSideBar() {
  SDSideBar* bar = o_.sideBarDefault;
  if (!bar) return;
  bar->setLayoutMode(0);
  bar->setAnimateSelection(true);
  bar->setSidebarDelegate(this);
  bar->setSelectionImage(buildSelectionImage());
  for (const SideBarTab& tab : kSideBarTabs) {
    const QString title = localized(QString::fromUtf8(tab.title));
    bar->addButtonWithTitle(title, sideBarPicture(tab, true), sideBarPicture(tab, false));
  }
  bar->selectButtonAtRow(0);
  bar->setNoiseAlpha(0.01);
}

QPixmap SlideshowWindowControllerObj::buildSelectionImage() {
  QPixmap picture(12, 22);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  // The arrow's points are given with y upwards; the picture is symmetric,
  // so the flip to Qt's top-down rows changes nothing.
  QPainterPath path;
  path.moveTo(13, 0);
  path.lineTo(0, 11);
  path.lineTo(13, 22);
  path.closeSubpath();
  painter.fillPath(path, QPalette().color(QPalette::Button));
  painter.setPen(QPen(Qt::darkGray, 1));
  painter.drawPath(path);
  return picture;
}

void SlideshowWindowControllerObj::windowDidResize() {
  if (!bFullScreen_) positionSubView();
  postWindowSizeChanged();
}

void SlideshowWindowControllerObj::windowWillEnterFullScreen() {
  bFullScreen_ = true;
  if (o_.openGLView) o_.openGLView->update();
}

void SlideshowWindowControllerObj::windowDidEnterFullScreen() { postWindowSizeChanged(); }

void SlideshowWindowControllerObj::windowWillExitFullScreen() {
  if (timelineWindowController_) {
    timelineWindowController_->close();
    timelineWindowController_ = nullptr;
  }
}

void SlideshowWindowControllerObj::windowDidExitFullScreen() {
  bFullScreen_ = false;
  postWindowSizeChanged();
}

bool SlideshowWindowControllerObj::windowShouldClose() { return !terminate_ || terminate_(); }

void SlideshowWindowControllerObj::splitViewDidResizeSubviews() { postWindowSizeChanged(); }

void SlideshowWindowControllerObj::sideBar(SDSideBar* sideBar, qint64 didSelectButton) {
  Q_UNUSED(sideBar);
  if (didSelectButton < 0 || didSelectButton >= static_cast<qint64>(mediaBrowserObj_.size())) return;
  const auto& operation = mediaBrowserObj_[static_cast<std::size_t>(didSelectButton)];
  if (operation) operation();
}

void SlideshowWindowControllerObj::toggleFullScreenClicked() {
  if (!o_.mainWindow) return;
  if (o_.mainWindow->isFullScreen()) {
    o_.mainWindow->showNormal();
  } else {
    o_.mainWindow->showFullScreen();
  }
}

void SlideshowWindowControllerObj::showOpenGLView() {
  if (!o_.openGLView || !o_.openGLView->isHidden()) return;
  if (o_.leftPanelView) {
    if (o_.openGLView->parentWidget() != o_.leftPanelView) o_.openGLView->setParent(o_.leftPanelView);
    o_.openGLView->setGeometry(o_.leftPanelView->rect());
  }
  o_.openGLView->show();
}

bool SlideshowWindowControllerObj::eventFilter(QObject* watched, QEvent* event) {
  if (watched == o_.mainWindow) {
    switch (event->type()) {
      case QEvent::Resize:
        windowDidResize();
        break;
      case QEvent::Close:
        if (windowShouldClose()) {
          event->accept();
        } else {
          event->ignore();
          return true;
        }
        break;
      case QEvent::WindowStateChange: {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        const bool was = change->oldState() & Qt::WindowFullScreen;
        const bool is = o_.mainWindow->windowState() & Qt::WindowFullScreen;
        if (!was && is) {
          windowWillEnterFullScreen();
          windowDidEnterFullScreen();
        } else if (was && !is) {
          windowWillExitFullScreen();
          windowDidExitFullScreen();
        }
        break;
      }
      default:
        break;
    }
  } else if ((watched == o_.leftPanelView || watched == o_.rightPanelView) && event->type() == QEvent::Resize) {
    fillPanel(static_cast<QWidget*>(watched));
  }
  return QObject::eventFilter(watched, event);
}

void SlideshowWindowControllerObj::postWindowSizeChanged() {
  NotificationCenter::defaultCenter().post(kNotifyWindowSizeChanged);
}

void SlideshowWindowControllerObj::fillPanel(QWidget* panel) {
  for (QObject* child : panel->children()) {
    if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow()) w->setGeometry(panel->rect());
  }
}

}  // namespace tessaly

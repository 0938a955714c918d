#include "views/panels/ToolboxObject.h"

#include "platform/Bundle.h"
#include "views/ViewsConstants.h"

#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace tessaly {

using namespace views;

namespace {
void postTool(const char* tool) {
  NotificationCenter::defaultCenter().post(QString::fromLatin1(kNotifyToolboxButtonClicked),
                                           QString::fromLatin1(tool));
}
}  // namespace

ToolboxWindowController::ToolboxWindowController(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setObjectName(QString::fromLatin1(kNibToolboxWindow));
  setWindowTitle(localized(QStringLiteral("Toolbox")));
  // Wide enough for the title beside the window manager's buttons.
  setMinimumWidth(200);
  auto* layout = new QVBoxLayout(this);
  rotateButton_ = toolButton(localized(QStringLiteral("Rotate")), &ToolboxWindowController::rotateButtonClicked);
  textButton_ = toolButton(localized(QStringLiteral("Text")), &ToolboxWindowController::textButtonClicked);
  panZoomButton_ = toolButton(localized(QStringLiteral("Pan and Zoom")), &ToolboxWindowController::panZoomButtonClicked);
  colorAdjustButton_ =
      toolButton(localized(QStringLiteral("Adjust Color")), &ToolboxWindowController::colorAdjustButtonClicked);
  for (QPushButton* button : {rotateButton_, textButton_, panZoomButton_, colorAdjustButton_}) layout->addWidget(button);
}

QPushButton* ToolboxWindowController::toolButton(const QString& title, void (ToolboxWindowController::*action)()) {
  auto* button = new QPushButton(title, this);
  connect(button, &QPushButton::clicked, this, action);
  return button;
}

void ToolboxWindowController::rotateButtonClicked() { postTool(kToolRotate); }
void ToolboxWindowController::textButtonClicked() { postTool(kToolText); }
void ToolboxWindowController::panZoomButtonClicked() { postTool(kToolPanZoom); }
void ToolboxWindowController::colorAdjustButtonClicked() { postTool(kToolColorAdjust); }

ToolboxObject::ToolboxObject(QObject* parent) : QObject(parent) {}

ToolboxObject::~ToolboxObject() { delete toolboxController_; }

void ToolboxObject::awakeFromNib() {
  if (!toolboxController_) toolboxController_ = new ToolboxWindowController;
  auto& center = NotificationCenter::defaultCenter();
  showObservation_ = ObserverGuard(center, center.addObserver(QString::fromLatin1(kNotifyShowToolbarIconClick),
                                                              [this](const Notification&) { ShowToolbarPanel(); }));
  bShown_ = false;
}

QPoint ToolboxObject::placement(const QRect& mainFrame, const QSize& frameSize, const QRect& available) {
  constexpr int kGap = 8;
  constexpr int kFromTop = 80;
  int x = mainFrame.right() + 1 + kGap;
  if (x + frameSize.width() > available.right() + 1) x = mainFrame.right() + 1 - frameSize.width() - 3 * kGap;
  int y = mainFrame.top() + kFromTop;
  x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - frameSize.width()));
  y = std::clamp(y, available.top(), std::max(available.top(), available.bottom() + 1 - frameSize.height()));
  return {x, y};
}

void ToolboxObject::ShowToolbarPanel() {
  if (!toolboxController_) return;
  if (toolboxController_->isVisible()) {
    toolboxController_->close();
  } else {
    // The first opening puts it beside the main window; later ones keep
    // where the person moved it.
    auto* anchor = qobject_cast<QWidget*>(parent());
    if (!placed_ && anchor && anchor->window()->isVisible()) {
      const QWidget* main = anchor->window();
      const QScreen* screen = main->screen();
      toolboxController_->adjustSize();
      // The frame's size: the window plus the decorations the main window has.
      const QSize decorations = main->frameGeometry().size() - main->geometry().size();
      const QSize frame = toolboxController_->size() + decorations;
      toolboxController_->move(
          placement(main->frameGeometry(), frame, screen ? screen->availableGeometry() : main->frameGeometry()));
      placed_ = true;
    }
    toolboxController_->show();
    toolboxController_->raise();
  }
  bShown_ = toolboxController_->isVisible();
}

}  // namespace tessaly

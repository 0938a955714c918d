/*
 * Builds a floating tool window whose four buttons each post the toolbox notification with a tool
 * name, and a ToolboxObject that owns that window and toggles it when the show notification
 * arrives. awakeFromNib must run before toggling does anything, since it creates the window and
 * the observer.
 */
#include "views/panels/ToolboxObject.h"

#include "platform/Bundle.h"
#include "views/ViewsConstants.h"
#include "views/panels/PanelPlacement.h"

#include <QPushButton>
#include <QVBoxLayout>


namespace tessaly {

using namespace views;

namespace {
// The tool name is the notification's object; no sender or user information goes with it.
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

// Buttons are children of the window, so they are destroyed with it; each click calls the given
// member slot.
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

// The window is made without a parent, so this object deletes it; if it was already destroyed, the
// QPointer is null and the delete does nothing.
ToolboxObject::~ToolboxObject() { delete toolboxController_; }

void ToolboxObject::awakeFromNib() {
  // A second call keeps the existing window and only renews the observation.
  if (!toolboxController_) toolboxController_ = new ToolboxWindowController;
  auto& center = NotificationCenter::defaultCenter();
  showObservation_ = ObserverGuard(center, center.addObserver(QString::fromLatin1(kNotifyShowToolbarIconClick),
                                                              [this](const Notification&) { ShowToolbarPanel(); }));
  bShown_ = false;
}

void ToolboxObject::ShowToolbarPanel() {
  if (!toolboxController_) return;
  if (toolboxController_->isVisible()) {
    toolboxController_->close();
  } else {
    placeBesideMainWindow(toolboxController_, qobject_cast<QWidget*>(parent()), place_);
    toolboxController_->show();
    toolboxController_->raise();
  }
  // bShown_ records the visibility after the toggle rather than assuming it flipped.
  bShown_ = toolboxController_->isVisible();
}

}  // namespace tessaly

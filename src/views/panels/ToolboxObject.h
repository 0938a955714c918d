#pragma once
// The toolbox: a small floating window of four tool buttons. Each button
// only posts "NOTIFY_TOOLBOX_BUTTON_CLICKED" with its tool's name ("Rotate",
// "Text", "PanZoom", "ColorAdjust") and no user information; the tool's
// owner opens its panel. The window is toggled by
// "NOTIFY_SHOW_TOOLBAR_ICON_CLICK"; the same tools are reachable through the
// main window's menu commands, which post the same notification.
//
// ToolboxObject is made once with the main window; awakeFromNib() makes the
// window and hooks it up. Main thread only.

#include "platform/NotificationCenter.h"
#include "views/panels/PanelPlacement.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class QPushButton;

namespace tessaly {

class ToolboxWindowController : public QWidget {
  Q_OBJECT

 public:
  explicit ToolboxWindowController(QWidget* parent = nullptr);

  QPushButton* rotateButton() const { return rotateButton_; }
  QPushButton* textButton() const { return textButton_; }
  QPushButton* panZoomButton() const { return panZoomButton_; }
  QPushButton* colorAdjustButton() const { return colorAdjustButton_; }

 public slots:
  void rotateButtonClicked();
  void textButtonClicked();
  void panZoomButtonClicked();
  void colorAdjustButtonClicked();

 private:
  QPushButton* toolButton(const QString& title, void (ToolboxWindowController::*action)());

  QPushButton* rotateButton_;
  QPushButton* textButton_;
  QPushButton* panZoomButton_;
  QPushButton* colorAdjustButton_;
};

class ToolboxObject : public QObject {
  Q_OBJECT

 public:
  explicit ToolboxObject(QObject* parent = nullptr);
  ~ToolboxObject() override;

  void awakeFromNib();

  ToolboxWindowController* toolboxController() const { return toolboxController_; }
  bool bShown() const { return bShown_; }

 public slots:
  // Closes the window when it is visible, shows it otherwise.
  void ShowToolbarPanel();

 private:
  QPointer<ToolboxWindowController> toolboxController_;
  bool bShown_ = false;
  PanelPlace place_;  // where it was last put beside the main window
  ObserverGuard showObservation_;
};

}  // namespace tessaly

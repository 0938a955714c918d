#pragma once
// The plain panel behind the timeline in the main window's layout.

#include <QWidget>

namespace tessaly {

class TimelinePanelView : public QWidget {
 public:
  using QWidget::QWidget;
};

}  // namespace tessaly

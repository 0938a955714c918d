#pragma once
// The application's one main window. Closing it quits the application.

#include <QMainWindow>

namespace tessaly {

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace tessaly

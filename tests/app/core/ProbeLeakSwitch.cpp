// A leak made on purpose in a paint handler, for the test that shows the
// quit probe's leak check sees a leak of our own code on the main thread.
// The handler is a window's paintEvent, called straight from Qt's GUI
// library (as the preview's paint, expose and mouse handlers are), so the
// leak's stack runs from our code into libQt6Gui and its event dispatch.
// Off unless TESSALY_PROBE_LEAK=paint is set; then a small window inside the
// main window loses a block each time it paints.

#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QRasterWindow>
#include <QWidget>

#include <cstring>

namespace {

class LeakingPaintWindow : public QRasterWindow {
 protected:
  void paintEvent(QPaintEvent*) override {
    loseBlock();
    QPainter(this).fillRect(QRect(QPoint(), size()), Qt::darkGray);
  }

 private:
  __attribute__((noinline)) static void loseBlock() {
    char* lost = new char[48];
    std::memset(lost, 0x5a, 48);
    // The block is written and then forgotten: nothing may optimise it away.
    asm volatile("" : : "r"(lost) : "memory");
  }
};

// Puts the leaking window into the main window once that is shown.
class MainWindowWatch : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* main = qobject_cast<QMainWindow*>(watched);
    if (main && event->type() == QEvent::Show) {
      qApp->removeEventFilter(this);
      QMetaObject::invokeMethod(
          main,
          [main = QPointer<QMainWindow>(main)] {
            if (!main) return;
            QWidget* container = QWidget::createWindowContainer(new LeakingPaintWindow, main);
            container->setGeometry(0, 0, 24, 24);
            container->show();
          },
          Qt::QueuedConnection);
      deleteLater();
    }
    return QObject::eventFilter(watched, event);
  }
};

void installLeakSwitch() {
  if (qgetenv("TESSALY_PROBE_LEAK") == "paint") qApp->installEventFilter(new MainWindowWatch(qApp));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installLeakSwitch)

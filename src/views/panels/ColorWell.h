#pragma once
// A button that shows a colour and lets the user pick another in the colour
// dialog. colorChanged is emitted for the user's picks and for setColor()
// with emit = true. Main thread only.

#include <QColor>
#include <QToolButton>

namespace tessaly {

class ColorWell : public QToolButton {
  Q_OBJECT

 public:
  explicit ColorWell(QWidget* parent = nullptr);

  QColor color() const { return color_; }
  void setColor(const QColor& color, bool emitChange = false);

 signals:
  void colorChanged(const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void pickColor();
  QColor color_ = Qt::white;
};

}  // namespace tessaly

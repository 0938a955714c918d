#pragma once
// Plain view controllers for one audio-layer and one text-layer item. The
// timeline draws its layer items itself; these exist for layouts that want
// an item as a widget of its own.

#include <QWidget>

namespace tessaly {

class AudioLayerItemViewController : public QWidget {
 public:
  using QWidget::QWidget;
};

class TextLayerItemViewController : public QWidget {
 public:
  using QWidget::QWidget;
};

}  // namespace tessaly

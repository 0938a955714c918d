#pragma once
// A one-line label that, given less room than its text needs, shows the
// text cut at the right with an ellipsis, so the person sees that there is
// more (its tool tip, where the owner sets one, has all of it). text() is
// always the whole text.

#include <QLabel>

namespace tessaly {

class ElidedLabel : public QLabel {
 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  // The text as drawn in the label's present width.
  QString shownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tessaly

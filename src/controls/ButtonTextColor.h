#pragma once
// A title colour for plain buttons, which have none of their own: the colour
// lives in the button's palette (ButtonText, every colour group), so font,
// alignment and the rest of the title stay as they were.

#include <QColor>

class QAbstractButton;

namespace tessaly {

// Gives the button's title the colour.
void setTextColor(QAbstractButton* button, const QColor& color);

// The title's colour: the system's control-text colour for an empty title,
// an invalid QColor when the title has no colour of its own, else that colour.
QColor textColor(const QAbstractButton* button);

}  // namespace tessaly

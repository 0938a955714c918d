#pragma once
// A small modal message whose key part (a file's path, an address) sits in a
// read-only field, selected, so the person can copy it and open it by hand.

#include <QString>

class QWidget;

namespace tessaly {

void showSelectableNotice(QWidget* parent, const QString& title, const QString& message, const QString& selectable);

}  // namespace tessaly

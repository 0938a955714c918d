/*
 * Builds and runs a modal dialog on the stack: a wrapped message, a read-only field with the text
 * already selected, and Copy and OK buttons. exec() blocks until OK or a close, and the dialog and
 * its children go when the function returns.
 */
#include "app/SelectableNotice.h"

#include "app/AppConstants.h"
#include "platform/Bundle.h"

#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaly {

void showSelectableNotice(QWidget* parent, const QString& title, const QString& message, const QString& selectable) {
  QDialog dialog(parent);
  dialog.setWindowTitle(title);
  auto* layout = new QVBoxLayout(&dialog);
  auto* text = new QLabel(message, &dialog);
  text->setWordWrap(true);
  // Plain text keeps a message holding markup-like characters from being read as rich text.
  text->setTextFormat(Qt::PlainText);
  layout->addWidget(text);
  auto* field = new QLineEdit(selectable, &dialog);
  field->setObjectName(QStringLiteral("selectableText"));
  field->setReadOnly(true);
  field->setCursorPosition(0);
  field->selectAll();
  layout->addWidget(field);
  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* copy = buttons->addButton(localized(QLatin1String(app::kTextCopy)), QDialogButtonBox::ActionRole);
  QPushButton* ok = buttons->addButton(localized(QLatin1String(app::kTextOK)), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  QObject::connect(copy, &QPushButton::clicked, &dialog, [selectable] {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(selectable);
  });
  // Only the accept role closes the dialog; Copy, an action role, leaves it open for more copies.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  dialog.setMinimumWidth(480);
  dialog.exec();
}

}  // namespace tessaly

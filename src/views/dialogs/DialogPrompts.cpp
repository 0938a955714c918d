#include "views/dialogs/DialogPrompts.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace tessaly {

namespace {

DialogPrompts::AlertHandler& alertHandler() {
  static DialogPrompts::AlertHandler handler;
  return handler;
}
DialogPrompts::FolderHandler& folderHandler() {
  static DialogPrompts::FolderHandler handler;
  return handler;
}
DialogPrompts::FileHandler& fileHandler() {
  static DialogPrompts::FileHandler handler;
  return handler;
}

}  // namespace

int DialogPrompts::alert(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons) {
  if (alertHandler()) return alertHandler()(title, text, buttons);
  QMessageBox box(parent);
  box.setWindowTitle(title);
  box.setText(title);
  box.setInformativeText(text);
  QList<QAbstractButton*> made;
  for (const QString& name : buttons) made.append(box.addButton(name, QMessageBox::AcceptRole));
  if (!made.isEmpty()) box.setDefaultButton(qobject_cast<QPushButton*>(made.first()));
  box.exec();
  const int index = static_cast<int>(made.indexOf(box.clickedButton()));
  return index < 0 ? 0 : index;
}

QString DialogPrompts::chooseFolder(QWidget* parent, const QString& caption, const QString& startFolder) {
  if (folderHandler()) return folderHandler()(caption, startFolder);
  return QFileDialog::getExistingDirectory(parent, caption, startFolder, QFileDialog::ShowDirsOnly);
}

QString DialogPrompts::chooseFile(QWidget* parent, const QString& caption, const QStringList& suffixes) {
  if (fileHandler()) return fileHandler()(caption, suffixes);
  QStringList patterns;
  for (const QString& suffix : suffixes) patterns << "*." + suffix << "*." + suffix.toUpper();
  return QFileDialog::getOpenFileName(parent, caption, QString(), caption + " (" + patterns.join(' ') + ")");
}

void DialogPrompts::setAlertHandler(AlertHandler handler) { alertHandler() = std::move(handler); }
void DialogPrompts::setFolderHandler(FolderHandler handler) { folderHandler() = std::move(handler); }
void DialogPrompts::setFileHandler(FileHandler handler) { fileHandler() = std::move(handler); }

}  // namespace tessaly

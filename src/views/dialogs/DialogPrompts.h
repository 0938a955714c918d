#pragma once
// The alerts and file choosers the dialogs show. Each goes through a handler
// a test can replace, so no test waits on a real modal alert or chooser.
//
// Main thread only.

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace tessaly {

class DialogPrompts {
 public:
  // An alert titled `title` with `text` and `buttons` (the first is the
  // default); answers the index of the button pressed (0 when it was closed
  // another way).
  static int alert(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons);
  // A folder chooser opened at `startFolder` that may create folders; ""
  // when cancelled.
  static QString chooseFolder(QWidget* parent, const QString& caption, const QString& startFolder);
  // A chooser of one existing file with one of `suffixes` (lower case, no
  // dot); "" when cancelled.
  static QString chooseFile(QWidget* parent, const QString& caption, const QStringList& suffixes);

  using AlertHandler = std::function<int(const QString& title, const QString& text, const QStringList& buttons)>;
  using FolderHandler = std::function<QString(const QString& caption, const QString& startFolder)>;
  using FileHandler = std::function<QString(const QString& caption, const QStringList& suffixes)>;
  // Replace the real prompts (an empty function puts the real one back).
  static void setAlertHandler(AlertHandler handler);
  static void setFolderHandler(FolderHandler handler);
  static void setFileHandler(FileHandler handler);
};

}  // namespace tessaly

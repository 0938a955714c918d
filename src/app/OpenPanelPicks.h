#pragma once
// What an open panel was left with: the files its list selected, and every
// name typed in its name field. Qt's dialog lets a person type several
// names at once ("a.jpg" "b.svg") but answers only those its list shows:
// a name its file-type filter hides is dropped without a word. Here every
// typed name reaches the caller, which names a file it cannot take, with
// its reason, instead of losing it.

#include <QString>
#include <QStringList>

class QFileDialog;

namespace tessaly {

// The names in a name field's `text`, as paths: each quoted name when there
// are quotes, else the whole text as one name; a relative name is taken in
// `folder`, "~" as the home folder.
QStringList typedFileNames(const QString& text, const QString& folder);

// The typed names in the order typed, then any selected file not typed.
QStringList openPanelPicks(const QFileDialog& panel);

}  // namespace tessaly

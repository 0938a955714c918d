#pragma once
// Where an open panel starts: the folder the person last picked from in a
// panel of the same title (kept in the user defaults), else the desktop's
// standard folder for what the panel opens (pictures, music or videos, by
// its file types), else the home folder. Never the program's working
// folder, which means nothing to the person.

#include <QString>
#include <QStringList>

namespace tessaly {

class UserDefaults;

QString openPanelStartFolder(const QString& title, const QStringList& extensions, const UserDefaults& defaults);
// Remembers the folder of the first picked file for the panel's next start.
void rememberOpenPanelFolder(const QString& title, const QStringList& picked, UserDefaults& defaults);

}  // namespace tessaly

#pragma once
// The application's fixed identity.

#include <QString>

namespace tessaly {

// "Tessaly Vizarevodori": the window title, the folder in the user's videos
// folder, the keyring service and the settings file name.
QString applicationName();

}  // namespace tessaly

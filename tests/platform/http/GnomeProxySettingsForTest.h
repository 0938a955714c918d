#pragma once
// GNOME's proxy settings for the tests of both HTTP roads. Test programs keep
// GSettings in memory (GSETTINGS_BACKEND=memory, set by the test main), so
// the keys written here are this process's alone and the person's own
// settings are never touched.

#include "platform/http/SystemProxy.h"

namespace tessaly::test {

// Writes `settings` to org.gnome.system.proxy and names GNOME as the desktop
// (XDG_CURRENT_DESKTOP); false when the schema is not installed.
bool useGnomeProxySettings(const GnomeProxySettings& settings);
// Puts every key back to its default and forgets the desktop.
void clearGnomeProxySettings();

}  // namespace tessaly::test

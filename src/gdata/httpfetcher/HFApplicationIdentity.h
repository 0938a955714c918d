#pragma once
// How the application names itself to servers: an identifier in reverse-domain
// form made from the Qt application's organisation and name
// ("org.tessaly.TessalyVizarevodori"), and its version. Any thread.

#include <QString>

namespace tessaly {

// Empty when the application has no name.
QString HFApplicationIdentifier();
QString HFApplicationVersion();

}  // namespace tessaly

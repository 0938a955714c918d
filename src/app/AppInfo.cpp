/*
 * Answers the application's fixed name as a single literal string.
 */
#include "app/AppInfo.h"

namespace tessaly {

QString applicationName() { return QStringLiteral("Tessaly Vizarevodori"); }

}  // namespace tessaly

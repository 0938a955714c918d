#pragma once
// Helpers shared by the media layer's .cpp files, readers and writers alike.
// Private to src/platform/media: nothing outside this folder includes it, so
// libav types stay behind the layer. What only the readers need is
// LibavReading.h.

#include <QString>

namespace tessaly::media {

// Keeps libav's console chatter (encoder statistics, format guesses) down to
// real errors. Process-wide; every entry point of the layer calls it.
void quietLibavLog();

// The text of a libav error code.
QString avErrorText(int code);

}  // namespace tessaly::media

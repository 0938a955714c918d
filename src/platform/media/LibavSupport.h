#pragma once
// Helpers shared by the media layer's .cpp files. Private to src/platform/media:
// nothing outside this folder includes it, so libav types stay behind the layer.

#include <QString>

struct AVFormatContext;

namespace tessaly::media {

// Opens `path` as a local file for demuxing. The path is handed to libavformat
// as a "file:" URL with only the file protocol allowed, so a name that looks
// like a URL or a protocol string ("http:", "concat:", "pipe:") can never make
// it read anything but that file.
int openLocalFile(AVFormatContext** fmt, const QString& path);

// Keeps libav's console chatter (encoder statistics, format guesses) down to
// real errors. Process-wide; every entry point of the layer calls it.
void quietLibavLog();

// The text of a libav error code.
QString avErrorText(int code);

// What a libav error code met while reading a file says is wrong with that
// file, in words for a person, with the library's own text after it as
// detail: "its data is damaged or in a format this program does not read
// (Invalid data found when processing input)". Codes that name no fault of
// the file (a busy device, an unexpected system error) read as damage.
QString fileFaultText(int code);

}  // namespace tessaly::media

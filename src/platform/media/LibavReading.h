#pragma once
// Helpers of the clip and sound readers: opening a person's file for
// demuxing, and what a read error says of the file. Private to
// src/platform/media, built with the readers (never into the application).

#include <QString>

struct AVFormatContext;

namespace tessaly::media {

// Opens `path` as a local file for demuxing. The path is handed to libavformat
// as a "file:" URL with only the file protocol allowed, so a name that looks
// like a URL or a protocol string ("http:", "concat:", "pipe:") can never make
// it read anything but that file.
// Where the file was handed over as a descriptor (platform/HandedFile.h: the
// decode helper, which may open no file by name), libavformat reads through
// that descriptor instead, by offset (pread), never by the name; a file the
// demuxer would open beside it (a playlist's parts) is still only a "file:"
// URL, which the helper's sandbox refuses. A context opened here is closed
// with closeLocalFile().
int openLocalFile(AVFormatContext** fmt, const QString& path);
// Closes a context openLocalFile() opened (and its descriptor input, if
// any); *fmt becomes nullptr. Nothing when *fmt is nullptr.
void closeLocalFile(AVFormatContext** fmt);

// What a libav error code met while reading a file says is wrong with that
// file, in words for a person, with the library's own text after it as
// detail: "its data is damaged or in a format this program does not read
// (Invalid data found when processing input)". Codes that name no fault of
// the file (a busy device, an unexpected system error) read as damage.
QString fileFaultText(int code);

}  // namespace tessaly::media

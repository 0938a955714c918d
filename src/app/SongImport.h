#pragma once
// The song information every song import of the shell uses (background
// songs, audio-layer items): the song is copied into the open project's
// "Contents" folder and its tags are read.
//
// Any thread (the copy is file work; nothing here touches the project's
// lists).

#include <QString>
#include <QVariantMap>

#include <functional>

namespace tessaly {

// The information dictionary of a song file ("filePath", "pureFileName",
// "titleFromFileName", "strTitle", "numberDuration", and "strAlbum",
// "strAudioSampleRate", "strGenre", "arrayAuthors", "strComposer" when the
// file has them), with the song copied into the open project under
// "<name>-<seconds>.<ext>". An empty map, with *error (a sentence saying
// why, for the person), when the file is missing, has nothing to play or the
// copy could not be made: a song whose copy is missing would play as silence
// and be dropped the next time the project opens.
// `cancelled` (may be empty) is asked between the copy's blocks; a stopped
// copy is removed and counts as failed.
QVariantMap getMusicInfoDict(const QString& path, QString* error = nullptr,
                             const std::function<bool()>& cancelled = {});

}  // namespace tessaly

#pragma once
// The finished movie's copy in the user's output folder.
//
// Any thread: plain file work, nothing of the open project is read here (the
// caller gathers the paths on the main thread and may copy elsewhere).

#include <QString>

#include <functional>

namespace tessaly {

// The name the copy gets: "<folder>/<title>.<ext>", or "<folder>/<title>-N.<ext>"
// with the first N from 1 that names no file. The title is made into one
// file-name component first (separators and control characters become "-"),
// so it can never lead out of the folder; an empty result uses `fallbackTitle`.
QString outputMovieFilePath(const QString& folder, const QString& title, const QString& ext,
                            const QString& fallbackTitle);

// Copies `source` to outputMovieFilePath(...). Never replaces a file: should
// the chosen name be taken by the time the copy is made, the next free
// number is used. Answers the copy's path, or "" (with *error) when nothing
// could be copied or `cancelled` (asked between blocks; may be empty)
// stopped the copy; a partial copy is removed.
QString copyMovieToOutputFolder(const QString& source, const QString& folder, const QString& title,
                                const QString& ext, const QString& fallbackTitle, QString* error = nullptr,
                                const std::function<bool()>& cancelled = {});

// Tests only: runs on the copying thread after each block of a movie's copy.
void setMovieCopyBlockObserverForTesting(std::function<void()> observer);

}  // namespace tessaly

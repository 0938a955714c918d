#pragma once
// The clip copies a project keeps in its bundle: an imported clip is copied
// to "Contents/videos" and its slide refers to the copy by file name. A copy
// that nothing refers to any more (its slide deleted) is the project's own
// dead weight, and goes.

#include <QString>
#include <QStringList>

namespace tessaly {

class SlideshowProject;

// Removes the files directly in the bundle's "Contents/videos" folder that
// no slide's clip, song, audio-layer sound or slide sound names (compared by
// file name, so a name stored in another form still keeps its copy) and
// that are not in `underWay` (copies being made). Touches nothing outside
// that folder and makes no folder. Answers the removed paths. Main thread
// (it reads the slide list).
QStringList removeUnusedClipCopies(const SlideshowProject& project, const QStringList& underWay = {});

}  // namespace tessaly

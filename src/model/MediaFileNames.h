#pragma once
// Names of the files a project keeps: stored names reduced to one safe path
// component, titles made into file names, numbered names ("Trip-1.mp4") and
// time-stamped names ("qmr_%.2f.jpg"). Thread-safe.

#include <QString>

namespace tessaly {

// The last path component of a name read from a stored file or given by a
// caller; "" for an empty name and for "." and "..". Joining the answer with
// one of the bundle's folders can never leave that folder.
QString storedFileName(const QString& name);

// A title made into one file-name component: path separators and control
// characters become "-", surrounding blanks go, and the result is cut to a
// length every file system takes. "" when nothing usable remains (the caller
// picks its own fallback). "." and ".." are never answered.
QString safeFileNameComponent(const QString& title);

// "<folder>/<base>.<ext>" when no such file exists, else the first free of
// "<folder>/<base>-1.<ext>", "<folder>/<base>-2.<ext>", ... An empty ext
// leaves out the dot.
QString firstFreeNumberedPath(const QString& folder, const QString& base, const QString& ext);

// A name "<prefix><seconds>%<suffix>" with the clock's seconds since the
// reference date printed with two decimals, as "%.2f" does. When that name
// exists in `folder`, or was already handed out by this process, the next
// hundredth of a second is taken instead, so two files made within the same
// hundredth never share a name.
QString uniqueTimestampedName(const QString& folder, const QString& prefix, const QString& suffix);

// The same for a format holding one "%.2f" (kSlideImageNameFormat and its
// siblings).
QString uniqueTimestampedName(const QString& folder, const char* format);

// The song-copy name "%@-%.2f.%@" for a source file (its base name and
// extension), unique in `folder` as above.
QString uniqueSongCopyName(const QString& folder, const QString& sourcePath);

// The name of the song a copy named by uniqueSongCopyName was made from:
// "songA-819089683.68.mp3" gives "songA.mp3". A name without the time stamp
// is answered as it is.
QString songCopySourceName(const QString& copyName);

// `name` (reduced to its last component) in `folder`, a folder of the
// project bundle `bundle`, when what it names stays inside the bundle: a
// file there that is a symbolic link leading out of the bundle (or sits in
// a folder that does) counts as missing and answers "". A name with
// nothing behind it is answered joined (its readers find it missing), as
// is everything when the bundle itself cannot be looked at. Looks at the
// disk: not for the window's thread.
QString fileInsideBundle(const QString& bundle, const QString& folder, const QString& name);

}  // namespace tessaly

#pragma once
// The files one DVD run makes (a burn, a disc image or the menu alone): the
// menu pictures and the menu slides' pictures in the project, the streams
// beside the project's movie, the button pictures, the subpicture and
// authoring work files and the authored folder in the private temporary
// folder. The main window controller keeps the one list of its run: each
// step notes what it is about to make before it makes it, and every end of
// the run (finished, failed or cancelled, at any step) calls removeAll(),
// which removes what was noted and nothing else. The disc image is never
// noted: it is what the run was for. Any thread.

#include <QString>
#include <QStringList>

#include <mutex>

namespace tessaly {

class DVDRunFiles {
 public:
  // A file or folder the run makes under a name of the DVD road's own
  // (work files, streams): removed at the end even when an older one stood
  // there, since the run overwrites it.
  void note(const QString& path);
  void note(const QStringList& paths);
  // A file in the project that another road may have made (the menu pane's
  // preview draws the first menu picture): noted only when nothing is there
  // yet, so what the run did not make stays.
  void noteIfNew(const QString& path);
  // The run hands the file on (the menu stream to its copy): it is no longer
  // removed at the end.
  void release(const QString& path);
  // Removes every noted file and folder (folders with what they hold) and
  // forgets them.
  void removeAll();
  QStringList paths() const;

 private:
  mutable std::mutex mutex_;
  QStringList paths_;
};

}  // namespace tessaly

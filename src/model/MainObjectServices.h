#pragma once
// What the project model asks of later subsystems, as small interfaces they
// implement: the main window controller (application shell), the show's
// director (rendering) and the project's audio mixer (encoding). The model
// never includes those subsystems; they register their objects here or hand
// them to the project.

#include <QList>
#include <QStringList>
#include <QtGlobal>

#include <memory>

namespace tessaly {

class PictureAsks;
class SoundAsks;

// The main window controller's services the model calls. The application
// shell implements it and registers its controller at start-up.
class MainObjectServices {
 public:
  virtual ~MainObjectServices() = default;

  // x coordinate (points) of a show frame in the fixed-cell timeline, cells
  // 170 points apart; -1 when the frame lies past the show. Main thread.
  virtual float getTimelineXPositionFromFrame(quint64 frame) = 0;

  // What the editing views call on the controller. Defaults do nothing, so a
  // test can stand in for the controller with only what it needs. All on the
  // main thread.

  // Stops the preview (playback, clip preview, music, display link).
  virtual void stop() {}
  // Stops a show that plays, before a view edits the slides it draws;
  // nothing when none plays.
  virtual void stopPlaying() {}
  // Selects a slide (-1 = none): the project's current item, the timeline's
  // selection and the panels' editing copy.
  virtual void setNCurrentSlideshowItemIndex(int index) { Q_UNUSED(index); }
  // Files dropped on the timeline: photos, songs and clips sorted by
  // extension and imported at the slide index (50000 = after the last).
  virtual void AcceptFileDropped(const QStringList& paths, int index) {
    Q_UNUSED(paths);
    Q_UNUSED(index);
  }
  // Removes / moves the slides at the indexes, lays the timeline out again,
  // keeps the selection and saves the project.
  virtual void removeItemsAtIndexes(const QList<int>& indexes) { Q_UNUSED(indexes); }
  virtual void moveItemsAtIndexes(const QList<int>& indexes, int toIndex) {
    Q_UNUSED(indexes);
    Q_UNUSED(toIndex);
  }
  // The timeline's drag has moved a slide to `to` in the list (the list
  // already shows it there): the slide is selected and the project saved.
  virtual void slideMoved(int to) { Q_UNUSED(to); }
  // Refreshes the main window for the open project.
  virtual void refreshUIForOpenProject() {}
  // Whether a lower-case file extension names a photo (every extension the
  // photo decoder reads, PhotoKinds::fileExtensions(): the photo open
  // panel's list) or a clip ("mov", "mp4") the controller imports. The
  // defaults answer those lists.
  virtual bool isPhotoFile(const QString& extension);
  virtual bool isVideoFile(const QString& extension);
  // Where the editing windows' grids (the arrange window, the blank-picture
  // chooser) ask for their thumbnails: a queue that lives until the quit, so
  // a window that closes never waits for its decodes. Null: none (the grid
  // makes its own).
  virtual PictureAsks* windowPictureAsks() { return nullptr; }
  // Where the panels ask about sound files (the music options' Play, the DVD
  // pane's song), likewise living until the quit. Null: none (the panel
  // makes its own).
  virtual SoundAsks* windowSoundAsks() { return nullptr; }

  // The registered controller, or nullptr before the shell has set one (and
  // in programs without a window). Not owned; the shell clears it before the
  // controller goes away.
  static MainObjectServices* mainObject();
  static void setMainObject(MainObjectServices* object);
};

// What an editing view calls before it changes slides of the project: a
// show that plays stops first (its drawing reads those slides).
inline void stopShowBeforeEdit() {
  if (MainObjectServices* main = MainObjectServices::mainObject()) main->stopPlaying();
}

// What the project asks of the show's director (the renderer's
// SlideshowDirector implements it).
class ProjectDirector {
 public:
  virtual ~ProjectDirector() = default;
  // Back to frame 0 of the show.
  virtual void resetDirector() = 0;
};

// What the project asks of its audio mixer (the encoder's mixer implements it).
class ProjectAudioMixer {
 public:
  virtual ~ProjectAudioMixer() = default;
  // Rewinds the preview soundtrack to the show's start.
  virtual void seekToBegin() = 0;
  // Silences the preview soundtrack at once (the director at the end of a
  // show that does not loop).
  virtual void StopPlayingMixedAudio() = 0;
};

}  // namespace tessaly

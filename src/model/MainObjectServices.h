#pragma once
// What the project model asks of later subsystems, as small interfaces they
// implement: the main window controller (application shell), the show's
// director (rendering) and the project's audio mixer (encoding). The model
// never includes those subsystems; they register their objects here or hand
// them to the project.

#include <QtGlobal>

#include <memory>

namespace tessaly {

// The main window controller's services the model calls. The application
// shell implements it and registers its controller at start-up.
class MainObjectServices {
 public:
  virtual ~MainObjectServices() = default;

  // x coordinate (points) of a show frame in the fixed-cell timeline, cells
  // 170 points apart; -1 when the frame lies past the show. Main thread.
  virtual float getTimelineXPositionFromFrame(quint64 frame) = 0;

  // The registered controller, or nullptr before the shell has set one (and
  // in programs without a window). Not owned; the shell clears it before the
  // controller goes away.
  static MainObjectServices* mainObject();
  static void setMainObject(MainObjectServices* object);
};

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

#pragma once
// Shared set-up of the shell's tests: a fresh open project, generated
// photos, and recorders standing in for the alerts and open panels.

#include "app/AppDelegate.h"
#include "app/SlideshowMainObject.h"
#include "model/SlideshowProject.h"
#include "platform/image/PictureDecodeRoute.h"

#include <QColor>
#include <QMainWindow>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class QAction;
class QWidget;

namespace tessaly {
class TimelineScrollView;
}

namespace tessaly::test {

// The delegate with its window on screen; the controller lets go of the
// director before the preview goes.
struct ShownWindow {
  AppDelegate delegate{AppDelegate::Window::Shown};
  ShownWindow() {
    delegate.awakeFromNib();
    delegate.window()->show();
  }
  ~ShownWindow() { delegate.applicationWillTerminate(); }
  SlideshowMainObject* controller() const { return delegate.mainObject(); }
};

// A new bundle project made the open one, with the DVD-menu settings reset
// and "LastProjectBundlePath" naming it.
std::shared_ptr<SlideshowProject> openFreshProject(const QString& name);

// A JPEG (or, by extension, PNG) of `size` filled with `colour` at `path`.
QString writePhoto(const QString& path, QSize size, QColor colour = QColor(200, 40, 40));

// A file with a photo's extension that no decoder reads.
QString writeBrokenPhoto(const QString& path);

// Half a second of the ffmpeg tool's test picture (64 x 48, no sound).
QString writeClip(const QString& path);

// Records alerts instead of showing them, and answers open panels with
// `files`; puts the real prompts back when it goes.
// The main window's menu item of this text (null when there is none).
QAction* menuAction(QWidget* window, const QString& text);

// Where slide `index` of the open project is drawn in the timeline's
// viewport (the middle of its cell).
QPointF slideCellCentre(TimelineScrollView* timeline, int index);

// Presses the window's Append Photos button (a PromptRecorder answers its
// open panel) and waits until the import has ended and its results are shown.
bool appendPhotos(QWidget* window, SlideshowMainObject* controller);

// Decodes the application's pictures in this process, as the tests always
// do, counting those decoded on the GUI thread; while held, the first
// decode of `held` (on another thread; a decode of bytes read from it when
// the reader names the file) waits for release(). Puts the
// in-process decoding back when it goes.
class DecodeWatch {
 public:
  DecodeWatch();
  ~DecodeWatch();
  int guiThreadDecodes() const;
  // The largest side each decode of `path` was asked for (0: its whole size).
  std::vector<int> sidesAsked(const QString& path) const;
  void hold(const QString& path);
  // True once a held decode waits.
  bool holding() const;
  void release();

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::shared_ptr<const PictureDecodeRoute::Decoders> previous_;
};

// Holds the import's thread as it is about to write a slide's thumbnail
// (the slide listed in the project already), until letGo() or until it goes.
class HeldThumbnailWrite {
 public:
  explicit HeldThumbnailWrite(SlideshowMainObject* controller);
  ~HeldThumbnailWrite();
  // Waits until the import holds a slide: that slide, or null on the hang guard.
  SlideItemPtr waitForListed();
  void letGo();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

class PromptRecorder {
 public:
  PromptRecorder();
  ~PromptRecorder();
  QStringList alerts;  // "title|message"
  QStringList files;   // what the next open panel answers

 private:
  ShellPrompts saved_;
};

}  // namespace tessaly::test

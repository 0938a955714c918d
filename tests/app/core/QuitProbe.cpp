// The whole application, driven as a person would: a clip is added, its
// cell clicked, the show played until the clip has been drawn, stopped, and
// the main window closed. Run by QuitTest in a process of its own, whose
// exit status is the result: the end of the program (the application object
// going, then the program's static objects) must not crash.
//
// Usage: app_quit_probe <clip> <folder for two photos>. Exit status 0 when the application ended
// cleanly, 3 when the script could not get as far as the quit.

#include "app/AppDelegate.h"
#include "app/ApplicationMain.h"
#include "app/SlideshowMainObject.h"
#include "model/SlideshowProject.h"
#include "model/VideoSlideItem.h"
#include "platform/NotificationCenter.h"
#include "render/SlideshowDirector.h"
#include "views/ViewsConstants.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <functional>

namespace {

using namespace tessaly;

// Runs `step` once `ready` holds, looking every 50 ms; gives up (status 3)
// after a minute, which only a broken application takes.
void when(std::function<bool()> ready, std::function<void()> step, const char* what) {
  auto* timer = new QTimer(qApp);
  const QDeadlineTimer deadline(60000);
  QObject::connect(timer, &QTimer::timeout, [timer, ready, step, what, deadline] {
    if (ready()) {
      timer->stop();
      timer->deleteLater();
      step();
    } else if (deadline.hasExpired()) {
      std::fprintf(stderr, "quit probe: gave up waiting for %s\n", what);
      timer->stop();
      timer->deleteLater();
      QApplication::exit(3);
    }
  });
  timer->start(50);
}

// The clip's slide and its index, or null and -1.
std::shared_ptr<VideoSlideItem> clipSlide(int* index = nullptr) {
  auto project = SlideshowProject::currentProject();
  const QList<SlideItemPtr> slides = project ? project->slideshowArray() : QList<SlideItemPtr>();
  for (int i = 0; i < slides.size(); ++i) {
    if (auto clip = std::dynamic_pointer_cast<VideoSlideItem>(slides.at(i))) {
      if (index) *index = i;
      return clip;
    }
  }
  if (index) *index = -1;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const QString clip = QString::fromLocal8Bit(argv[1]);
  const QString photoFolder = QString::fromLocal8Bit(argv[2]);
  SlideshowMainObject::setAudioDevice(AudioOutput::Device::Null);
  // No message may wait for a person: one that comes up is printed and ends
  // the run.
  ShellPrompts::shared().alert = [](QWidget*, const QString& title, const QString& message) {
    std::fprintf(stderr, "quit probe: unexpected message: %s %s\n", qPrintable(title), qPrintable(message));
    QApplication::exit(3);
  };
  int appArgc = 1;  // the arguments are not bundles to open
  return applicationMain(appArgc, argv, [clip, photoFolder](AppDelegate& delegate) {
    SlideshowMainObject* controller = delegate.mainObject();
    when([controller] { return controller->directorObject() != nullptr; },
         [controller, clip, photoFolder, &delegate] {
           // A show needs three slides: two photos and the clip.
           QList<QUrl> photos;
           for (int i = 0; i < 2; ++i) {
             QImage photo(320, 180, QImage::Format_RGB32);
             photo.fill(QColor(40 + 80 * i, 90, 160));
             const QString path = QString("%1/photo%2.jpg").arg(photoFolder).arg(i);
             photo.save(path);
             photos << QUrl::fromLocalFile(path);
           }
           controller->importPhotos(photos, true);
           controller->addVideoToProject({QUrl::fromLocalFile(clip)}, 0);
           when(
               [controller] {
                 auto project = SlideshowProject::currentProject();
                 return clipSlide() != nullptr && project->slideshowArray().size() == 3 &&
                        !controller->isImporting() && !controller->isAddingClips();
               },
               [controller, &delegate] {
                 int index = -1;
                 clipSlide(&index);
                 NotificationCenter::defaultCenter().post(views::kNotifyTimelineCellClicked, index);
                 controller->play();
                 // Played until the clip's picture is in its texture, and a
                 // second of the show has gone by.
                 when(
                     [controller] {
                       auto slide = clipSlide();
                       auto director = controller->directorObject();
                       return slide && slide->videoTexture() && director && director->nCurrentFrame() > 30;
                     },
                     [controller, &delegate] {
                       controller->stop();
                       delegate.window()->close();
                     },
                     "the clip to play");
               },
               "the slides");
         },
         "the preview");
  });
}

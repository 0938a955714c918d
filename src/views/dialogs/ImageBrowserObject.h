#pragma once
// The left pane of the main window: one of six views at a time in its
// container, switched by the side bar: the photo, movie and music browsers,
// the theme picker, the slideshow options pane and the DVD-menu picker. The
// views are made once (awakeFromNib); the photo browser is shown first.
//
// The object owns the six views whether or not they are in the container.
// Main thread only.

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace tessaly {

class DVDMenuViewController;
class MediaBrowserView;
class SlideThemeViewController;
class SlideshowOptionsViewController;

class ImageBrowserObject : public QObject {
  Q_OBJECT

 public:
  // `container` is the pane's container view (not owned).
  explicit ImageBrowserObject(QWidget* container, QObject* parent = nullptr);
  ~ImageBrowserObject() override;

  // Makes the six views and shows the photo browser.
  void awakeFromNib();

  void switchToPhotoMediaView();
  void switchToVideoMediaView();
  void switchToMusicMediaView();
  void switchToThemeView();
  // Also reloads the options and builds their sections (once).
  void switchToOptionsView();
  // Also reloads the DVD settings.
  void switchToDVDMenuView();
  // Takes every view out of the container.
  void removeAllSubViews();
  // Another project was opened or made: the theme pane selects its theme,
  // the options pane shows its values and the DVD pane, when shown, its
  // settings.
  void refreshForOpenProject();

  QWidget* mediaBrowserContainerView() const { return container_; }
  // Out of line: the views' classes are only declared here, and a QPointer
  // converts to its class only where the class is complete.
  MediaBrowserView* photoNodeViewController() const;
  MediaBrowserView* videoNodeViewController() const;
  MediaBrowserView* musicNodeViewController() const;
  SlideThemeViewController* themeViewController() const;
  SlideshowOptionsViewController* optionsViewController() const;
  DVDMenuViewController* dvdMenuViewController() const;
  // The view in the container now (nullptr before awakeFromNib).
  QWidget* currentView() const { return current_; }

 private:
  void createPhotoMediaView();
  void createVideoMediaView();
  void createMusicMediaView();
  QList<QWidget*> views() const;
  void show(QWidget* view);

  // Guarded: the view in the container goes if the container goes first.
  QPointer<QWidget> container_;
  QPointer<MediaBrowserView> photo_;
  QPointer<MediaBrowserView> video_;
  QPointer<MediaBrowserView> music_;
  QPointer<SlideThemeViewController> theme_;
  QPointer<SlideshowOptionsViewController> options_;
  QPointer<DVDMenuViewController> dvdMenu_;
  QPointer<QWidget> current_;
};

}  // namespace tessaly

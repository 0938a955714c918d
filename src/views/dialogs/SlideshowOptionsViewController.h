#pragma once
// The options pane of the left browser (object name
// "SlideshowOptionsViewController"): default durations with "apply to all",
// repeat, music-slideshow mode and music synchronisation, and the DVD's
// television system and aspect ratio, in a stack of collapsible sections.
// Every change is written at once into the open project, which is saved.
//
// It follows "NOTIFY_SLIDESHOW_TYPE_CHANGED" (the music-slideshow box of the
// synchronisation pane) while it lives.
//
// Main thread only.

#include "platform/NotificationCenter.h"

#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QPushButton;

namespace tessaly {

class DurationSliders;
class IVInspectorView;
class IVInspectorViewContainer;

class SlideshowOptionsViewController : public QWidget {
  Q_OBJECT

 public:
  // Builds the pane and loads the values (initOptions).
  explicit SlideshowOptionsViewController(QWidget* parent = nullptr);

  // Puts the three sections into the stack, once: durations open, music and
  // television collapsed.
  void setupOptionsPanel();
  // Every control from the open project.
  void initOptions();

  void buttonRepeatClicked();
  // From the television group: PAL unless the NTSC button (id 1) is chosen.
  // From the aspect group: 16:9 when the button with id 1 is chosen.
  void findSelectedButton(QButtonGroup* matrix);
  // Every slide takes the default transition time; photos and compositions
  // (not clips, which keep their length) take the default photo time. Posts
  // "NOTIFY_UPDATE_SLIDEITEM_DURATION" (no object) and saves the project.
  void ApplyToAllButtonClicked();
  void buttonMusicSlideshowClicked();
  void buttonSyncMusicAndSlideshowClicked();
  void notifySlideshowTypeChanged();

  bool bSetupOK() const { return bSetupOK_; }
  DurationSliders* durations() const { return durations_; }
  QCheckBox* btnRepeat() const { return btnRepeat_; }
  QCheckBox* btnMusicSlidehsow() const { return btnMusicSlidehsow_; }
  QButtonGroup* tvMatrix() const { return tvMatrix_; }
  QButtonGroup* videoAspectMatrix() const { return videoAspectMatrix_; }
  QPushButton* applyToAllButton() const { return applyToAllButton_; }
  QPushButton* syncButton() const { return syncButton_; }
  IVInspectorViewContainer* inspectorContainer() const { return inspectorContainer_; }

 private:
  static void selectButton(QButtonGroup* group, int id);

  DurationSliders* durations_ = nullptr;
  QCheckBox* btnRepeat_ = nullptr;
  QCheckBox* btnMusicSlidehsow_ = nullptr;
  QButtonGroup* tvMatrix_ = nullptr;
  QButtonGroup* videoAspectMatrix_ = nullptr;
  QPushButton* applyToAllButton_ = nullptr;
  QPushButton* syncButton_ = nullptr;
  IVInspectorViewContainer* inspectorContainer_ = nullptr;
  IVInspectorView* textInspector_ = nullptr;
  IVInspectorView* buttonInspector_ = nullptr;
  IVInspectorView* tvInspector_ = nullptr;
  bool bSetupOK_ = false;
  ObserverGuard typeObserver_;
};

}  // namespace tessaly

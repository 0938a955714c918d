#pragma once
// The arrange-order window (object name "ArrangeOrderWndController"): the
// open project's slides as thumbnails, to be reordered by dragging or
// removed with Delete. Both go to the main window controller
// (moveItemsAtIndexes, removeItemsAtIndexes: it edits the slide list, lays
// the timeline out and saves), then the grid reloads.
//
// Main thread only.

#include "views/dialogs/ThumbnailBrowserView.h"

#include <QDialog>

namespace tessaly {

class MainObjectServices;

class ArrangeOrderWndController : public QDialog, public ThumbnailBrowserDataSource {
  Q_OBJECT

 public:
  explicit ArrangeOrderWndController(QWidget* parent = nullptr);

  // The controller the edits go to; the registered main object when unset.
  MainObjectServices* mainObject() const;
  void setMainObject(MainObjectServices* mainObject) { mainObject_ = mainObject; }  // not owned

  void windowDidLoad();
  void CloseWindowClicked();

  ThumbnailBrowserView* imageBrowser() const { return imageBrowser_; }

  int numberOfItemsInImageBrowser() const override;
  QString imagePathAtIndex(int index) const override;
  QString imageTitleAtIndex(int index) const override;
  void removeItemsAtIndexes(const QList<int>& indexes) override;
  bool moveItemsAtIndexes(const QList<int>& indexes, int destination) override;

 private:
  MainObjectServices* mainObject_ = nullptr;
  ThumbnailBrowserView* imageBrowser_ = nullptr;
};

}  // namespace tessaly

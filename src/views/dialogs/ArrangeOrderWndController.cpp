/*
 * Shows the open project's slides in a thumbnail browser and acts as that browser's data source.
 * The count, paths and titles are read live from the main project's slide list on each call.
 * Removals and moves are passed to the main object and never edit the list here. The constructor
 * builds the browser, sets itself as the data source and only then calls windowDidLoad, which
 * turns on reordering and reloads the grid.
 */
#include "views/dialogs/ArrangeOrderWndController.h"

#include "model/MainObjectServices.h"
#include "model/SlideItem.h"
#include "model/SlideshowProject.h"
#include "views/ViewsConstants.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaly {

namespace {

// Any index outside the list gives nullptr rather than asserting. With three slides, both -1 and 3
// return null.
SlideItemPtr slideAt(int index) {
  const auto& slides = SlideshowProject::mainProject()->slideshowArray();
  return index >= 0 && index < slides.size() ? slides.at(index) : nullptr;
}

}  // namespace

ArrangeOrderWndController::ArrangeOrderWndController(QWidget* parent) : QDialog(parent) {
  setObjectName(views::kNibArrangeOrderWndController);
  setWindowTitle(tr("Arrange Order"));
  imageBrowser_ = new ThumbnailBrowserView(this);
  imageBrowser_->setDataSource(this);
  imageBrowser_->setMinimumSize(640, 420);
  auto* close = new QPushButton(QString::fromLatin1(views::kTextClose), this);
  connect(close, &QPushButton::clicked, this, [this] { CloseWindowClicked(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(imageBrowser_);
  layout->addLayout(buttons);
  // This runs last because reloadData queries this object through the data source set above.
  windowDidLoad();
}

MainObjectServices* ArrangeOrderWndController::mainObject() const {
  // A main object set with setMainObject wins; otherwise each call asks for the registered one
  // again.
  return mainObject_ ? mainObject_ : MainObjectServices::mainObject();
}

void ArrangeOrderWndController::windowDidLoad() {
  imageBrowser_->setAllowsReordering(true);
  imageBrowser_->reloadData();
}

void ArrangeOrderWndController::CloseWindowClicked() { close(); }

int ArrangeOrderWndController::numberOfItemsInImageBrowser() const {
  return static_cast<int>(SlideshowProject::mainProject()->slideshowArray().size());
}

QString ArrangeOrderWndController::imagePathAtIndex(int index) const {
  const SlideItemPtr slide = slideAt(index);
  if (!slide) return {};
  // The small thumbnail is enough and cheap; a slide without one shows its picture.
  const QString thumbnail = slide->strThumbFileName();
  return QFileInfo(thumbnail).isFile() ? thumbnail : slide->fileName();
}

QString ArrangeOrderWndController::imageTitleAtIndex(int index) const {
  const SlideItemPtr slide = slideAt(index);
  if (!slide) return {};
  QString title = QFileInfo(slide->strOriginalFileName()).fileName();
  // A clip slide is known by its clip's name.
  if (title.isEmpty()) title = QFileInfo(slide->strVideoFilePath()).fileName();
  // With neither an original nor a clip name, the 1-based position is used, so index 0 is titled
  // "1".
  return title.isEmpty() ? QString::number(index + 1) : title;
}

void ArrangeOrderWndController::removeItemsAtIndexes(const QList<int>& indexes) {
  if (auto* main = mainObject()) main->removeItemsAtIndexes(indexes);
}

bool ArrangeOrderWndController::moveItemsAtIndexes(const QList<int>& indexes, int destination) {
  if (auto* main = mainObject()) main->moveItemsAtIndexes(indexes, destination);
  // The move is reported as accepted even when there is no main object to take it.
  return true;
}

}  // namespace tessaly

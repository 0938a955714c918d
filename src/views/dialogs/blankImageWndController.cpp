/*
 * Lets the user pick one of the application's bundled plain pictures, either to insert as a slide
 * or to set as the project's theme background. The constructor builds a thumbnail grid that reads
 * its items from this dialog, and the first show runs windowDidLoad, which fills images_ and
 * labels the buttons for the mode set through setM_bThemeBackground. Selection changes record the
 * grid row in nCurrentSelected_, which the OK button later reads. Removals, and moves that
 * succeed, reset that row to -1.
 */
#include "views/dialogs/blankImageWndController.h"

#include "model/MainObjectServices.h"
#include "model/SlideshowProject.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "views/ViewsConstants.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaly {

namespace {

// Resources "vector_001" to "vector_028" are looked up in turn; a number missing from the bundle
// is skipped, so the grid may hold fewer.
constexpr int kBlankPictureCount = 28;

}  // namespace

// The title is the last path component, e.g. "/res/vector_007.jpg" gives "vector_007.jpg".
QString MyImageObject::imageTitle() const { return QFileInfo(path_).fileName(); }

blankImageWndController::blankImageWndController(QWidget* parent) : QDialog(parent) {
  setObjectName(views::kNibBlankImageView);
  imageBrowser_ = new ThumbnailBrowserView(this);
  // The grid asks this dialog for its count, paths and titles, and sends its removals and reorders
  // back through removeItemsAtIndexes and moveItemsAtIndexes.
  imageBrowser_->setDataSource(this);
  imageBrowser_->setAllowsReordering(true);
  imageBrowser_->setSelectionMode(QAbstractItemView::SingleSelection);
  imageBrowser_->setMinimumSize(640, 420);
  m_buttonOK_ = new QPushButton(this);
  m_buttonOK_->setDefault(true);
  m_buttonDefault_ = new QPushButton(QString::fromLatin1(views::kTextDefaultBackground), this);
  cancelButton_ = new QPushButton(QString::fromLatin1(views::kTextCancel), this);
  connect(m_buttonOK_, &QPushButton::clicked, this, [this] { addButtonClicked(); });
  connect(m_buttonDefault_, &QPushButton::clicked, this, [this] { setDefaultButtonClicked(); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { cancelButtonClicked(); });
  connect(imageBrowser_, &QListWidget::itemSelectionChanged, this, [this] { selectionDidChange(); });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_buttonDefault_);
  buttons->addStretch(1);
  buttons->addWidget(cancelButton_);
  buttons->addWidget(m_buttonOK_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(imageBrowser_);
  layout->addLayout(buttons);
}

void blankImageWndController::showEvent(QShowEvent* event) {
  // The caller picks the mode between making the window and showing it.
  if (!loaded_) windowDidLoad();
  QDialog::showEvent(event);
}

// Setting loaded_ keeps showEvent from running this again on later shows, which would append every
// picture a second time.
void blankImageWndController::windowDidLoad() {
  loaded_ = true;
  setupBrowsing();
  // Starts with no choice, so OK pressed before any click closes the dialog and changes nothing.
  nCurrentSelected_ = -1;
  if (m_bThemeBackground_) {
    m_buttonOK_->setText(QString::fromLatin1(views::kTextSet));
    setWindowTitle(QString::fromLatin1(views::kTextSetThemeBackgroundImage));
    m_buttonDefault_->show();
  } else {
    m_buttonOK_->setText(QString::fromLatin1(views::kTextAdd));
    setWindowTitle(QString::fromLatin1(views::kTextAddABlankImage));
    m_buttonDefault_->hide();
  }
}

void blankImageWndController::setupBrowsing() {
  for (int i = 1; i <= kBlankPictureCount; ++i) {
    const QString path = Bundle::main().pathForResource(QString::asprintf("vector_%03d", i), "jpg",
                                                        views::kDialogResourceFolder);
    // An empty path means the bundle has no such resource.
    if (!path.isEmpty()) addImageWithPath(path);
  }
  // One reload after all appends, so the grid reads the final count once.
  imageBrowser_->reloadData();
}

void blankImageWndController::addImageWithPath(const QString& path) {
  // Hidden names are skipped, e.g. a path ending in ".vector_001.jpg".
  if (QFileInfo(path).fileName().startsWith('.')) return;
  images_.append(MyImageObject(path));
}

void blankImageWndController::selectionDidChange() {
  const QList<int> rows = imageBrowser_->selectionIndexes();
  // An emptied selection keeps the earlier index, so OK still uses the last picture chosen.
  if (!rows.isEmpty()) nCurrentSelected_ = rows.first();
}

void blankImageWndController::addButtonClicked() {
  // Closing comes first, on every path, so even an invalid choice ends a modal run.
  close();
  // Covers -1 and an index left past the end after removals.
  if (nCurrentSelected_ < 0 || nCurrentSelected_ >= images_.size()) return;
  const QString path = images_.at(nCurrentSelected_).path();
  // The picture goes into the project, not into a show that plays.
  stopShowBeforeEdit();
  if (m_bThemeBackground_) {
    SlideshowProject::mainProject()->setStrThemeBackground(path);
    NotificationCenter::defaultCenter().post(views::kNotifyThemeItemSelected);
  } else {
    NotificationCenter::defaultCenter().post(views::kNotifyInsertBlankImage, path);
  }
}

// Stores an empty path as the theme background, then posts the same notification as a theme pick.
void blankImageWndController::setDefaultButtonClicked() {
  close();
  stopShowBeforeEdit();
  SlideshowProject::mainProject()->setStrThemeBackground(QString());
  NotificationCenter::defaultCenter().post(views::kNotifyThemeItemSelected);
}

void blankImageWndController::cancelButtonClicked() { close(); }

int blankImageWndController::numberOfItemsInImageBrowser() const { return static_cast<int>(images_.size()); }

// QList::value returns a default MyImageObject for an out-of-range index, so the path is empty
// rather than a crash.
QString blankImageWndController::imagePathAtIndex(int index) const { return images_.value(index).path(); }

QString blankImageWndController::imageTitleAtIndex(int index) const { return images_.value(index).imageTitle(); }

void blankImageWndController::removeItemsAtIndexes(const QList<int>& indexes) {
  QList<int> sorted = indexes;
  // Removing from the highest index down keeps the lower ones valid: for {3,1} on five pictures,
  // index 3 goes, then index 1.
  std::sort(sorted.begin(), sorted.end());
  for (auto it = sorted.crbegin(); it != sorted.crend(); ++it)
    if (*it >= 0 && *it < images_.size()) images_.removeAt(*it);
  // The grid reloads without a selection: the old index would now name
  // another picture.
  nCurrentSelected_ = -1;
}

bool blankImageWndController::moveItemsAtIndexes(const QList<int>& indexes, int destination) {
  // When no move is made, the current choice stays as it was.
  if (!moveItemsAsBlock(images_, indexes, destination)) return false;
  nCurrentSelected_ = -1;
  return true;
}

}  // namespace tessaly

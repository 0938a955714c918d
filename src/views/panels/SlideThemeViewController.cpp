/*
 * Lists the themes of the main project's theme manager, copied once at construction, as rows of a
 * delegate-driven list view. It posts the chosen theme dictionary when a row is double-clicked or
 * Set is pressed. selectCurrentTheme recomputes the row selection from the current theme ID on
 * construction, on every show and, one event-loop turn later, after any theme-selected
 * notification. Customize posts the same way, then runs a replaceable factory's dialog modally and
 * keeps it until the next Customize or destruction.
 */
#include "views/panels/SlideThemeViewController.h"

#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowThemeManager.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "views/ViewsConstants.h"
#include "views/dialogs/blankImageWndController.h"
#include "views/panels/MyListViewCell.h"
#include "views/panels/PanelImages.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaly {

using namespace views;

namespace {

constexpr double kRowHeight = 80;

QDialog* makeBlankImageWindow(QWidget* parent) {
  auto* window = new blankImageWndController(parent);
  window->setM_bThemeBackground(true);
  return window;
}

// A function-local static holds one factory for all pickers, so replacing it affects every later
// Customize.
SlideThemeViewController::ThemeBackgroundWindowMaker& backgroundWindowMaker() {
  static SlideThemeViewController::ThemeBackgroundWindowMaker maker = makeBlankImageWindow;
  return maker;
}

}  // namespace

void SlideThemeViewController::setThemeBackgroundWindowMaker(ThemeBackgroundWindowMaker maker) {
  // An empty function puts the blank-image default back.
  backgroundWindowMaker() = maker ? std::move(maker) : makeBlankImageWindow;
}

SlideThemeViewController::SlideThemeViewController(QWidget* parent) : QWidget(parent) {
  setObjectName(QString::fromLatin1(kNibSlideTheme));
  registerPickerCellNibs();
  resize(300, 460);

  const auto project = SlideshowProject::mainProject();
  const SlideshowThemeManagerPtr manager = project->themeManger();
  // The theme list is copied here once; without a manager it stays empty and the view shows no
  // rows.
  if (manager) themes_ = manager->themeArray();

  listView_ = new LVListView(this);
  setButton_ = new QPushButton(localized(QStringLiteral("Set")), this);
  customizeButton_ = new QPushButton(localized(QStringLiteral("Customize")), this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(customizeButton_);
  buttons->addStretch(1);
  buttons->addWidget(setButton_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(listView_, 1);
  layout->addLayout(buttons);

  listView_->setCellSpacing(2);
  listView_->setAllowsEmptySelection(true);
  listView_->setAllowsMultipleSelection(true);
  listView_->setDelegate(this);
  listView_->reloadData();

  selectCurrentTheme();
  // A theme chosen anywhere becomes the project's once the main window
  // controller has handled the choice: the rows follow one turn later.
  auto& center = NotificationCenter::defaultCenter();
  // The queued call may run after the picker is gone, so it holds a QPointer and does nothing once
  // that is null.
  QPointer<SlideThemeViewController> self(this);
  themeObservation_ = ObserverGuard(
      center, center.addObserver(QString::fromLatin1(kNotifyThemeItemSelected), [self](const Notification&) {
        QMetaObject::invokeMethod(
            qApp, [self] { if (self) self->selectCurrentTheme(); }, Qt::QueuedConnection);
      }));

  connect(setButton_, &QPushButton::clicked, this, &SlideThemeViewController::SetThemeButtonClicked);
  connect(customizeButton_, &QPushButton::clicked, this, &SlideThemeViewController::CustomizeThemeButtonClicked);
}

void SlideThemeViewController::selectCurrentTheme() {
  const auto project = SlideshowProject::currentProject();
  const SlideshowThemeManagerPtr manager = project ? project->themeManger() : nullptr;
  LVIndexSet rows;
  // Several rows may share the current ID, and all of them are selected; with no project, manager
  // or current ID, the empty set clears the selection.
  if (const auto current = manager ? manager->currentThemeID() : std::nullopt) {
    for (qsizetype row = 0; row < themes_.size(); ++row) {
      if (themes_.at(row).value(model::kThemeID).toInt() == *current) rows.insert(quint64(row));
    }
  }
  listView_->setSelectedRows(rows);
  if (!rows.empty()) listView_->scrollToRow(*rows.begin());
}

void SlideThemeViewController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  selectCurrentTheme();
}

SlideThemeViewController::~SlideThemeViewController() {
  // listView_ is a child that the QWidget destructor deletes later, so it is detached from this
  // object first.
  listView_->setDelegate(nullptr);
  delete blankWnd_;
}

quint64 SlideThemeViewController::numberOfRowsInListView(LVListView*) { return quint64(themes_.size()); }

double SlideThemeViewController::listViewHeightOfRow(LVListView*, quint64) { return kRowHeight; }

LVListViewCell* SlideThemeViewController::listViewCellForRow(LVListView* listView, quint64 row) {
  // The reuse identifier contains the row number, so a cell is reused only under its own row's
  // identifier.
  const QString identifier = QString::fromLatin1(kPickerCellReuseFormat).arg(row);
  auto* cell = dynamic_cast<ThemeListViewCell*>(listView->dequeueCellWithReusableIdentifier(identifier));
  if (!cell) cell = LVListViewCell::cellLoadedFromNibNamed<ThemeListViewCell>(kNibThemeListViewCell, identifier);
  if (!cell || row >= quint64(themes_.size())) return cell;
  const QVariantMap& theme = themes_.at(qsizetype(row));
  cell->titleLabel()->setText(theme.value(model::kThemeName).toString());
  cell->detailedText()->setText(theme.value(model::kThemeDescription).toString());
  // The whole name and description, whatever the pane's width leaves out.
  cell->setToolTip(QStringLiteral("%1\n%2").arg(theme.value(model::kThemeName).toString(),
                                                theme.value(model::kThemeDescription).toString()));
  cell->setIcon(panelImageNamed(theme.value(model::kThemeIcon).toString()));
  return cell;
}

void SlideThemeViewController::listViewRowDoubleClicked(LVListView*, quint64 row) { postTheme(qint64(row)); }

void SlideThemeViewController::SetThemeButtonClicked() { postTheme(listView_->selectedRow()); }

// With five themes, rows 0–4 post, while row 5 or -1 does nothing.
void SlideThemeViewController::postTheme(qint64 row) const {
  // -1 (no row, or several selected) counts as past the end.
  if (row < 0 || row >= themes_.size()) return;
  NotificationCenter::defaultCenter().post(QString::fromLatin1(kNotifyThemeItemSelected),
                                           themes_.at(qsizetype(row)), {}, this);
}

void SlideThemeViewController::CustomizeThemeButtonClicked() {
  SetThemeButtonClicked();
  // Any dialog from an earlier Customize is deleted first; the QPointer makes this do nothing if
  // that dialog is already gone.
  delete blankWnd_;
  const ThemeBackgroundWindowMaker& maker = backgroundWindowMaker();
  if (!maker) return;
  blankWnd_ = maker(this);
  if (!blankWnd_) return;
  blankWnd_->setWindowModality(Qt::ApplicationModal);
  // exec blocks until the dialog closes; the dialog then stays alive as blankWnd_ until the next
  // Customize or the picker's destruction.
  blankWnd_->exec();
}

}  // namespace tessaly

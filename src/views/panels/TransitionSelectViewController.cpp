/*
 * Builds the transition picker. createTransitionArray assembles each category's rows as maps. The
 * constructor lays out the list, the check box and the Set button, then makes itself the list's
 * delegate, and the delegate methods serve rows from allTransition by position. Double-clicking a
 * row or pressing Set posts that row's map; the check box writes straight to the main project's
 * apply-to-all flag.
 */
#include "views/panels/TransitionSelectViewController.h"

#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "views/ViewsConstants.h"
#include "views/panels/MyListViewCell.h"
#include "views/panels/PanelImages.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaly {

using namespace views;

namespace {

constexpr int kMaskCount = 49;
// Row height returned for every row, in the list view's units.
constexpr double kTransitionRowHeight = 60;

QVariantMap transition(const QString& name, const QString& imageName, int index, const char* category) {
  return {{model::kTransitionName, name},
          {model::kTransitionImageName, imageName},
          {model::kTransitionIndex, index},
          {model::kTransitionCategory, QString::fromLatin1(category)}};
}

// Rows of one category from (localisation key, image) pairs, indexed by position.
QVariantList category(const char* name, std::initializer_list<std::pair<const char*, const char*>> rows) {
  QVariantList list;
  for (const auto& [key, image] : rows) {
    // The index is the list's size before appending, so rows number 0, 1, 2 in the order given;
    // "Exchange" is index 2 among the 3D rows.
    list.append(transition(localized(QString::fromLatin1(key)), QString::fromLatin1(image), int(list.size()), name));
  }
  return list;
}

}  // namespace

TransitionSelectViewController::TransitionLists TransitionSelectViewController::createTransitionArray() {
  TransitionLists lists;
  lists.array3D = category(kCategory3D, {{"Door Open", "open_door.png"},
                                         {"Flip Over", "flip_over.png"},
                                         {"Exchange", "exchange_3d.png"},
                                         {"Move in/out", "move_3d.png"}});
  lists.arrayColorBlend = category(kCategoryBlend, {{"Color Blend", "grayscale.png"},
                                                    {"Alpha Blend", "alpha_blend.png"}});
  lists.arraySlicesBox = category(kCategorySlices, {{"Slices wipe", "slices.png"}, {"Boxes in/out", "box1.png"}});
  const QString maskFormat = localized(QString::fromLatin1(kTextMaskFormat));
  for (int n = 1; n <= kMaskCount; ++n) {
    // The table's format uses the platform's "%d"; fill it in ourselves.
    QString name = maskFormat;
    // Every "%d" in the localised format is replaced; for n = 7 the image name is "icon48-07" and
    // the index is 6.
    name.replace(QStringLiteral("%d"), QString::number(n));
    lists.arrayMasks.append(
        transition(name, QStringLiteral("icon48-%1").arg(n, 2, 10, QLatin1Char('0')), n - 1, kCategoryMask));
  }
  lists.arrayRandom = category(kCategoryRandom, {{"Random", "dice"}});
  // Concatenation order fixes the row numbers: 3D at 0–3, blends at 4–5, masks at 6–54 and Random
  // at 55; the slice rows are left out.
  lists.allTransition = lists.array3D + lists.arrayColorBlend + lists.arrayMasks + lists.arrayRandom;
  return lists;
}

TransitionSelectViewController::TransitionSelectViewController(QWidget* parent)
    : QWidget(parent), lists_(createTransitionArray()) {
  setObjectName(QString::fromLatin1(kNibTransitionSelect));
  registerPickerCellNibs();
  resize(260, 420);

  listView_ = new LVListView(this);
  buttonApplyToAll_ = new QCheckBox(localized(QString::fromLatin1(kTextApplyToAllPhotos)), this);
  QPalette palette = buttonApplyToAll_->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  buttonApplyToAll_->setPalette(palette);
  buttonApplyToAll_->setLayoutDirection(Qt::LeftToRight);
  setButton_ = new QPushButton(localized(QStringLiteral("Set")), this);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(buttonApplyToAll_, 1, Qt::AlignLeft);
  bottom->addWidget(setButton_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(listView_, 1);
  layout->addLayout(bottom);

  listView_->setCellSpacing(2);
  listView_->setAllowsEmptySelection(true);
  listView_->setAllowsMultipleSelection(true);
  listView_->setDelegate(this);
  // Reloading after setDelegate lets the row count and the cells come from this controller.
  listView_->reloadData();

  const auto project = SlideshowProject::mainProject();
  // The check box starts from the main project's flag, and a click writes it back.
  buttonApplyToAll_->setChecked(project->bApplyTransitionToAll());
  connect(buttonApplyToAll_, &QCheckBox::clicked, this, &TransitionSelectViewController::ApplyToAllButtonClicked);
  connect(setButton_, &QPushButton::clicked, this, &TransitionSelectViewController::setButtonClicked);
}

// Children are destroyed by the QWidget base after this body runs, so without this the list view
// would keep a delegate pointer to a half-destroyed object.
TransitionSelectViewController::~TransitionSelectViewController() { listView_->setDelegate(nullptr); }

void TransitionSelectViewController::selectTransitionInfo(const QVariantMap& transition) {
  LVIndexSet rows;
  const QString category = transition.value(model::kTransitionCategory).toString();
  const QVariant index = transition.value(model::kTransitionIndex);
  // Both category and index must be present; otherwise the empty set below clears the selection.
  if (!category.isEmpty() && index.isValid()) {
    for (qsizetype row = 0; row < lists_.allTransition.size(); ++row) {
      const QVariantMap info = lists_.allTransition.at(row).toMap();
      // The first row matching both wins; for example, a mask with index 6 selects row 12.
      if (info.value(model::kTransitionCategory).toString() == category &&
          info.value(model::kTransitionIndex).toInt() == index.toInt()) {
        rows.insert(quint64(row));
        break;
      }
    }
  }
  listView_->setSelectedRows(rows);
  if (!rows.empty()) listView_->scrollToRow(*rows.begin());
}

quint64 TransitionSelectViewController::numberOfRowsInListView(LVListView*) {
  return quint64(lists_.allTransition.size());
}

double TransitionSelectViewController::listViewHeightOfRow(LVListView*, quint64) { return kTransitionRowHeight; }

LVListViewCell* TransitionSelectViewController::listViewCellForRow(LVListView* listView, quint64 row) {
  // The identifier includes the row number, so a cell is looked up per row before one is loaded
  // from the nib.
  const QString identifier = QString::fromLatin1(kPickerCellReuseFormat).arg(row);
  auto* cell = dynamic_cast<MyListViewCell*>(listView->dequeueCellWithReusableIdentifier(identifier));
  if (!cell) cell = LVListViewCell::cellLoadedFromNibNamed<MyListViewCell>(kNibMyListViewCell, identifier);
  // A missing cell, or a row past the end of the list, is returned without its title and icon
  // being set.
  if (!cell || row >= quint64(lists_.allTransition.size())) return cell;
  const QVariantMap info = lists_.allTransition.at(qsizetype(row)).toMap();
  cell->titleLabel()->setText(info.value(model::kTransitionName).toString());
  cell->setIcon(panelImageNamed(info.value(model::kTransitionImageName).toString()));
  return cell;
}

// A double click posts the clicked row directly, regardless of the selection.
void TransitionSelectViewController::listViewRowDoubleClicked(LVListView*, quint64 row) { postRow(qint64(row)); }

void TransitionSelectViewController::setButtonClicked() { postRow(listView_->selectedRow()); }

void TransitionSelectViewController::postRow(qint64 row) const {
  // No row, or several selected (-1): there is nothing to choose.
  if (row < 0 || row >= lists_.allTransition.size()) return;
  // The row's whole information map is the object, with this picker as sender.
  NotificationCenter::defaultCenter().post(QString::fromLatin1(kNotifyTransitionItemSelected),
                                           lists_.allTransition.at(qsizetype(row)), {}, this);
}

void TransitionSelectViewController::ApplyToAllButtonClicked() {
  const auto project = SlideshowProject::mainProject();
  switch (buttonApplyToAll_->checkState()) {
    case Qt::Unchecked:
      project->setBApplyTransitionToAll(false);
      break;
    case Qt::Checked:
      project->setBApplyTransitionToAll(true);
      break;
    case Qt::PartiallyChecked:
      break;
  }
}

}  // namespace tessaly

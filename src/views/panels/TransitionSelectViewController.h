#pragma once
// The transition picker: a list of every transition a slide can be given
// (icon and name per row) and an "Apply to All Photos" check box. Choosing a
// row (double click, or the Set button with one row selected) posts
// "NOTIFY_TRANSITION_ITEM_SELECTED" with the row's transition information as
// object; the main window controller stores it on the current slide, or on
// every slide while the project's apply-to-all flag is on.
//
// The rows, in order: the four 3D transitions, the two blends, the 49 mask
// wipes and "Random" (56). The two slice transitions are built but never
// offered.
//
// A new picker is made for every opening. Main thread only.

#include "controls/LVListView.h"

#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

class QCheckBox;
class QPushButton;

namespace tessaly {

class TransitionSelectViewController : public QWidget, public LVListViewDelegate {
  Q_OBJECT

 public:
  // The transition information rows by category; each dictionary holds
  // "name" (localised), "image_name", "index" (position in its category) and
  // "category".
  struct TransitionLists {
    QVariantList array3D;
    QVariantList arrayColorBlend;
    QVariantList arraySlicesBox;
    QVariantList arrayMasks;
    QVariantList arrayRandom;
    QVariantList allTransition;  // 3D + Blend + Mask + Random, the rows shown
  };
  static TransitionLists createTransitionArray();

  // Builds the view and its rows (the set-up the nib's awakening made):
  // cell spacing 2, empty and multiple selection allowed, the check box from
  // the open project.
  explicit TransitionSelectViewController(QWidget* parent = nullptr);
  ~TransitionSelectViewController() override;

  LVListView* listView() const { return listView_; }
  QCheckBox* buttonApplyToAll() const { return buttonApplyToAll_; }
  QPushButton* setButton() const { return setButton_; }
  const QVariantList& allTransition() const { return lists_.allTransition; }
  const TransitionLists& transitionLists() const { return lists_; }

  // Selects the row of a slide's stored transition (the same "category" and
  // "index") and scrolls to it, so reopening the picker shows the choice;
  // information that names no row leaves nothing selected.
  void selectTransitionInfo(const QVariantMap& transition);

  // LVListViewDelegate
  quint64 numberOfRowsInListView(LVListView* listView) override;
  double listViewHeightOfRow(LVListView* listView, quint64 row) override;
  LVListViewCell* listViewCellForRow(LVListView* listView, quint64 row) override;
  void listViewRowDoubleClicked(LVListView* listView, quint64 row) override;

 public slots:
  // Posts the list's single selected row; nothing with no row or several.
  void setButtonClicked();
  // Off clears the project's apply-to-all flag, on sets it; a mixed state
  // changes nothing.
  void ApplyToAllButtonClicked();

 private:
  void postRow(qint64 row) const;

  TransitionLists lists_;
  LVListView* listView_;
  QCheckBox* buttonApplyToAll_;
  QPushButton* setButton_;
};

}  // namespace tessaly

/*
 * A column of buttons that turns each click into one notification carrying the choice number; it
 * keeps no state beyond its four button pointers.
 */
#include "views/dialogs/ShareOptionsViewController.h"

#include "platform/NotificationCenter.h"
#include "views/ViewsConstants.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace tessaly {

namespace {

void postChoice(int choice) {
  // The choice travels as the notification's object, wrapped in a QVariant int.
  NotificationCenter::defaultCenter().post(views::kNotifyShareOptionButtonClick, QVariant(choice));
}

}  // namespace

ShareOptionsViewController::ShareOptionsViewController(QWidget* parent) : QWidget(parent) {
  setObjectName(views::kNibShareOptionsViewController);
  auto* layout = new QVBoxLayout(this);
  // Each button is parented to this view, wired through the member-function pointer and added to
  // the column; layout is captured by reference, which holds only while the constructor runs.
  auto add = [&](const QString& title, void (ShareOptionsViewController::*action)()) {
    auto* button = new QPushButton(title, this);
    connect(button, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
    layout->addWidget(button);
    return button;
  };
  videoButton_ = add(tr("Movie File"), &ShareOptionsViewController::ExportToVideoClickced);
  youTubeButton_ = add(tr("YouTube"), &ShareOptionsViewController::YouTubeButtonClickced);
  facebookButton_ = add(tr("Facebook"), &ShareOptionsViewController::FacebookButtonClickced);
  burnDvdButton_ = add(tr("Burn DVD"), &ShareOptionsViewController::BurnDVDButtonClickced);
}

void ShareOptionsViewController::ExportToVideoClickced() { postChoice(0); }
void ShareOptionsViewController::YouTubeButtonClickced() { postChoice(1); }
void ShareOptionsViewController::FacebookButtonClickced() { postChoice(2); }
void ShareOptionsViewController::BurnDVDButtonClickced() { postChoice(3); }

}  // namespace tessaly

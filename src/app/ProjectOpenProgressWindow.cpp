#include "app/ProjectOpenProgressWindow.h"

#include "app/AppConstants.h"
#include "platform/Bundle.h"
#include "views/ViewsConstants.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace tessaly {

ProjectOpenProgressWindow::ProjectOpenProgressWindow(const QString& projectName, QWidget* parent)
    : QDialog(parent), projectName_(projectName) {
  setWindowModality(Qt::ApplicationModal);
  setWindowTitle(localized(app::kTextOpenProject));
  message_ = new QLabel(localized(app::kTextOpeningProject).arg(projectName_), this);
  message_->setMinimumWidth(380);
  bar_ = new QProgressBar(this);
  bar_->setTextVisible(false);
  bar_->setRange(0, 0);
  cancel_ = new QPushButton(localized(views::kTextCancel), this);
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, [this] {
    cancel_->setEnabled(false);
    emit cancelRequested();
  });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(message_);
  layout->addWidget(bar_);
  layout->addLayout(buttons);
}

void ProjectOpenProgressWindow::setClipProgress(qsizetype done, qsizetype total) {
  if (total <= 0) return;
  bar_->setRange(0, static_cast<int>(total));
  bar_->setValue(static_cast<int>(done));
  message_->setText(localized(app::kTextOpeningProjectClips)
                        .arg(projectName_, QString::number(std::min(done + 1, total)), QString::number(total)));
}

void ProjectOpenProgressWindow::setWaitingForEdits(const QString& openProjectTitle) {
  bar_->setRange(0, 0);
  message_->setText(localized(app::kTextSavingPictureEdits).arg(openProjectTitle));
  // The window was laid out for the shorter opening message.
  adjustSize();
}

void ProjectOpenProgressWindow::closeEvent(QCloseEvent* event) {
  // Closing (the window manager, the application's quit) is a Cancel, and
  // the window goes: a refused close would cancel the quit, which asks every
  // window first. The open still ends through its owner.
  if (cancel_->isEnabled()) cancel_->click();
  event->accept();
}

void ProjectOpenProgressWindow::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  // An open that ends quickly hides this window before the window manager
  // has mapped it. Qt asked for this modal window's activation as it showed
  // and keeps that request until the window is mapped, which the window
  // manager still does, late, after the hide: the hidden window would then
  // take Qt's activation and, once deleted, leave no window active while the
  // main window keeps the X focus, the menus' shortcuts (Ctrl+O) dropped
  // until a click. An explicit hide therefore releases the native window,
  // and with it the late map and the pending activation.
  // The window under it, whose focus Qt passed on to this one while it was
  // blocked, is asked for again. Qt may count either window active still:
  // it is asked for directly (QWidget::activateWindow takes a parent of the
  // active window for active), unless another window on screen, an alert,
  // has it (the open panel, just closed, may still count as active too).
  if (!event->spontaneous() && windowHandle()) windowHandle()->destroy();
  QWidget* under = parentWidget() ? parentWidget()->window() : nullptr;
  QWidget* active = QApplication::activeWindow();
  const bool free = !active || active == this || active == under || !active->isVisible();
  if (!under || !under->isVisible() || !under->windowHandle() || !free) return;
  under->windowHandle()->requestActivate();
  // The window manager may have given the window under the keyboard while
  // this one blocked it (mapped late, as at the start-up's reopen): Qt then
  // handed that focus on to this window, whose activation was still
  // pending, and counts no window active; the request above changes
  // nothing the window manager sees, so no focus event comes to put it
  // right, and the menus' shortcuts stay dropped while the keys reach the
  // window under (or the preview's native window in it). Qt's own record
  // names the window under at once; the keys reach the application only
  // while one of its windows has the keyboard.
  if (QApplication::activeWindow() != under) QApplication::setActiveWindow(under);
}

void ProjectOpenProgressWindow::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Open)) {
    event->accept();
    emit openAsked();
    return;
  }
  QDialog::keyPressEvent(event);
}

void ProjectOpenProgressWindow::reject() { cancel_->click(); }

}  // namespace tessaly

#include "views/dialogs/CopyFileProgressWindowController.h"

#include "model/SlideshowProject.h"
#include "platform/FileCopy.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "views/ViewsConstants.h"
#include "views/dialogs/OpenProjectEdits.h"
#include "views/dialogs/DialogResources.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>


namespace tessaly {

namespace {

constexpr qint64 kChunk = 1048576;  // 1 MiB


}  // namespace

CopyFileProgressWindowController::CopyFileProgressWindowController(QWidget* parent) : QDialog(parent) {
  setOpenProjectCancelFlag(false);
  setObjectName(views::kNibCopyFileProgressWindowController);
  setModal(true);
  myField1_ = new QLabel(this);
  myField1_->setMinimumWidth(380);
  // Room for the two lines of the progress message from the start.
  myField1_->setMinimumHeight(2 * myField1_->fontMetrics().lineSpacing());
  progressIndicator_ = new QProgressBar(this);
  progressIndicator_->setTextVisible(false);
  buttonCancel_ = new QPushButton(QString::fromLatin1(views::kTextCancel), this);
  buttonCancel_->setAutoDefault(false);
  connect(buttonCancel_, &QPushButton::clicked, this, [this] { cancelButtonClicked(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(buttonCancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(myField1_);
  layout->addWidget(progressIndicator_);
  layout->addLayout(buttons);
}

CopyFileProgressWindowController::~CopyFileProgressWindowController() {
  // A copy that arrived after the run ended (it was not told yet) is
  // nobody's: it goes.
  abandonCopy();
}

void CopyFileProgressWindowController::abandonCopy() {
  ++copyGeneration_;  // what the copy posted before is dropped
  if (copy_ && copy_->abandon()) QFile::remove(strDstFilePath_);
  copy_.reset();
  copying_ = false;
}

void CopyFileProgressWindowController::showEvent(QShowEvent* event) {
  // The caller sets the paths between making the window and running it.
  QDialog::showEvent(event);
  if (!loaded_) windowDidLoad();
}

void CopyFileProgressWindowController::windowDidLoad() {
  loaded_ = true;
  setOpenProjectCancelFlag(false);
  closeObserver_ = ObserverGuard(NotificationCenter::defaultCenter(),
                                 NotificationCenter::defaultCenter().addObserver(
                                     views::kNotifyCloseCopyFileProgressWindow,
                                     [this](const Notification&) { notifyCloseCopyFileProgressWindow(); }));
  progressIndicator_->setRange(0, 100);
  progressIndicator_->setValue(0);
  myField1_->setText(
      fillFormat(localized(views::kTextImportingVideo), {QFileInfo(strSrcFilePath_).fileName()}));
  importSourceToTempDirAndMoveItToProject(strSrcFilePath_, strDstFilePath_);
}

void CopyFileProgressWindowController::importSourceToTempDirAndMoveItToProject(const QString& source,
                                                                             const QString& destination) {
  if (copying_) return;
  copying_ = true;
  copied_ = false;
  const int generation = ++copyGeneration_;
  const QPointer<CopyFileProgressWindowController> window(this);
  if (source.isEmpty() || destination.isEmpty()) {
    Dispatch::asyncMain([window, generation] {
      if (window) window->copyFinished(generation, false, QStringLiteral("No file was named."));
    });
    return;
  }
  // The copy's own thread reports through the main queue; the window gives
  // it up at once on Cancel, whatever it is waiting for.
  AbandonableFileCopy::Callbacks callbacks;
  callbacks.progress = [window, generation](qint64 copied, qint64 size) {
    Dispatch::asyncMain([window, generation, copied, size] {
      if (window && window->copyGeneration_ == generation) window->updateImportProgress(copied, size);
    });
  };
  callbacks.finished = [window, generation](bool copied, const QString& error) {
    Dispatch::asyncMain([window, generation, copied, error] {
      if (window) window->copyFinished(generation, copied, error);
    });
  };
  copy_ = std::make_unique<AbandonableFileCopy>(
      source, destination, QStringLiteral("The clip \"%1\"").arg(QFileInfo(source).fileName()), std::move(callbacks));
}

void CopyFileProgressWindowController::updateImportProgress(qint64 llCopySize, qint64 llFileSize) {
  // An empty file is complete as soon as it is read.
  const double percent = llFileSize > 0 ? static_cast<double>(llCopySize) / static_cast<double>(llFileSize) * 100.0
                                        : 100.0;
  progressIndicator_->setValue(static_cast<int>(percent));
  myField1_->setText(fillFormat(localized(views::kTextImportingVideoProgress),
                                {QFileInfo(strSrcFilePath_).fileName(), QString::asprintf("%.2f", percent),
                                 QString::number(llCopySize / kChunk), QString::number(llFileSize / kChunk)}));
  emit importProgressUpdated(llCopySize, llFileSize);
}

void CopyFileProgressWindowController::setPreparation(const QString& message, std::function<void()> work) {
  preparationMessage_ = message;
  preparation_ = std::move(work);
}

void CopyFileProgressWindowController::copyFinished(int generation, bool copied, const QString& error) {
  if (generation != copyGeneration_) return;  // given up meanwhile
  copy_.reset();  // its thread has nothing left but to return
  copying_ = false;
  copied_ = copied;
  copyError_ = copied ? QString() : error;
  if (copied && preparation_ && !cancelled_) {
    // The window stays up, busy, while the copy is made ready on a pool
    // thread; it ends the run when that is done.
    preparing_ = true;
    myField1_->setText(preparationMessage_);
    progressIndicator_->setRange(0, 0);
    const QPointer<CopyFileProgressWindowController> window(this);
    Dispatch::asyncGlobal([work = std::move(preparation_), window] {
      work();
      Dispatch::asyncMain([window] {
        if (window) window->preparationFinished();
      });
    });
    return;
  }
  notifyCloseCopyFileProgressWindow();
}

void CopyFileProgressWindowController::preparationFinished() {
  preparing_ = false;
  notifyCloseCopyFileProgressWindow();
}

void CopyFileProgressWindowController::notifyCloseCopyFileProgressWindow() {
  if (copying_ || preparing_) {
    // A copy ends the run at once; follow-up work once it has let go.
    cancelButtonClicked();
    return;
  }
  hide();
  done(copied_ ? 1 : 0);
}

void CopyFileProgressWindowController::cancelButtonClicked() {
  cancelled_ = true;
  setOpenProjectCancelFlag(true);
  if (!copying_) return;  // the follow-up work stops by the flag
  // The copy is given up, not waited for: a read on a stalled disk may
  // never return. Its part file is gone already; the run ends now.
  abandonCopy();
  hide();
  done(0);
}

void CopyFileProgressWindowController::closeEvent(QCloseEvent* event) {
  // A close (the close box, the application's quit) is a Cancel that ends
  // the run at once: a refused close would cancel the quit, which asks every
  // window first. The copy or the follow-up work still under way stops by
  // itself; the caller learns of it from isCopying() and isPreparing().
  if (copying_ || preparing_) {
    cancelled_ = true;
    setOpenProjectCancelFlag(true);
    if (copying_) abandonCopy();
    setResult(0);
    event->accept();
    return;
  }
  QDialog::closeEvent(event);
}

void CopyFileProgressWindowController::reject() {
  if (copying_ || preparing_) {
    cancelButtonClicked();
    return;
  }
  QDialog::reject();
}

}  // namespace tessaly

#include "views/dialogs/CopyFileProgressWindowController.h"

#include "model/SlideshowProject.h"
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
#include <QSaveFile>
#include <QVBoxLayout>

#include <mutex>

namespace tessaly {

namespace {

constexpr qint64 kChunk = 1048576;  // 1 MiB


}  // namespace

// What the copy thread shares with the window: its own stop request (the
// window went away) beside the project's cancel flag. The copy's last step
// (commit or discard) and the window's abandoning it take the lock, so a
// copy that arrived before the window let go is known to have arrived.
struct CopyFileProgressWindowController::CopyJob {
  std::atomic<bool> abandoned{false};
  std::mutex settling;
  bool committed = false;       // under `settling`
  SlideshowProjectPtr project;  // held so the flag outlives a replaced project

  // Asks the copy to stop; true when it had already arrived.
  bool abandon() {
    const std::lock_guard lock(settling);
    abandoned = true;
    return committed;
  }

  bool stopRequested() const {
    return abandoned.load() || (project && project->bExportProgressCancelButtonClicked());
  }
};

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
  // The run ended before the copy told it (the window was closed, the
  // application quits): nobody takes the copy, so it goes.
  if (job_ && job_->abandon()) QFile::remove(strDstFilePath_);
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
  job_ = std::make_shared<CopyJob>();
  job_->project = SlideshowProject::currentProject();
  const QPointer<CopyFileProgressWindowController> window(this);
  Dispatch::asyncGlobal([job = job_, window, source, destination] {
    const qint64 size = QFileInfo(source).size();
    bool ok = false;
    QString error;
    QFile in(source);
    // Written beside the destination under a temporary name and renamed into
    // place when complete: the destination never holds part of a file, and
    // the rename never crosses file systems.
    QSaveFile out(destination);
    out.setDirectWriteFallback(false);
    if (source.isEmpty() || destination.isEmpty()) {
      error = QStringLiteral("No file was named.");
    } else if (!in.open(QIODevice::ReadOnly)) {
      error = in.errorString();
    } else if (!out.open(QIODevice::WriteOnly)) {
      error = out.errorString();
    } else {
      QByteArray buffer(kChunk, Qt::Uninitialized);
      qint64 copied = 0;
      bool failed = false;
      for (;;) {
        const qint64 n = in.read(buffer.data(), kChunk);
        if (n < 0 || (n > 0 && out.write(buffer.constData(), n) != n)) {
          error = n < 0 ? in.errorString() : out.errorString();
          failed = true;
          break;
        }
        copied += n;
        Dispatch::asyncMain([window, copied, size] {
          if (window) window->updateImportProgress(copied, size);
        });
        if (job->stopRequested() || n == 0) break;
      }
      const std::lock_guard lock(job->settling);
      if (failed || job->stopRequested()) {
        out.cancelWriting();
      } else {
        ok = out.commit();
        job->committed = ok;
        if (!ok) error = out.errorString();
      }
    }
    Dispatch::asyncMain([window, ok, error] {
      if (window) window->copyFinished(ok, error);
    });
  });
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

void CopyFileProgressWindowController::copyFinished(bool copied, const QString& error) {
  copying_ = false;
  copied_ = copied;
  // A copy that stopped without an error was stopped by the cancel flag.
  if (!copied && error.isEmpty()) cancelled_ = true;
  copyError_ = copied || cancelled_ ? QString() : error;
  job_.reset();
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
    // The run ends once the copy has let go of its files.
    cancelButtonClicked();
    return;
  }
  hide();
  done(copied_ ? 1 : 0);
}

void CopyFileProgressWindowController::cancelButtonClicked() {
  cancelled_ = true;
  setOpenProjectCancelFlag(true);
  if (job_) job_->abandon();  // also when the project was replaced meanwhile
}

void CopyFileProgressWindowController::closeEvent(QCloseEvent* event) {
  // A close (the close box, the application's quit) is a Cancel that ends
  // the run at once: a refused close would cancel the quit, which asks every
  // window first. The copy or the follow-up work still under way stops by
  // itself; the caller learns of it from isCopying() and isPreparing().
  if (copying_ || preparing_) {
    cancelButtonClicked();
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

/*
 * Runs one burn from the main thread. BurnDisc() resets the run's state, makes a fresh image
 * creator, opens the progress dialog, and hands the size query and the burn to a thread of its
 * own. That thread reports progress and its end back through Dispatch::asyncMain. finish() then
 * records how the run ended, closes the dialog, calls the finished handler and tells the result in
 * a message box. cancel() may come from any thread: it raises a flag the burn polls and cancels
 * the image creator, so a running size query stops as well.
 */
#include "dvd/MyBurnObject.h"

#include "dvd/DVDConstants.h"
#include "dvd/DVDImageCreatorObject.h"
#include "dvd/DVDTools.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/desktop/FileManagerReveal.h"

#include <QFile>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

namespace tessaly {

using namespace dvd;

namespace {

// One observer serves all instances and is kept in a function-local static built on first use; a
// burn's thread reads it, which is why it must be set while no burn runs.
std::function<void()>& writingObserver() {
  static std::function<void()> observer;
  return observer;
}

}  // namespace

void MyBurnObject::setWritingObserverForTesting(std::function<void()> observer) {
  writingObserver() = std::move(observer);
}

MyBurnObject::MyBurnObject() = default;

MyBurnObject::~MyBurnObject() {
  // deleteLater rather than delete, so the dialog is freed from its own event loop; the QPointer
  // becomes null once it is gone.
  if (progressDialog_) progressDialog_->deleteLater();
}

void MyBurnObject::cancel() {
  cancelled_ = true;
  // The local copy keeps the creator alive through the call even if a new BurnDisc() replaces
  // creator_ meanwhile.
  if (const auto creator = creator_) creator->cancel();
}

bool MyBurnObject::BurnDisc() {
  // Every field of the previous run is reset, so ended(), succeeded() and failure() describe only
  // this run, and an earlier cancel does not carry over.
  cancelled_ = false;
  writingDisc_ = false;
  progress_ = 0.0;
  ended_ = false;
  succeeded_ = false;
  failure_.clear();
  creator_ = std::make_shared<DVDImageCreatorObject>();
  QString why;
  if (!burnObject_.isValid()) {
    // With no burner the run ends here, synchronously: finish() runs the handler and shows the
    // message before BurnDisc() returns false.
    finish(false, localized(QLatin1String(kTextNoBurner)));
    return false;
  }
  // A disc image is burned to a pseudo-drive on a new part file beside the
  // chosen file; the chosen file is not touched until the track is whole.
  BurnSetup target = burnObject_;
  QString part;
  if (burnObject_.isImage()) {
    part = createPartFileBeside(burnObject_.imagePath, &why);
    if (part.isEmpty()) {
      finish(false, why);
      return false;
    }
    target = BurnSetup{QStringLiteral("stdio:") + part, false, {}};
  }

  if (mainBurnWindow_) {
    const bool image = burnObject_.isImage();
    auto* dialog = new QProgressDialog(localized(QLatin1String(image ? kTextWritingImage : kTextBurning)),
                                       localized(QLatin1String(kTextCancel)), 0, 100, mainBurnWindow_);
    dialog->setWindowTitle(localized(QLatin1String(image ? kTextSaveImageTitle : kTextBurnTitle)));
    dialog->setWindowModality(Qt::WindowModal);
    // Auto-close and auto-reset are off so that reaching 100 does not hide the dialog before
    // finish() closes it; a minimum duration of 0 shows it at once.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(0);
    // The dialog holds only a weak pointer, so a Cancel press after this object is gone does
    // nothing.
    std::weak_ptr<MyBurnObject> weak = weak_from_this();
    QObject::connect(dialog, &QProgressDialog::canceled, dialog, [weak] {
      if (auto self = weak.lock()) self->cancel();
    });
    dialog->show();
    progressDialog_ = dialog;
  }

  burning_ = true;
  // shared_from_this() requires this object to be owned by a std::shared_ptr. The thread's strong
  // copy keeps the object alive until the thread lets go, and the fields are copied so the thread
  // does not read members a setter may change.
  auto self = shared_from_this();
  const auto creator = creator_;
  const QString imagePath = burnObject_.imagePath;
  const QString folder = strInputDVDFolder_;
  const QString label = strDVDLabel_;
  // The image's size (mkisofs reads the whole folder) is learnt on the burn's
  // thread too: the window stays live and Cancel stops the query.
  threads_.start(
      [self, creator, target, part, imagePath, folder, label] {
        QString error;
        const DVDImageCreatorObject::Track track = creator->getTrackForFolder(folder, label, &error);
        bool ok = false;
        // A size of 0 or less means the query failed, and its error is kept for the message; a
        // cancel during the query skips the burn, leaving ok false.
        if (track.blocks > 0 && !self->cancelled_.load()) {
          error.clear();
          // Only a drive burn (no part file) counts as writing a disc; an image written to the
          // pseudo-drive can stop safely.
          self->writingDisc_ = part.isEmpty();
          if (self->writingDisc_ && writingObserver()) writingObserver()();
          ok = Burner::burnTrack(
              target, *creator, track.blocks,
              [self](const Burner::Progress& p) {
                self->progress_ = p.fraction();
                // The dialog is touched only on the main thread; for example, a fraction of 0.427
                // shows as 42.
                Dispatch::asyncMain([self, value = p.fraction()] {
                  if (self->progressDialog_) self->progressDialog_->setValue(int(value * 100));
                });
              },
              [self] { return self->cancelled_.load(); }, &error);
        }
        if (!part.isEmpty()) {
          if (self->beforeImageReplaced_) self->beforeImageReplaced_();
          // A cancel that came after the last block still leaves no image.
          if (ok && !self->cancelled_.load()) {
            ok = replaceWithPartFile(part, imagePath, &error);
          } else {
            QFile::remove(part);
            ok = false;
          }
        }
        // Cleared before finish() is posted, so writingDisc() is false once the thread's work is
        // done.
        self->writingDisc_ = false;
        const bool cancelled = self->cancelled_.load();
        // After a cancel the message is emptied, so finish() records no failure and tellResult()
        // shows no box.
        Dispatch::asyncMain([self, ok, cancelled, error] { self->finish(ok, cancelled ? QString() : error); });
      },
      QStringLiteral("DVD burn"));
  return true;
}

void MyBurnObject::finish(bool ok, const QString& message) {
  burning_ = false;
  ended_ = true;
  succeeded_ = ok;
  failure_ = ok ? QString() : message;
  if (progressDialog_) {
    progressDialog_->close();
    progressDialog_->deleteLater();
    progressDialog_ = nullptr;
  }
  // The handler first: the run's files go while the message is still up.
  if (finished_) finished_(ok, ok ? QString() : message);
  tellResult(ok, message);
}

void MyBurnObject::tellResult(bool ok, const QString& message) {
  // Without a window, or for a failure with no message (a cancel), nothing is shown.
  if (!mainBurnWindow_ || (!ok && message.isEmpty())) return;
  const bool image = burnObject_.isImage();
  const QString title = localized(QLatin1String(image ? kTextSaveImageTitle : kTextBurnTitle));
  if (!ok) {
    QMessageBox::warning(mainBurnWindow_, title,
                         localized(QLatin1String(image ? kTextImageFailed : kTextBurnFailed)).arg(message));
    return;
  }
  if (!image) {
    QMessageBox::information(mainBurnWindow_, title, localized(QLatin1String(kTextBurnDone)));
    return;
  }
  // A finished image gets its own box with a button to show the file in its folder; exec() blocks
  // until a button is pressed.
  QMessageBox box(mainBurnWindow_);
  box.setIcon(QMessageBox::Information);
  box.setWindowTitle(title);
  box.setTextFormat(Qt::PlainText);
  box.setText(localized(QLatin1String(kTextImageDone)));
  box.setInformativeText(burnObject_.imagePath);
  QPushButton* show = box.addButton(localized(QLatin1String(kTextShowInFolder)), QMessageBox::ActionRole);
  box.addButton(localized(QLatin1String(kTextClose)), QMessageBox::AcceptRole);
  box.exec();
  if (box.clickedButton() != show) return;
  // Nothing on the desktop may take it: then the person is told where it is.
  QPointer<QWidget> parent = mainBurnWindow_;
  const QString path = burnObject_.imagePath;
  // The window is held through a QPointer, so the note gets no parent if the window has closed
  // before the callback runs.
  revealInFileManager(path, [parent, path, title](bool opened) {
    if (opened) return;
    QMessageBox note(parent);
    note.setIcon(QMessageBox::Information);
    note.setWindowTitle(title);
    note.setTextFormat(Qt::PlainText);
    note.setText(path);
    note.setTextInteractionFlags(Qt::TextSelectableByMouse);
    note.setInformativeText(localized(QLatin1String(kTextNoFileManager)));
    note.exec();
  });
}

}  // namespace tessaly

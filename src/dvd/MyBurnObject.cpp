#include "dvd/MyBurnObject.h"

#include "dvd/DVDConstants.h"
#include "dvd/DVDImageCreatorObject.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"

#include <QMessageBox>
#include <QProgressDialog>

namespace tessaly {

using namespace dvd;

MyBurnObject::MyBurnObject() = default;

MyBurnObject::~MyBurnObject() {
  if (progressDialog_) progressDialog_->deleteLater();
}

void MyBurnObject::cancel() {
  cancelled_ = true;
  if (const auto creator = creator_) creator->cancel();
}

bool MyBurnObject::BurnDisc() {
  cancelled_ = false;
  progress_ = 0.0;
  creator_ = std::make_shared<DVDImageCreatorObject>();
  QString why;
  const DVDImageCreatorObject::Track track = creator_->getTrackForFolder(strInputDVDFolder_, strDVDLabel_, &why);
  if (!burnObject_.isValid()) why = localized(QLatin1String(kTextNoBurner));
  if (track.blocks <= 0 || !burnObject_.isValid()) {
    finish(false, why);
    return false;
  }

  if (mainBurnWindow_) {
    auto* dialog = new QProgressDialog(localized(QLatin1String(kTextBurning)), localized(QLatin1String(kTextCancel)), 0,
                                       100, mainBurnWindow_);
    dialog->setWindowTitle(localized(QLatin1String(kTextBurnTitle)));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(0);
    std::weak_ptr<MyBurnObject> weak = weak_from_this();
    QObject::connect(dialog, &QProgressDialog::canceled, dialog, [weak] {
      if (auto self = weak.lock()) self->cancel();
    });
    dialog->show();
    progressDialog_ = dialog;
  }

  burning_ = true;
  auto self = shared_from_this();
  const auto creator = creator_;
  const BurnSetup setup = burnObject_;
  Dispatch::detachThread(
      [self, creator, setup, track] {
        QString error;
        const bool ok = Burner::burnTrack(
            setup, *creator, track.blocks,
            [self](const Burner::Progress& p) {
              self->progress_ = p.fraction();
              Dispatch::asyncMain([self, value = p.fraction()] {
                if (self->progressDialog_) self->progressDialog_->setValue(int(value * 100));
              });
            },
            [self] { return self->cancelled_.load(); }, &error);
        const bool cancelled = self->cancelled_.load();
        Dispatch::asyncMain([self, ok, cancelled, error] { self->finish(ok, cancelled ? QString() : error); });
      },
      QStringLiteral("DVD burn"));
  return true;
}

void MyBurnObject::finish(bool ok, const QString& message) {
  burning_ = false;
  if (progressDialog_) {
    progressDialog_->close();
    progressDialog_->deleteLater();
    progressDialog_ = nullptr;
  }
  const QString text = ok ? localized(QLatin1String(kTextBurnDone))
                          : (message.isEmpty() ? QString() : localized(QLatin1String(kTextBurnFailed)).arg(message));
  if (mainBurnWindow_ && !text.isEmpty()) {
    if (ok) QMessageBox::information(mainBurnWindow_, localized(QLatin1String(kTextBurnTitle)), text);
    else QMessageBox::warning(mainBurnWindow_, localized(QLatin1String(kTextBurnTitle)), text);
  }
  if (finished_) finished_(ok, ok ? QString() : message);
}

}  // namespace tessaly

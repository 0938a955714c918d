#include "dvd/BurnSetupDialog.h"

#include "dvd/DVDConstants.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaly {

using namespace dvd;

BurnSetupDialog::BurnSetupDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("BurnSetupPanel"));
  setWindowTitle(localized(QLatin1String(kTextBurnTitle)));
  drives_ = new QComboBox(this);
  prompt_ = new QLabel(this);
  prompt_->setWordWrap(true);
  busy_ = new QProgressBar(this);
  busy_->setRange(0, 0);  // no known end: the bar shows the dialog is busy
  busy_->setTextVisible(false);
  busy_->setVisible(false);
  testBurn_ = new QCheckBox(localized(QLatin1String(kTextTestBurn)), this);
  testBurn_->setVisible(false);
  auto* buttons = new QDialogButtonBox(this);
  burn_ = buttons->addButton(localized(QLatin1String(kTextBurnButton)), QDialogButtonBox::AcceptRole);
  buttons->addButton(localized(QLatin1String(kTextCancel)), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(drives_, &QComboBox::currentIndexChanged, this, [this] { selectionChanged(); });

  auto* form = new QFormLayout;
  form->addRow(localized(QLatin1String(kTextDrive)), drives_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(prompt_);
  layout->addWidget(busy_);
  layout->addWidget(testBurn_);
  layout->addWidget(buttons);
  burn_->setEnabled(false);
}

void BurnSetupDialog::setCanSelectTestBurn(bool can) {
  canSelectTestBurn_ = can;
  testBurn_->setVisible(can);
}

void BurnSetupDialog::refresh() {
  if (scanning_) return;
  scanning_ = true;
  list_.clear();
  drives_->clear();
  drives_->setEnabled(false);
  burn_->setEnabled(false);
  prompt_->setText(localized(QLatin1String(kTextLookingForBurners)));
  busy_->setVisible(true);
  // A scan can take many seconds (each drive's medium may need a moment to
  // be recognised), so it runs on a worker thread; the answer comes back to
  // the GUI thread, where the guard tells whether the dialog still exists.
  const DriveScanner scanner = scanner_ ? scanner_ : DriveScanner(&Burner::scanDrives);
  const QPointer<BurnSetupDialog> guard(this);
  Dispatch::asyncGlobal([scanner, guard] {
    QString error;
    QList<BurnDrive> found = scanner(&error);
    Dispatch::asyncMain([guard, found = std::move(found), error] {
      if (guard) guard->scanFinished(found, error);
    });
  });
}

void BurnSetupDialog::scanFinished(const QList<BurnDrive>& drives, const QString& error) {
  scanning_ = false;
  busy_->setVisible(false);
  drives_->setEnabled(true);
  setDrives(drives);
  if (list_.isEmpty() && !error.isEmpty()) prompt_->setText(error);
}

void BurnSetupDialog::setDrives(const QList<BurnDrive>& drives) {
  list_.clear();
  drives_->clear();
  for (const BurnDrive& drive : drives) {
    if (target_ && !target_(drive)) continue;
    list_ << drive;
    QString name = QStringLiteral("%1 %2").arg(drive.vendor, drive.product).trimmed();
    if (name.isEmpty()) name = drive.address;
    if (!drive.profileName.isEmpty()) name += QStringLiteral(" (%1)").arg(drive.profileName);
    drives_->addItem(name);
  }
  if (list_.isEmpty()) prompt_->setText(localized(QLatin1String(kTextNoBurner)));
  selectionChanged();
}

void BurnSetupDialog::selectionChanged() {
  const int index = drives_->currentIndex();
  if (index < 0 || index >= list_.size()) {
    burn_->setEnabled(false);
    return;
  }
  QString prompt;
  const bool ok = !suitable_ || suitable_(list_[index], &prompt);
  prompt_->setText(ok ? QString() : prompt);
  burn_->setEnabled(ok);
}

BurnSetup BurnSetupDialog::burnSetup() const {
  const int index = drives_->currentIndex();
  if (index < 0 || index >= list_.size()) return {};
  return BurnSetup{list_[index].address, canSelectTestBurn_ && testBurn_->isChecked()};
}

QString BurnSetupDialog::promptText() const { return prompt_->text(); }

bool BurnSetupDialog::burnEnabled() const { return burn_->isEnabled(); }

}  // namespace tessaly

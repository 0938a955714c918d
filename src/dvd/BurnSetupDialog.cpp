#include "dvd/BurnSetupDialog.h"

#include "dvd/DVDConstants.h"
#include "platform/Bundle.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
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
  layout->addWidget(testBurn_);
  layout->addWidget(buttons);
  burn_->setEnabled(false);
}

void BurnSetupDialog::setCanSelectTestBurn(bool can) {
  canSelectTestBurn_ = can;
  testBurn_->setVisible(can);
}

void BurnSetupDialog::refresh() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QString error;
  const QList<BurnDrive> found = Burner::scanDrives(&error);
  QApplication::restoreOverrideCursor();
  setDrives(found);
  if (found.isEmpty()) prompt_->setText(error.isEmpty() ? localized(QLatin1String(kTextNoBurner)) : error);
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

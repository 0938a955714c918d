/*
 * Lets the user pick a burner drive or a final disc-image entry, and yields the choice as a
 * BurnSetup. refresh runs the drive scan on a worker thread and hands the result back on the main
 * thread to scanFinished. scanFinished passes it to setDrives, which filters by target_, fills
 * list_ and the combo box in the same order, and appends the image entry. selectionChanged keeps
 * the prompt and burn button in step with the choice, asking suitable_ about a drive. accept asks
 * for an image path when the image entry is chosen, and burnSetup reads the result afterwards.
 */
#include "dvd/BurnSetupDialog.h"

#include "dvd/DVDConstants.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaly {

using namespace dvd;

namespace {

// Wide enough for the disc image's note on two lines.
constexpr int kPromptWidth = 420;

QString askWithSaveDialog(QWidget* parent, const QString& suggested) {
  // The replace question comes after ".iso" is added, so the dialog's own
  // question would be asked about the wrong name.
  return QFileDialog::getSaveFileName(parent, localized(QLatin1String(kTextSaveImageTitle)), suggested,
                                      localized(QLatin1String(kTextImageFilter)), nullptr,
                                      QFileDialog::DontConfirmOverwrite);
}

bool askToReplace(QWidget* parent, const QString& path) {
  QMessageBox box(parent);
  box.setIcon(QMessageBox::Warning);
  box.setWindowTitle(localized(QLatin1String(kTextSaveImageTitle)));
  box.setTextFormat(Qt::PlainText);
  box.setText(localized(QLatin1String(kTextReplaceFile)).arg(QFileInfo(path).fileName()));
  box.setInformativeText(localized(QLatin1String(kTextReplaceFileDetail)));
  QPushButton* replace = box.addButton(localized(QLatin1String(kTextReplace)), QMessageBox::DestructiveRole);
  QPushButton* cancel = box.addButton(localized(QLatin1String(kTextCancel)), QMessageBox::RejectRole);
  box.setDefaultButton(cancel);
  box.exec();
  return box.clickedButton() == replace;
}

}  // namespace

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
  // Fires on every index change, including those caused by clear and addItem in setDrives.
  connect(drives_, &QComboBox::currentIndexChanged, this, [this] { selectionChanged(); });

  auto* form = new QFormLayout;
  form->addRow(localized(QLatin1String(kTextDrive)), drives_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(prompt_);
  layout->addWidget(busy_);
  layout->addWidget(testBurn_);
  layout->addWidget(buttons);
  // The prompt's lines change with the choice and the scan; the dialog
  // follows its content's size so none of them is cut off.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  prompt_->setMinimumWidth(kPromptWidth);
  // Stays disabled until a scan's result selects something.
  burn_->setEnabled(false);
  // The defaults can be swapped through setImageFileDialogs.
  saveDialog_ = &askWithSaveDialog;
  replaceQuestion_ = &askToReplace;
}

void BurnSetupDialog::setImageFileDialogs(SaveDialog dialog, ReplaceQuestion replace) {
  saveDialog_ = std::move(dialog);
  replaceQuestion_ = std::move(replace);
}

QString BurnSetupDialog::withImageSuffix(const QString& path) {
  const QString suffix = QLatin1Char('.') + QLatin1String(kImageSuffix);
  // An empty path means the dialog was cancelled and is returned empty; an existing suffix is
  // matched case-insensitively.
  if (path.isEmpty() || path.endsWith(suffix, Qt::CaseInsensitive)) return path;
  return path + suffix;
}

QString BurnSetupDialog::chooseImagePath(QWidget* parent, const QString& suggested, const SaveDialog& dialog,
                                         const ReplaceQuestion& replace) {
  QString start = suggested;
  // Declining to replace reopens the save dialog at the chosen name.
  for (;;) {
    const QString chosen = withImageSuffix(dialog(parent, start));
    if (chosen.isEmpty()) return {};
    if (!QFileInfo::exists(chosen) || replace(parent, chosen)) return QFileInfo(chosen).absoluteFilePath();
    start = chosen;
  }
}

bool BurnSetupDialog::imageTargetSelected() const {
  // The image entry sits after the drive entries, at index list_.size(); during a scan nothing
  // counts as selected.
  return !scanning_ && drives_->currentIndex() == list_.size();
}

void BurnSetupDialog::accept() {
  // Cleared so that burnSetup never reports a path from an earlier accept.
  imagePath_.clear();
  if (imageTargetSelected()) {
    imagePath_ = chooseImagePath(this, suggestedImagePath_, saveDialog_, replaceQuestion_);
    // Cancelling the save dialog keeps this dialog open.
    if (imagePath_.isEmpty()) return;
  }
  QDialog::accept();
}

void BurnSetupDialog::setCanSelectTestBurn(bool can) {
  canSelectTestBurn_ = can;
  // Only visibility changes; burnSetup also checks canSelectTestBurn_.
  testBurn_->setVisible(can);
}

void BurnSetupDialog::refresh() {
  // A refresh while a scan is running is ignored.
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
  // The scanner is captured by value, so a change to scanner_ during the scan has no effect on it.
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
  // The scan error is shown only when no drive remains; otherwise the prompt from setDrives stays.
  if (list_.isEmpty() && !error.isEmpty())
    prompt_->setText(error + QLatin1Char('\n') + localized(QLatin1String(kTextDiscImageNote)));
}

void BurnSetupDialog::setDrives(const QList<BurnDrive>& drives) {
  list_.clear();
  drives_->clear();
  for (const BurnDrive& drive : drives) {
    // With no target_ set, every drive is listed.
    if (target_ && !target_(drive)) continue;
    list_ << drive;
    QString name = QStringLiteral("%1 %2").arg(drive.vendor, drive.product).trimmed();
    // Falls back to the address when both vendor and product are blank.
    if (name.isEmpty()) name = drive.address;
    if (!drive.profileName.isEmpty()) name += QStringLiteral(" (%1)").arg(drive.profileName);
    drives_->addItem(name);
  }
  // Recorded so the image entry's note can add that no burner was found.
  scanFoundNone_ = list_.isEmpty();
  drives_->addItem(localized(QLatin1String(kTextDiscImageTarget)));
  // Called explicitly so that the prompt and button reflect the finished list, with the image
  // entry present.
  selectionChanged();
}

void BurnSetupDialog::selectionChanged() {
  const int index = drives_->currentIndex();
  const bool image = imageTargetSelected();
  burn_->setText(localized(QLatin1String(image ? kTextSaveImageButton : kTextBurnButton)));
  // A disc image is written for real.
  testBurn_->setEnabled(!image);
  if (image) {
    QString note = localized(QLatin1String(kTextDiscImageNote));
    if (scanFoundNone_) note = localized(QLatin1String(kTextNoBurner)) + QLatin1Char('\n') + note;
    prompt_->setText(note);
    burn_->setEnabled(true);
    return;
  }
  // An index outside list_, such as -1 for an empty combo box, leaves nothing to burn to.
  if (index < 0 || index >= list_.size()) {
    burn_->setEnabled(false);
    return;
  }
  QString prompt;
  // Without a suitable_ check every drive is accepted; the check fills the prompt that is shown
  // only when it refuses.
  const bool ok = !suitable_ || suitable_(list_[index], &prompt);
  prompt_->setText(ok ? QString() : prompt);
  burn_->setEnabled(ok);
}

BurnSetup BurnSetupDialog::burnSetup() const {
  // Until accept has stored a path, the image choice gives an empty BurnSetup.
  if (imageTargetSelected()) return imagePath_.isEmpty() ? BurnSetup{} : BurnSetup{{}, false, imagePath_};
  const int index = drives_->currentIndex();
  if (index < 0 || index >= list_.size()) return {};
  // A test burn is requested only when it is allowed and its box is checked.
  return BurnSetup{list_[index].address, canSelectTestBurn_ && testBurn_->isChecked()};
}

QString BurnSetupDialog::promptText() const { return prompt_->text(); }

bool BurnSetupDialog::burnEnabled() const { return burn_->isEnabled(); }

}  // namespace tessaly

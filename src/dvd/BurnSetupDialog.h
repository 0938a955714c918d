#pragma once
// The burn set-up: picks the burner (and so the disc in it) and whether to
// burn for real or as a test. Its owner decides which media suit (the
// main window controller accepts the writable DVD types); for any other
// medium the dialog shows the owner's prompt and keeps "Burn" unavailable.
//
// Main thread. refresh() looks for the machine's drives off the GUI thread
// and the list fills when they arrive; a test may hand it a scanner or a
// list of its own.

#include "platform/burn/Burner.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace tessaly {

class BurnSetupDialog : public QDialog {
  Q_OBJECT
 public:
  // (drive, prompt): whether the drive's medium suits; may set the prompt
  // shown when it does not.
  using SuitableMedia = std::function<bool(const BurnDrive&, QString* prompt)>;
  // Every drive may be a target unless the owner says otherwise.
  using CouldBeTarget = std::function<bool(const BurnDrive&)>;
  // Lists the drives (*error when the listing itself failed); runs on a
  // worker thread and may block for many seconds.
  using DriveScanner = std::function<QList<BurnDrive>(QString* error)>;

  explicit BurnSetupDialog(QWidget* parent = nullptr);

  void setSuitableMedia(SuitableMedia check) { suitable_ = std::move(check); }
  void setCouldBeTarget(CouldBeTarget check) { target_ = std::move(check); }
  void setCanSelectTestBurn(bool can);

  // Burner::scanDrives unless replaced; takes effect at the next refresh().
  void setDriveScanner(DriveScanner scanner) { scanner_ = std::move(scanner); }
  // Looks for the drives again and returns at once: the list empties, the
  // dialog says it is looking and "Burn" stays unavailable until the drives
  // arrive and one that suits is chosen. While a scan runs, another refresh
  // does nothing. Drives that arrive after the dialog is gone are dropped.
  void refresh();
  bool isScanning() const { return scanning_; }
  // Shows these drives instead of scanning.
  void setDrives(const QList<BurnDrive>& drives);

  // The choice; valid after "Burn" (exec() answers Accepted).
  BurnSetup burnSetup() const;
  // The prompt shown for the selected drive ("" when its medium suits).
  QString promptText() const;
  bool burnEnabled() const;

 private:
  void selectionChanged();
  void scanFinished(const QList<BurnDrive>& drives, const QString& error);

  QComboBox* drives_ = nullptr;
  QLabel* prompt_ = nullptr;
  QProgressBar* busy_ = nullptr;
  QCheckBox* testBurn_ = nullptr;
  QPushButton* burn_ = nullptr;
  QList<BurnDrive> list_;
  SuitableMedia suitable_;
  CouldBeTarget target_;
  DriveScanner scanner_;
  bool scanning_ = false;
  bool canSelectTestBurn_ = false;
};

}  // namespace tessaly

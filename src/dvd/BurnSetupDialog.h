#pragma once
// The burn set-up: picks the burner (and so the disc in it) and whether to
// burn for real or as a test. Its owner decides which media suit (the
// main window controller accepts the writable DVD types); for any other
// medium the dialog shows the owner's prompt and keeps "Burn" unavailable.
//
// Main thread. The drives are listed when the dialog is made (refresh()
// lists them again); a test may hand it a list of its own.

#include "platform/burn/Burner.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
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

  explicit BurnSetupDialog(QWidget* parent = nullptr);

  void setSuitableMedia(SuitableMedia check) { suitable_ = std::move(check); }
  void setCouldBeTarget(CouldBeTarget check) { target_ = std::move(check); }
  void setCanSelectTestBurn(bool can);

  // Lists the machine's drives again (blocks while libburn scans).
  void refresh();
  // Shows these drives instead of scanning.
  void setDrives(const QList<BurnDrive>& drives);

  // The choice; valid after "Burn" (exec() answers Accepted).
  BurnSetup burnSetup() const;
  // The prompt shown for the selected drive ("" when its medium suits).
  QString promptText() const;
  bool burnEnabled() const;

 private:
  void selectionChanged();

  QComboBox* drives_ = nullptr;
  QLabel* prompt_ = nullptr;
  QCheckBox* testBurn_ = nullptr;
  QPushButton* burn_ = nullptr;
  QList<BurnDrive> list_;
  SuitableMedia suitable_;
  CouldBeTarget target_;
  bool canSelectTestBurn_ = false;
};

}  // namespace tessaly

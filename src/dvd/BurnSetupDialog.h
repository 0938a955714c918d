#pragma once
// The burn set-up: picks the burner (and so the disc in it) and whether to
// burn for real or as a test. Its owner decides which media suit (the
// main window controller accepts the writable DVD types); for any other
// medium the dialog shows the owner's prompt and keeps "Burn" unavailable.
// Beside the drives it finds, the list always ends with a disc image file:
// choosing it and "Save Image ..." asks for the file in a save dialog
// (".iso" added; a file that exists is replaced only when the person
// agrees), and the DVD is then written into that file instead of a disc.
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

  // (parent, suggested path): the path the person chose in a save dialog,
  // "" when they cancelled.
  using SaveDialog = std::function<QString(QWidget* parent, const QString& suggested)>;
  // (parent, path): whether the existing file at path may be replaced.
  using ReplaceQuestion = std::function<bool(QWidget* parent, const QString& path)>;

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

  // Where the save dialog for a disc image starts.
  void setSuggestedImagePath(const QString& path) { suggestedImagePath_ = path; }
  // Qt's save dialog and a question unless replaced (tests answer them).
  void setImageFileDialogs(SaveDialog dialog, ReplaceQuestion replace);
  // Asks for a disc image file: the save dialog, then ".iso" added to a
  // name without it, then, for a file that exists, the replace question (a
  // "no" opens the save dialog again). "" when the person cancelled.
  static QString chooseImagePath(QWidget* parent, const QString& suggested, const SaveDialog& dialog,
                                 const ReplaceQuestion& replace);
  // `path` with ".iso" added unless it already ends so (in any case).
  static QString withImageSuffix(const QString& path);

  // Whether the disc image entry is the one chosen.
  bool imageTargetSelected() const;
  // "Burn" (or "Save Image ..."): for the disc image, asks for the file
  // first and stays open when the person cancels that.
  void accept() override;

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
  bool scanFoundNone_ = false;
  QString suggestedImagePath_;
  QString imagePath_;
  SaveDialog saveDialog_;
  ReplaceQuestion replaceQuestion_;
};

}  // namespace tessaly

#include "views/dialogs/ExportProgressWindowController.h"

#include "model/SlideshowProject.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "views/ViewsConstants.h"
#include "views/dialogs/OpenProjectEdits.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tessaly {

namespace {

// The bar counts tenths, so a DVD author's 37.5 % shows as such.
constexpr int kBarScale = 10;

}  // namespace

ExportProgressWindowController::ExportProgressWindowController(QWidget* parent) : QDialog(parent) {
  // A job started after this window was made must not see an old request.
  setOpenProjectCancelFlag(false);
  setObjectName(views::kNibExportProgressWindow);
  setModal(true);

  progressBanner_ = new QLabel(this);
  progressBanner_->setAlignment(Qt::AlignCenter);
  myField1_ = new QLabel(this);
  myField1_->setWordWrap(true);
  myField1_->setMinimumWidth(360);
  exportingProgressIndicator_ = new QProgressBar(this);
  exportingProgressIndicator_->setTextVisible(false);
  buttonCancel_ = new QPushButton(tr("Cancel"), this);
  buttonCancel_->setAutoDefault(false);
  connect(buttonCancel_, &QPushButton::clicked, this, [this] { cancelButtonClicked(); });
  detailsButton_ = new QPushButton(QString::fromLatin1(views::kTextShowDetails), this);
  detailsButton_->setAutoDefault(false);
  detailsButton_->hide();
  detailsView_ = new QPlainTextEdit(this);
  detailsView_->setReadOnly(true);
  detailsView_->setMinimumHeight(90);
  detailsView_->hide();
  connect(detailsButton_, &QPushButton::clicked, this, [this] {
    const bool show = detailsView_->isHidden();
    detailsView_->setVisible(show);
    detailsButton_->setText(QString::fromLatin1(show ? views::kTextHideDetails : views::kTextShowDetails));
    adjustSize();
  });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(detailsButton_);
  buttons->addStretch(1);
  buttons->addWidget(buttonCancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(progressBanner_);
  layout->addWidget(myField1_);
  layout->addWidget(exportingProgressIndicator_);
  layout->addWidget(detailsView_);
  layout->addLayout(buttons);

  windowDidLoad();
}

ExportProgressWindowController::~ExportProgressWindowController() = default;

void ExportProgressWindowController::windowDidLoad() {
  exportingProgressIndicator_->setRange(0, 100 * kBarScale);
  setBarValue(0.0);
  dvdAuthorObserver_ = ObserverGuard(
      NotificationCenter::defaultCenter(),
      NotificationCenter::defaultCenter().addObserver(views::kNotifyDvdAuthorProgress, [this](const Notification& note) {
        dvdAuthorProgressChanged(note);
      }));
}

template <typename Fn>
void ExportProgressWindowController::onMain(Fn fn) {
  if (Dispatch::isMainThread()) {
    fn();
  } else {
    // Queued to this window's thread; Qt drops the call if the window is
    // deleted before it runs.
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
  }
}

void ExportProgressWindowController::setBarValue(double value) {
  progressValue_ = value;
  // NaN or a wild value from a job must not upset the bar.
  const double shown = std::isfinite(value) ? value : 0.0;
  exportingProgressIndicator_->setValue(static_cast<int>(std::lround(std::clamp(shown, 0.0, 100.0) * kBarScale)));
}

void ExportProgressWindowController::updateProgress(float fraction) {
  onMain([this, fraction] { setBarValue(static_cast<double>(fraction) * 100.0); });
}

void ExportProgressWindowController::setInfoText(const QString& text) {
  onMain([this, text] { myField1_->setText(text); });
}

void ExportProgressWindowController::setTitle(const QString& title) {
  onMain([this, title] { setWindowTitle(title); });
}

void ExportProgressWindowController::finishedSuccess(const QString& text) {
  onMain([this, text] {
    myField1_->setText(text);
    exportingProgressIndicator_->hide();
    buttonCancel_->setText(QString::fromLatin1(views::kTextOK));
  });
}

void ExportProgressWindowController::finishedError(const QString& text, const QString& detail) {
  onMain([this, text, detail] {
    myField1_->setText(text);
    exportingProgressIndicator_->hide();
    buttonCancel_->setText(QString::fromLatin1(views::kTextClose));
    detailsView_->setPlainText(detail);
    detailsView_->hide();
    detailsButton_->setText(QString::fromLatin1(views::kTextShowDetails));
    detailsButton_->setVisible(!detail.isEmpty());
  });
}

void ExportProgressWindowController::cancelButtonClicked() {
  setOpenProjectCancelFlag(true);
  NotificationCenter::defaultCenter().post(views::kNotifyCancelEncodingVideo);
  done(0);
}

void ExportProgressWindowController::notifyEncodeMovieFinished() { done(1); }

void ExportProgressWindowController::dvdAuthorProgressChanged(const Notification& note) {
  bool ok = false;
  const double percent = note.object.toDouble(&ok);
  onMain([this, ok, percent] {
    if (ok) setBarValue(percent);
    setWindowTitle(localized(views::kTextBuildDvd));
    myField1_->setText(localized(views::kTextCreatingDvdInProgress));
  });
}

void ExportProgressWindowController::setProgressBanner(QLabel* banner) {
  if (banner == progressBanner_ || !banner) return;
  delete layout()->replaceWidget(progressBanner_, banner);  // the old item is ours to delete
  delete progressBanner_;
  banner->setParent(this);
  progressBanner_ = banner;
  banner->show();
}

void ExportProgressWindowController::closeEvent(QCloseEvent* event) {
  // The close box stands for the button; done() inside hides the window.
  event->accept();
  if (isVisible()) cancelButtonClicked();
}

void ExportProgressWindowController::reject() { cancelButtonClicked(); }

}  // namespace tessaly

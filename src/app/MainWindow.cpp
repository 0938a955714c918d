#include "app/MainWindow.h"

#include "app/AppConstants.h"
#include "app/AppDelegate.h"
#include "app/AppInfo.h"
#include "app/CommandMenus.h"
#include "app/SlideshowMainObject.h"
#include "platform/Bundle.h"
#include "render/NSGLView.h"
#include "views/timeline/TimelineContentView.h"
#include "views/timeline/TimelineScrollView.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QVBoxLayout>

namespace tessaly {

MainWindow::MainWindow(SlideshowMainObject* controller, AppDelegate* delegate, QWidget* parent)
    : QMainWindow(parent) {
  setObjectName("MainMenu");
  setWindowTitle(applicationName());
  setAttribute(Qt::WA_QuitOnClose, true);

  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);

  auto* preview = new NSGLView(central);
  preview->setSlideshowMainObj(controller);
  preview->setMinimumSize(480, 270);
  preview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  column->addWidget(preview, 1);

  auto* controls = new QHBoxLayout();
  auto* first = new QPushButton("|<", central);
  auto* previous = new QPushButton("<", central);
  auto* playStop = new QPushButton(localized(app::kTextPlay), central);
  auto* next = new QPushButton(">", central);
  auto* last = new QPushButton(">|", central);
  auto* slider = new QSlider(Qt::Horizontal, central);
  auto* showTime = new QLabel("00:00", central);
  auto* realTime = new QLabel("00:00", central);
  auto* addPhotos = new QPushButton(localized("Add Photos"), central);
  auto* appendPhotos = new QPushButton(localized("Append Photos"), central);
  auto* share = new QPushButton(localized("Burn DVD"), central);
  for (QWidget* w : std::initializer_list<QWidget*>{first, previous, playStop, next, last}) controls->addWidget(w);
  controls->addWidget(slider, 1);
  controls->addWidget(showTime);
  controls->addWidget(realTime);
  controls->addWidget(addPhotos);
  controls->addWidget(appendPhotos);
  controls->addWidget(share);
  column->addLayout(controls);

  auto* timeline = new TimelineScrollView(central);
  timeline->setObjectName("scrollView1");
  timeline->setFixedHeight(app::kTimelineHeight + 20);
  timeline->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  TimelineContentView* content = timeline->contentView();
  content->setObjectName("scrollContentView");
  content->resize(app::kTimelineCellWidth, app::kTimelineHeight);
  column->addWidget(timeline);
  setCentralWidget(central);

  SlideshowMainObject::Outlets outlets;
  outlets.mainWindow = this;
  outlets.opengGLView = preview;
  outlets.scrollView1 = timeline;
  outlets.scrollContentView = content;
  outlets.m_btnPlayStop = playStop;
  outlets.m_btnShare = share;
  outlets.positionSlider = slider;
  outlets.timelineTimeText = showTime;
  outlets.realTimeText = realTime;
  controller->setOutlets(outlets);

  connect(playStop, &QPushButton::clicked, this, [controller] { controller->play(); });
  connect(first, &QPushButton::clicked, this, [controller] { controller->showFirsttImage(); });
  connect(previous, &QPushButton::clicked, this, [controller] { controller->showPreviousImage(); });
  connect(next, &QPushButton::clicked, this, [controller] { controller->showNextImage(); });
  connect(last, &QPushButton::clicked, this, [controller] { controller->showLastImage(); });
  connect(slider, &QSlider::sliderReleased, this, [controller] { controller->PositionSlideChanged(); });
  connect(addPhotos, &QPushButton::clicked, this, [controller] { controller->buttonAddPhotoClicked(); });
  connect(appendPhotos, &QPushButton::clicked, this, [controller] { controller->buttonAppendPhotoClicked(); });
  connect(share, &QPushButton::clicked, this, [controller] { controller->shareButtonClicked(); });

  buildMenus(controller, delegate);
  addCommandMenus(this, controller);
  resize(1280, 800);
}

void MainWindow::buildMenus(SlideshowMainObject* controller, AppDelegate* delegate) {
  const QString product = QString::fromLatin1(app::kProductTitle);
  QMenu* file = menuBar()->addMenu(localized("File"));
  file->addAction(localized("New Project"), QKeySequence::New, this, [delegate] { delegate->newProjectFile(); });
  file->addAction(localized("Open Project"), QKeySequence::Open, this, [delegate] { delegate->openProjectFile(); });
  file->addAction(localized("Save Project"), QKeySequence::Save, this, [delegate] { delegate->saveProjectFile(); });
  file->addSeparator();
  file->addAction(QString("%1 %2").arg(localized("Quit"), product), QKeySequence::Quit, this, [this] { close(); });

  QMenu* slides = menuBar()->addMenu(localized("Slides"));
  slides->addAction(localized("Add Photos"), this, [controller] { controller->buttonAddPhotoClicked(); });
  slides->addAction(localized("Append Photos"), this, [controller] { controller->buttonAppendPhotoClicked(); });

  QMenu* play = menuBar()->addMenu(localized("Play"));
  play->addAction(localized("Play"), QKeySequence(Qt::Key_Space), this, [controller] { controller->play(); });
  play->addAction(localized("Stop"), this, [controller] { controller->stop(); });
  play->addAction(localized("First Slide"), QKeySequence(Qt::Key_Home), this, [controller] { controller->showFirsttImage(); });
  play->addAction(localized("Previous Slide"), QKeySequence(Qt::Key_Left), this, [controller] { controller->showPreviousImage(); });
  play->addAction(localized("Next Slide"), QKeySequence(Qt::Key_Right), this, [controller] { controller->showNextImage(); });
  play->addAction(localized("Last Slide"), QKeySequence(Qt::Key_End), this, [controller] { controller->showLastImage(); });
}

}  // namespace tessaly

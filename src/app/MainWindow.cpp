#include "app/MainWindow.h"

#include "app/AppConstants.h"
#include "app/AppDelegate.h"
#include "app/AppInfo.h"
#include "app/CommandMenus.h"
#include "app/SlideshowMainObject.h"
#include "app/SlideshowWindowControllerObj.h"
#include "controls/ElidedLabel.h"
#include "controls/MovingKeys.h"
#include "controls/SDSideBar.h"
#include "platform/Bundle.h"
#include "platform/desktop/WindowCloseRequests.h"
#include "render/NSGLView.h"
#include "views/dialogs/DVDMenuViewController.h"
#include "views/dialogs/ImageBrowserObject.h"
#include "views/dialogs/MediaBrowserView.h"
#include "views/dialogs/SlideshowOptionsViewController.h"
#include "views/panels/ColorAdjustObject.h"
#include "views/panels/PanZoomObject.h"
#include "views/panels/PanelPlacement.h"
#include "views/panels/SlideFontEditorObject.h"
#include "views/panels/SlideFontWndController.h"
#include "views/panels/SlideThemeViewController.h"
#include "views/panels/ToolboxObject.h"
#include "views/timeline/TimelineContentView.h"
#include "views/timeline/TimelineScrollView.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>

namespace tessaly {

namespace {
// The side bar's column beside the media browser.
constexpr int kSideBarWidth = 60;

// Whether the focused control moves with `key` itself: a slider (arrows,
// Home, End, the page keys), a list or grid, a number or text field. The
// window's slide keys (Left, Right, Home, End) then leave the key to it;
// anywhere else (the timeline, the preview) they move the slide selection.
bool focusedControlTakesKey(const QObject* focus, const QKeyEvent& key) {
  if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  if (!isMovingKey(key.key())) return false;
  const auto* widget = qobject_cast<const QWidget*>(focus);
  if (!widget || !widget->isEnabled()) return false;
  return qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
         qobject_cast<const QAbstractItemView*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
         qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget);
}

// A left click on a slider's groove puts the handle there and holds it, as
// a press on the handle does; the release then reports the new place. (Most
// styles step a page towards the click instead.)
class ClickToPlaceSliderStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
    if (hint == SH_Slider_PageSetButtons) return Qt::NoButton;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};
}  // namespace

MainWindow::MainWindow(SlideshowMainObject* controller, AppDelegate* delegate, QWidget* parent)
    : QMainWindow(parent), delegate_(delegate) {
  setObjectName("MainMenu");
  setWindowTitle(applicationName());
  setAttribute(Qt::WA_QuitOnClose, true);

  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);

  // The split view: the preview on the left, the media browser and its side
  // bar on the right. The panels have no layouts: the layout object places
  // what they hold and keeps it filling them.
  auto* split = new QSplitter(Qt::Horizontal, central);
  split->setObjectName("splitView");
  split->setChildrenCollapsible(false);
  auto* leftPanel = new QWidget(split);
  leftPanel->setObjectName("leftPanelView");
  leftPanel->setMinimumSize(480, 270);
  auto* rightSide = new QWidget(split);
  auto* rightRow = new QHBoxLayout(rightSide);
  rightRow->setContentsMargins(0, 0, 0, 0);
  rightRow->setSpacing(0);
  auto* rightPanel = new QWidget(rightSide);
  rightPanel->setObjectName("rightPanelView");
  rightPanel->setMinimumWidth(200);
  auto* sideBar = new SDSideBar(rightSide);
  sideBar->setObjectName("sideBarDefault");
  sideBar->setFixedWidth(kSideBarWidth);
  rightRow->addWidget(rightPanel, 1);
  rightRow->addWidget(sideBar);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 0);
  column->addWidget(split, 1);

  auto* preview = new NSGLView(leftPanel);
  preview->setSlideshowMainObj(controller);
  preview->setMinimumSize(480, 270);

  auto* mediaBrowser = new QWidget(rightPanel);
  mediaBrowser->setObjectName("mediaBrowserView");
  imageBrowser_ = new ImageBrowserObject(mediaBrowser, this);
  // The toolbox and the colour window are floating windows of their own,
  // opened through notifications; their owners live with the main window.
  toolbox_ = new ToolboxObject(this);
  colorAdjust_ = new ColorAdjustObject(this);
  fontEditor_ = new SlideFontEditorObject(this);
  panZoom_ = new PanZoomObject(this);

  // The main toolbar: slide navigation, the play/stop toggle, the position,
  // the clocks and the project commands.
  auto* toolbar = new QWidget(central);
  toolbar->setObjectName("toolbarView");
  auto* controls = new QHBoxLayout(toolbar);
  controls->setContentsMargins(0, 0, 0, 0);
  auto* first = new QPushButton("|<", toolbar);
  auto* previous = new QPushButton("<", toolbar);
  auto* playStop = new QPushButton(localized(app::kTextPlay), toolbar);
  auto* next = new QPushButton(">", toolbar);
  auto* last = new QPushButton(">|", toolbar);
  auto* slider = new QSlider(Qt::Horizontal, toolbar);
  slider->setObjectName("positionSlider");
  // A click on the groove plays from there, as a drag of the handle does:
  // both end with sliderReleased.
  auto* sliderStyle = new ClickToPlaceSliderStyle;
  sliderStyle->setParent(slider);
  slider->setStyle(sliderStyle);
  auto* showTime = new QLabel("00:00", toolbar);
  auto* realTime = new QLabel("00:00", toolbar);
  auto* addPhotos = new QPushButton(localized("Add Photos"), toolbar);
  auto* appendPhotos = new QPushButton(localized("Append Photos"), toolbar);
  auto* theme = new QPushButton(localized("Theme"), toolbar);
  theme->setObjectName("themeButton");
  auto* share = new QPushButton(localized("Burn DVD"), toolbar);
  for (QWidget* w : std::initializer_list<QWidget*>{first, previous, playStop, next, last}) controls->addWidget(w);
  controls->addWidget(slider, 1);
  controls->addWidget(showTime);
  controls->addWidget(realTime);
  for (QWidget* w : std::initializer_list<QWidget*>{addPhotos, appendPhotos, theme, share}) controls->addWidget(w);
  column->addWidget(toolbar);

  // The timeline's own toolbar, right above it: separate play and stop
  // buttons (only the one that applies is enabled), then the songs and
  // their synchronisation with the photos.
  auto* timelineToolbar = new QWidget(central);
  timelineToolbar->setObjectName("timelineToolbar");
  auto* timelineRow = new QHBoxLayout(timelineToolbar);
  timelineRow->setContentsMargins(0, 0, 0, 0);
  auto* playButton = new QPushButton(style()->standardIcon(QStyle::SP_MediaPlay), QString(), timelineToolbar);
  playButton->setObjectName("playButton");
  playButton->setToolTip(localized(app::kTextPlay));
  auto* stopButton = new QPushButton(style()->standardIcon(QStyle::SP_MediaStop), QString(), timelineToolbar);
  stopButton->setObjectName("stopButton");
  stopButton->setToolTip(localized(app::kTextStop));
  // Selecting the first and the last slide, then the timeline's form: the
  // slide cells, or a ruler where each slide is as long as it lasts, with
  // the ruler's scale.
  auto* firstSlide =
      new QPushButton(style()->standardIcon(QStyle::SP_MediaSkipBackward), QString(), timelineToolbar);
  firstSlide->setObjectName("firstSlideButton");
  firstSlide->setToolTip(localized("Select First Slide"));
  auto* lastSlide = new QPushButton(style()->standardIcon(QStyle::SP_MediaSkipForward), QString(), timelineToolbar);
  lastSlide->setObjectName("lastSlideButton");
  lastSlide->setToolTip(localized("Select Last Slide"));
  auto* rulerButton = new QPushButton(localized("Ruler"), timelineToolbar);
  rulerButton->setObjectName("timelineModeButton");
  rulerButton->setCheckable(true);
  rulerButton->setToolTip(localized("Timeline Ruler"));
  auto* scaleSlider = new QSlider(Qt::Horizontal, timelineToolbar);
  scaleSlider->setObjectName("timelineScaleSlider");
  scaleSlider->setRange(app::kTimelineScaleMinimum, app::kTimelineScaleMaximum);
  scaleSlider->setFixedWidth(140);
  scaleSlider->setToolTip(localized("Timeline Scale"));
  scaleSlider->setEnabled(false);
  // Says, for the Play it happened in, that the songs found no sound output
  // (the pictures play on). In the row, so showing it moves nothing; it
  // takes the row's free room, and a long reason is cut with an ellipsis,
  // not widening the window (its tip has all of it).
  auto* soundNotice = new ElidedLabel(timelineToolbar);
  soundNotice->setObjectName("soundNotice");
  soundNotice->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  soundNotice->hide();
  auto* addMusic = new QPushButton(localized("Add Music"), timelineToolbar);
  auto* syncButton = new QPushButton(localized("Synchronize Photos and Music"), timelineToolbar);
  syncButton->setObjectName("syncButton");
  timelineRow->addWidget(playButton);
  timelineRow->addWidget(stopButton);
  timelineRow->addSpacing(12);
  timelineRow->addWidget(firstSlide);
  timelineRow->addWidget(lastSlide);
  timelineRow->addSpacing(12);
  timelineRow->addWidget(rulerButton);
  timelineRow->addWidget(scaleSlider);
  timelineRow->addSpacing(12);
  // Shown, the line has all the free room; hidden, the stretch has it.
  timelineRow->addWidget(soundNotice, 1);
  timelineRow->addStretch(0);
  timelineRow->addWidget(addMusic);
  timelineRow->addWidget(syncButton);
  column->addWidget(timelineToolbar);

  auto* timeline = new TimelineScrollView(central);
  timeline->setObjectName("scrollView1");
  timeline->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The whole content's height shows, with the scroll bar below it.
  timeline->setFixedHeight(app::kTimelineContentHeight + timeline->horizontalScrollBar()->sizeHint().height() +
                           2 * timeline->frameWidth());
  TimelineContentView* content = timeline->contentView();
  content->setObjectName("scrollContentView");
  content->resize(app::kTimelineCellWidth, app::kTimelineContentHeight);
  column->addWidget(timeline);
  setCentralWidget(central);
  // The floating windows open over the main window only where they hide none
  // of the controls a person keeps using while they are open.
  for (QWidget* part : std::initializer_list<QWidget*>{sideBar, toolbar, timelineToolbar, timeline})
    keepFloatingWindowsClearOf(part);

  layout_ = new SlideshowWindowControllerObj(this);
  SlideshowWindowControllerObj::Outlets layoutOutlets;
  layoutOutlets.mainWindow = this;
  layoutOutlets.contentView = central;
  layoutOutlets.timelineView = timeline;
  layoutOutlets.openGLView = preview;
  layoutOutlets.leftPanelView = leftPanel;
  layoutOutlets.rightPanelView = rightPanel;
  layoutOutlets.splitRightView = leftPanel;
  layoutOutlets.mediaBrowserView = mediaBrowser;
  layoutOutlets.splitView = split;
  layoutOutlets.sideBarDefault = sideBar;
  layoutOutlets.toolbarView = toolbar;
  layout_->setOutlets(layoutOutlets);
  layout_->setTerminateHandler([this] { return terminate(); });
  // Side bar rows in order: photos, videos, music, themes, DVD menus, options.
  ImageBrowserObject* browser = imageBrowser_;
  layout_->setMediaBrowserOperations({[browser] { browser->switchToPhotoMediaView(); },
                                      [browser] { browser->switchToVideoMediaView(); },
                                      [browser] { browser->switchToMusicMediaView(); },
                                      [browser] { browser->switchToThemeView(); },
                                      [browser] { browser->switchToDVDMenuView(); },
                                      [browser] { browser->switchToOptionsView(); }});

  SlideshowMainObject::Outlets outlets;
  outlets.mainWindow = this;
  outlets.opengGLView = preview;
  outlets.scrollView1 = timeline;
  outlets.scrollContentView = content;
  outlets.m_btnPlayStop = playStop;
  outlets.playButton = playButton;
  outlets.stopButton = stopButton;
  outlets.themeButton = theme;
  outlets.timelineToolbar = timelineToolbar;
  outlets.syncButton = syncButton;
  outlets.timelineModeButton = rulerButton;
  outlets.timelineScaleSlider = scaleSlider;
  outlets.soundNotice = soundNotice;
  outlets.toolbarView = toolbar;
  outlets.wndCtrlObj = layout_;
  outlets.fontEditorObj = fontEditor_;
  outlets.panZoomObj = panZoom_;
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
  connect(theme, &QPushButton::clicked, this, [controller] { controller->themeButtonClicked(); });
  connect(playButton, &QPushButton::clicked, this, [controller] { controller->play(); });
  connect(stopButton, &QPushButton::clicked, this, [controller] { controller->stop(); });
  connect(colorAdjust_, &ColorAdjustObject::panelClosed, this, [controller] { controller->colorAdjustPanelClosed(); });
  connect(addMusic, &QPushButton::clicked, this, [controller] { controller->buttonAddMusicClcked(); });
  connect(syncButton, &QPushButton::clicked, this, [controller] { controller->syncPhotoMusicButtonClicked(); });
  connect(firstSlide, &QPushButton::clicked, this, [controller] { controller->MoveCursorToFirstSlide(); });
  connect(lastSlide, &QPushButton::clicked, this, [controller] { controller->MoveCursorToLastSlide(); });
  connect(rulerButton, &QPushButton::clicked, this, [controller] { controller->ChangeTimelineMode(); });
  connect(scaleSlider, &QSlider::valueChanged, this, [controller](int value) { controller->TimelineUnitChanged(value); });

  // The media browser's panes follow a project opened later.
  if (delegate) {
    connect(delegate, &AppDelegate::projectOpened, this, [this](const QString&, bool ok) {
      if (ok) imageBrowser_->refreshForOpenProject();
    });
  }

  buildMenus(controller, delegate);
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
  closeRequests_ = std::make_unique<WindowCloseRequests>([this] { return windowHandle(); },
                                                         [window = QPointer<MainWindow>(this)] {
                                                           if (window) window->close();
                                                         });
  addCommandMenus(this, controller);
  resize(1280, 800);
  split->setSizes({width() - layout_->nMediaBrowserContainerWidth() - kSideBarWidth,
                   layout_->nMediaBrowserContainerWidth() + kSideBarWidth});
}

MainWindow::~MainWindow() {
  // The layout object holds the widgets it places; it goes before they do.
  delete layout_;
  layout_ = nullptr;
}

void MainWindow::awakeFromNib() {
  if (awake_) return;
  awake_ = true;
  imageBrowser_->awakeFromNib();
  layout_->awakeFromNib();
  toolbox_->awakeFromNib();
  colorAdjust_->awakeFromNib();
  fontEditor_->awakeFromNib();
  panZoom_->awakeFromNib();
}

bool MainWindow::terminate() {
  // A second close while the first one asks (the quit key again) waits for it.
  if (closing_) return false;
  if (!delegate_) {
    QCoreApplication::quit();
    return true;
  }
  closing_ = true;
  const bool quit = delegate_->applicationShouldTerminate();
  closing_ = false;
  if (quit) delegate_->terminateApplication();
  return quit;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Shortcuts are looked up before the focused control sees the key; a
  // control that takes the key accepts the look-up's override, so the key
  // goes to it and not to the menu's shortcut.
  if (event->type() == QEvent::ShortcutOverride &&
      focusedControlTakesKey(watched, *static_cast<QKeyEvent*>(event))) {
    event->accept();
    return true;
  }
  if (event->type() == QEvent::KeyPress && !closing_ && QApplication::activeModalWidget() &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Quit)) {
    close();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::buildMenus(SlideshowMainObject* controller, AppDelegate* delegate) {
  const QString product = QString::fromLatin1(app::kProductTitle);
  QMenu* file = menuBar()->addMenu(localized("File"));
  const QList<QAction*> projectCommands{
      file->addAction(localized("New Project"), QKeySequence::New, this, [delegate] { delegate->newProjectFile(); }),
      file->addAction(localized("Open Project"), QKeySequence::Open, this, [delegate] { delegate->openProjectFile(); }),
      file->addAction(localized("Save Project"), QKeySequence::Save, this, [delegate] { delegate->saveProjectFile(); })};
  file->addSeparator();
  QAction* quit =
      file->addAction(QString("%1 %2").arg(localized("Quit"), product), QKeySequence::Quit, this, [this] { close(); });
  // The File menu's keys are the application's: they work from each of its
  // windows (the preferences, the toolbox, a pop-over), not only from this
  // one. A modal window still blocks them; the quit key then comes through
  // eventFilter.
  for (QAction* action : projectCommands) action->setShortcutContext(Qt::ApplicationShortcut);
  quit->setShortcutContext(Qt::ApplicationShortcut);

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

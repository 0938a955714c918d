// Shows each reusable control once and saves a picture of it into the folder
// given on the command line, so their looks can be checked by eye.

#include "controls/AWAttachedWindow.h"
#include "controls/ButtonTextColor.h"
#include "controls/IVInspectorView.h"
#include "controls/LVListView.h"
#include "controls/LVListViewCell.h"
#include "controls/RSCircularSlider.h"
#include "controls/SDSideBar.h"
#include "controls/waveform/WVAudioPreviewView.h"
#include "controls/waveform/WVWaterfallView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <numbers>

using namespace tessaly;

namespace {

// Set once in main before any picture is saved; every saved path and the temporary tone file are
// built from it.
QString outputFolder;

// Runs a nested event loop until the single-shot timer quits it, so pending layout, paint and
// timer events are handled before a grab; 200 ms by default.
void settle(int ms = 200) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Grabs only the widget's own rendering, so windows floating above it are not included, then
// prints the path it wrote to stdout.
void save(QWidget* widget, const QString& name) {
  settle();
  widget->grab().save(outputFolder + "/" + name + ".png");
  std::printf("%s\n", qPrintable(outputFolder + "/" + name + ".png"));
}

// Grabs the primary screen instead of one widget (window id 0), so separate top-level windows
// lying over the area appear too; area is in screen coordinates and the wait is longer, 400 ms.
void saveScreen(const QRect& area, const QString& name) {
  settle(400);
  QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height())
      .save(outputFolder + "/" + name + ".png");
  std::printf("%s\n", qPrintable(outputFolder + "/" + name + ".png"));
}

class DemoCell : public LVListViewCell {
 public:
  using LVListViewCell::LVListViewCell;

 protected:
  void drawCell(QPainter& painter) override {
    // Selected rows use the palette highlight; the others alternate by row parity, e.g. row 3 is
    // filled with (240, 250, 250) and row 4 with (250, 250, 250).
    painter.fillRect(rect(), isSelected() ? palette().color(QPalette::Highlight) : QColor(row() % 2 ? 240 : 250, 250, 250));
    painter.setPen(isSelected() ? Qt::white : Qt::black);
    // The label is inset 10 px from the left edge and vertically centred.
    painter.drawText(rect().adjusted(10, 0, 0, 0), Qt::AlignVCenter, QString("Transition %1").arg(row()));
  }
};

class DemoRows : public LVListViewDelegate {
 public:
  quint64 numberOfRowsInListView(LVListView*) override { return 30; }
  // Every third row, starting at row 0, is 48 px tall and the rest 32 px: rows 0, 3, 6 get 48, row
  // 4 gets 32.
  double listViewHeightOfRow(LVListView*, quint64 row) override { return row % 3 == 0 ? 48 : 32; }
  LVListViewCell* listViewCellForRow(LVListView* list, quint64) override {
    // A dequeued cell with the "demo" identifier is reused; a new DemoCell is made only when none
    // is waiting.
    if (auto* cell = list->dequeueCellWithReusableIdentifier("demo")) return cell;
    return new DemoCell("demo");
  }
};

// Draws one of four 32x32 shapes for shape 0 to 3 on a transparent background; any other value
// gives an empty transparent pixmap.
QPixmap icon(const QColor& colour, int shape) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(colour);
  p.setPen(Qt::NoPen);
  if (shape == 0) p.drawEllipse(4, 4, 24, 24);
  if (shape == 1) p.drawRect(5, 7, 22, 18);
  if (shape == 2) p.drawPolygon(QPolygon({QPoint(16, 3), QPoint(29, 28), QPoint(3, 28)}));
  if (shape == 3) p.drawRoundedRect(3, 9, 26, 14, 5, 5);
  return pixmap;
}

// Writes a 16-bit mono PCM WAV: 22050 Hz for 4 s gives 88200 frames, so the data chunk is 176400
// bytes and the RIFF size is 36 more.
bool writeTone(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const int rate = 22050, frames = rate * 4;
  auto put32 = [&](quint32 v) { file.write(reinterpret_cast<const char*>(&v), 4); };
  auto put16 = [&](quint16 v) { file.write(reinterpret_cast<const char*>(&v), 2); };
  file.write("RIFF");
  put32(36 + frames * 2);
  file.write("WAVEfmt ");
  // The fmt chunk is 16 bytes long: format 1 (PCM), 1 channel, the sample rate, byte rate rate*2,
  // block align 2 and 16 bits per sample.
  put32(16), put16(1), put16(1), put32(rate), put32(rate * 2), put16(2), put16(16);
  file.write("data");
  put32(frames * 2);
  for (int n = 0; n < frames; ++n) {
    const double t = double(n) / rate;
    // The envelope swings between 0.2 and 0.9 with period 2/3 s, e.g. at t = 1/3 s the sine is 1
    // and the envelope is 0.9.
    const double envelope = 0.2 + 0.7 * std::fabs(std::sin(std::numbers::pi * t * 1.5));
    // A 220 Hz sine scaled by the envelope; casting through qint16 keeps the signed sample's bit
    // pattern when it is written as quint16.
    put16(static_cast<quint16>(static_cast<qint16>(32767 * envelope * std::sin(2 * std::numbers::pi * 220 * t))));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Without an argument the pictures go into the current directory; mkpath creates the folder and
  // any missing parents.
  outputFolder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  QDir().mkpath(outputFolder);

  // List view.
  DemoRows rows;
  LVListView list;
  list.resize(220, 260);
  list.setDelegate(&rows);
  list.show();
  list.reloadData();
  list.setSelectedRow(2);
  // visibleCellForRow can return null, in which case the drop highlight is skipped.
  if (auto* cell = list.visibleCellForRow(4)) cell->setDropHighlight(LVDropHighlightOn);
  save(&list, "list-view");

  // Attached windows over a parent window.
  QWidget parent;
  // Frameless and placed at (100, 100) with size 600x360, so its content fills exactly the screen
  // rectangle that saveScreen grabs.
  parent.setWindowFlag(Qt::FramelessWindowHint);
  parent.setGeometry(100, 100, 600, 360);
  parent.setStyleSheet("background: #8aa");
  parent.show();
  auto* label = new QLabel("A view in a bubble");
  label->setStyleSheet("color: white; background: transparent");
  label->setAlignment(Qt::AlignCenter);
  label->resize(200, 80);
  AWAttachedWindow* above = AWAttachedWindow::create(label, QPoint(160, 200), &parent, AWPositionTop);
  above->show();
  auto* label2 = new QLabel("Side 9");
  label2->setStyleSheet("color: white; background: transparent");
  label2->setAlignment(Qt::AlignCenter);
  label2->resize(120, 50);
  AWAttachedWindow* side9 = AWAttachedWindow::create(label2, QPoint(420, 280), &parent, AWPositionTopRight);
  side9->setBorderColor(QColor(255, 200, 0));
  side9->show();
  auto* label3 = new QLabel("Right, automatic");
  label3->setStyleSheet("color: white; background: transparent");
  label3->setAlignment(Qt::AlignCenter);
  label3->resize(130, 40);
  AWAttachedWindow* right = AWAttachedWindow::create(label3, QPoint(300, 60), &parent, AWPositionRight);
  right->show();
  saveScreen(QRect(100, 100, 600, 360), "attached-window");
  // The attached windows are deleted before the parent is hidden, after the screen grab has
  // captured them.
  delete above;
  delete side9;
  delete right;
  parent.hide();

  // Circular sliders.
  QWidget sliders;
  auto* sliderRow = new QHBoxLayout(&sliders);
  auto* big = new RSCircularSlider;
  big->setFixedSize(80, 80);
  big->setAppearance(1);
  big->setAngle(0.6f, 0.7f);
  auto* small = new RSCircularSlider;
  small->setFixedSize(60, 60);
  small->setAllowsNonEdgePositions(false);
  small->setAngle(2.0f, 1.0f);
  auto* drawn = new RSCircularSlider;
  drawn->setFixedSize(120, 120);
  drawn->setAppearance(3);
  drawn->setDrawTicksBehavior(RSSnapAlways);
  drawn->setNumberOfSnapMarks(12);
  drawn->setAllowsCenterPoint(false);
  drawn->setAngle(-0.8f, 0.6f);
  // The casts give the initializer list a single element type so the three sliders can be added in
  // one loop.
  for (QWidget* w : {static_cast<QWidget*>(big), static_cast<QWidget*>(small), static_cast<QWidget*>(drawn)}) {
    sliderRow->addWidget(w);
  }
  sliders.show();
  sliders.activateWindow();
  save(&sliders, "circular-slider");

  // Side bar.
  SDSideBar bar;
  bar.resize(90, 420);
  bar.setLayoutMode(SDLayoutTop);
  bar.setNoiseAlpha(0.1);
  const QColor colours[] = {QColor(120, 200, 255), QColor(255, 160, 90), QColor(160, 230, 120), QColor(230, 120, 200)};
  const char* titles[] = {"Photos", "Videos", "Music", "Themes"};
  // Each button gets a normal icon and one drawn at half brightness (darker(200)), using shape i
  // for button i.
  for (int i = 0; i < 4; ++i) bar.addButtonWithTitle(titles[i], icon(colours[i], i), icon(colours[i].darker(200), i));
  QPixmap selector(9, 18);
  selector.fill(Qt::transparent);
  {
    QPainter p(&selector);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(235, 235, 235));
    p.setPen(Qt::NoPen);
    // A left-pointing triangle: its tip sits at (0, 9), the middle of the 9x18 pixmap's left edge.
    p.drawPolygon(QPolygon({QPoint(9, 0), QPoint(0, 9), QPoint(9, 18)}));
  }
  bar.setSelectionImage(selector);
  bar.selectButtonAtRow(1);
  bar.show();
  save(&bar, "side-bar");

  // Inspector stack.
  QWidget inspectorHost;
  inspectorHost.resize(240, 330);
  auto* container = new IVInspectorViewContainer(&inspectorHost);
  container->resize(240, 10);
  const char* names[] = {"Slideshow", "Music", "Sharing"};
  for (int i = 0; i < 3; ++i) {
    auto* section = new IVInspectorView;
    section->setName(names[i]);
    auto* body = new QLabel(QString("  Settings of %1").arg(names[i]));
    body->setAutoFillBackground(true);
    body->resize(240, 70 + 20 * i);
    section->setBody(body);
    // The middle section, i == 1, is the only one added with false as the third argument.
    container->addInspectorView(section, i, i != 1);
  }
  inspectorHost.show();
  save(&inspectorHost, "inspector-view");

  // Button title colours.
  QWidget buttons;
  auto* buttonRow = new QHBoxLayout(&buttons);
  auto* play = new QPushButton("Play");
  setTextColor(play, QColor(0, 150, 0));
  auto* stop = new QPushButton("4.0 s");
  setTextColor(stop, QColor(200, 0, 0));
  buttonRow->addWidget(play);
  buttonRow->addWidget(stop);
  buttons.show();
  save(&buttons, "button-text-colour");

  // Waveforms.
  QWidget waves;
  waves.resize(520, 300);
  auto* waveColumn = new QVBoxLayout(&waves);
  auto* mono = new WVMonoWaveformView;
  std::vector<float> values(6000);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // A sine decaying with distance; at i = 3000 its amplitude is e^-1, about 0.37.
    values[i] = static_cast<float>(std::sin(i * 0.05) * std::exp(-double(i) / 3000.0));
  }
  mono->setWaveform(values.data(), values.size());
  mono->setGridTicks(250);
  mono->setSelectedSampleRange({400, 300});
  mono->setForegroundColor(QColor(90, 140, 220));
  auto* preview = new WVAudioPreviewView;
  const QString tone = outputFolder + "/demo-tone.wav";
  // The tone file must exist before the player is given its path; it is removed again at the end.
  writeTone(tone);
  WVFilePlayer player;
  player.setCurrentItem(tone);
  preview->setPlayer(&player);
  auto* waterfall = new WVWaterfallView;
  const int frames = 120, perFrame = 24;
  // Stored frame by frame: value (x, y) is at x*perFrame + y, 120 * 24 = 2880 values in all.
  std::vector<float> grid(frames * perFrame);
  for (int x = 0; x < frames; ++x) {
    for (int y = 0; y < perFrame; ++y) {
      grid[x * perFrame + y] = static_cast<float>(0.5 + 0.5 * std::sin(x * 0.1 + y * 0.4));
    }
  }
  waterfall->setData(grid.data(), frames, perFrame);
  waveColumn->addWidget(mono);
  waveColumn->addWidget(preview);
  waveColumn->addWidget(waterfall);
  waves.show();
  // Polls at most 100 times with 50 ms waits, about 5 s, until the preview stops reading its
  // overview.
  for (int i = 0; i < 100 && preview->isReadingOverview(); ++i) settle(50);
  player.seekToTime(1.0);
  save(&waves, "waveforms");
  // Only the pictures stay in the output folder.
  QFile::remove(tone);
  return 0;
}

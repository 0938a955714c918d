/*
 * Lays out a vertical column of exclusive, checkable buttons inside an inner matrix widget, places
 * that column by layout mode, and paints the background with optional additive noise. Buttons come
 * from a replaceable factory. Clicks go through a QButtonGroup to buttonClicked, which moves the
 * selection picture and then calls either the cell's own target or the delegate. resizeMatrix
 * recomputes the matrix and every cell frame, then moves the selection picture; every setter that
 * affects layout calls it. The selection picture is a label created inside the matrix, slid to the
 * selected row, with an optional animation.
 */
#include "controls/SDSideBar.h"

#include "controls/ButtonTextColor.h"

#include <QButtonGroup>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace tessaly {

namespace {

// The level runs from 0 to 255 and is used equally for red, green and blue; alpha runs from 0 to
// 1. For example, grey(54) is about 0.21 per channel.
QColor grey(int level, double alpha = 1.0) { return QColor::fromRgbF(level / 255.0, level / 255.0, level / 255.0, alpha); }

// Draws a picture at its own size centred in `frame`, shrunk to fit when
// it is larger.
void drawPictureCentred(QPainter& painter, const QPixmap& picture, const QRectF& frame) {
  if (picture.isNull() || frame.isEmpty()) return;
  QSizeF size = picture.deviceIndependentSize();
  if (size.width() > frame.width() || size.height() > frame.height()) {
    // Only larger pictures shrink: a 100 x 50 picture in a 60 x 60 frame becomes 60 x 30. Smaller
    // ones are never enlarged.
    size.scale(frame.size(), Qt::KeepAspectRatio);
  }
  const QRectF target(frame.center() - QPointF(size.width() / 2, size.height() / 2), size);
  painter.drawPixmap(target, picture, picture.rect());
}

// Random colour noise tinted by one colour (weights of the luminance, then
// the tint (0.6, 0.45, 0.3)); alpha is random too. Made once per process.
bool gNoiseMade = false;
const QImage& noisePicture() {
  // Built by the static initialiser on the first call only, which sets the flag read by
  // noisePictureMade. The fixed seed repeats the same pattern each run.
  static const QImage picture = [] {
    gNoiseMade = true;
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator random(0x5eed);
    for (int y = 0; y < image.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        const double r = random.generateDouble(), g = random.generateDouble(), b = random.generateDouble();
        const double a = random.generateDouble();
        const double luminance = 0.2125 * r + 0.7154 * g + 0.0721 * b;
        // The channels are scaled by the luminance, so they top out near (153, 115, 77). They are
        // premultiplied by the random alpha as the format requires.
        line[x] = qPremultiply(qRgba(qRound(255 * 0.6 * luminance), qRound(255 * 0.45 * luminance),
                                     qRound(255 * 0.3 * luminance), qRound(255 * a)));
      }
    }
    return image;
  }();
  return picture;
}

// A soft glow of the picture's shape in `colour`: its silhouette, blurred.
QImage glowOf(const QPixmap& picture, const QColor& colour, int radius) {
  // Leaves a margin of twice the radius on each side so the blur spreads without clipping; radius
  // 5 adds 20 to each dimension. BlackCell offsets by the same margin when drawing.
  const QSize size = picture.size() + QSize(4 * radius, 4 * radius);
  QImage glow(size, QImage::Format_ARGB32_Premultiplied);
  glow.fill(Qt::transparent);
  {
    QPainter p(&glow);
    p.drawPixmap(2 * radius, 2 * radius, picture);
    // SourceIn keeps the picture's alpha and replaces its colour, which yields a solid silhouette.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(glow.rect(), colour);
  }
  // Three box blurs come close to a Gaussian.
  for (int pass = 0; pass < 3; ++pass) {
    for (bool horizontal : {true, false}) {
      QImage out(size, QImage::Format_ARGB32_Premultiplied);
      const int w = size.width(), h = size.height();
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          int sum[4] = {0, 0, 0, 0}, n = 0;
          // Each box averages up to 2r+1 samples. n counts only samples inside the image, so edges
          // are not darkened, and k = 0 keeps n at least 1.
          for (int k = -radius; k <= radius; ++k) {
            const int sx = horizontal ? x + k : x, sy = horizontal ? y : y + k;
            if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
            const QRgb c = reinterpret_cast<const QRgb*>(glow.constScanLine(sy))[sx];
            sum[0] += qRed(c), sum[1] += qGreen(c), sum[2] += qBlue(c), sum[3] += qAlpha(c), ++n;
          }
          reinterpret_cast<QRgb*>(out.scanLine(y))[x] = qRgba(sum[0] / n, sum[1] / n, sum[2] / n, sum[3] / n);
        }
      }
      // Each pass reads the previous result: six passes in all, horizontal then vertical, three
      // times.
      glow = out;
    }
  }
  return glow;
}

}  // namespace

// ---------------------------------------------------------------------------
// SDSideBarButtonCell

SDSideBarButtonCell::SDSideBarButtonCell(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setFocusPolicy(Qt::NoFocus);
  QFont titleFont("Lucida Grande");
  titleFont.setPixelSize(11);
  setFont(titleFont);
  setTextColor(Qt::white);
}

void SDSideBarButtonCell::setImage(const QPixmap& image) {
  image_ = image;
  update();
}

void SDSideBarButtonCell::setAlternateImage(const QPixmap& image) {
  alternateImage_ = image;
  update();
}

void SDSideBarButtonCell::setTextColor(const QColor& color) { tessaly::setTextColor(this, color); }

void SDSideBarButtonCell::drawBezel(QPainter& painter, const QRectF& frame) {
  const double x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
  painter.fillRect(frame, grey(isChecked() ? 54 : 65));
  painter.save();
  // The two bottom rule lines are drawn without antialiasing, and the painter state is restored
  // after them.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(QRectF(0.5, y + h - 2, w - 1, 1), grey(37));
  painter.fillRect(QRectF(0.5, y + h - 1, w - 1, 1), grey(77));
  painter.restore();
  if (isChecked()) {
    const QRectF band(-0.5, y - 1.5, w - 1, 4);
    QLinearGradient gradient(band.topLeft(), band.bottomLeft());
    gradient.setColorAt(0, grey(42));
    gradient.setColorAt(1, grey(56));
    painter.fillRect(band, gradient);
  }
  painter.fillRect(QRectF(x + w - 2, y, 1, h), grey(53, 0.8));
  painter.fillRect(QRectF(x + w - 1, y, 1, h), grey(18));
}

void SDSideBarButtonCell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF frame = rect();
  const double x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
  painter.fillRect(frame, grey(isChecked() ? 54 : 65));
  drawBezel(painter, frame);
  const bool on = isChecked();
  // A checked cell, or one without an alternate, shows image_; an unchecked cell with an alternate
  // shows the alternate.
  const QPixmap picture = on || alternateImage_.isNull() ? image_ : alternateImage_;
  // The picture area leaves 5 points at the top and 20 at the bottom, where the title's 20-point
  // band starts 23 points above the bottom.
  drawPictureCentred(painter, picture, QRectF(x, y + 5, w, h - 25));
  painter.setPen(on ? QColor(Qt::white) : QColor(Qt::lightGray));
  painter.setFont(font());
  painter.drawText(QRectF(x, y + h - 23, w, 20), Qt::AlignHCenter | Qt::AlignTop, text());
}

// ---------------------------------------------------------------------------
// BlackCell

BlackCell::BlackCell(QWidget* parent) : QAbstractButton(parent) {}

void BlackCell::setImage(const QPixmap& image) {
  image_ = image;
  update();
}

void BlackCell::setAlternateImage(const QPixmap& image) {
  alternateImage_ = image;
  update();
}

void BlackCell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  // An unchecked BlackCell has no fallback to image_, so a missing alternate leaves it plain black
  // unless it is pressed.
  QPixmap picture = isChecked() ? image_ : alternateImage_;
  const bool pressed = isDown();
  if (pressed) picture = image_;
  if (picture.isNull()) return;
  const QSizeF size = picture.deviceIndependentSize();
  const QPointF origin((width() - size.width()) / 2, (height() - size.height()) / 2);
  if (pressed) {
    // The glow colour's blue part is above 1 and saturates.
    const QColor glowColour = QColor::fromRgbF(46.0f / 90, 86.0f / 90, std::min(1.0f, 98.0f / 90), 1);
    const int radius = 5;
    painter.drawImage(origin - QPointF(2 * radius, 2 * radius), glowOf(picture, glowColour, radius));
  }
  painter.drawPixmap(QRectF(origin, size), picture, picture.rect());
}

// ---------------------------------------------------------------------------
// SDSideBar

SDSideBar::SDSideBar(QWidget* parent) : QWidget(parent), matrix_(new QWidget(this)), group_(new QButtonGroup(this)) {
  // The exclusive group keeps at most one cell checked. The matrix starts at zero size until
  // resizeMatrix places it.
  group_->setExclusive(true);
  matrix_->setGeometry(0, 0, 0, 0);
  matrix_->setAutoFillBackground(true);
  QPalette palette = matrix_->palette();
  palette.setColor(QPalette::Window, backgroundColor_);
  matrix_->setPalette(palette);
  cellClass_ = [](QWidget* parent) { return new SDSideBarButtonCell(parent); };
  connect(group_, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* button) { buttonClicked(button); });
  // Also runs the first layout.
  setButtonsHeight(60);
}

SDSideBar::~SDSideBar() = default;

bool SDSideBar::noisePictureMade() { return gNoiseMade; }

void SDSideBar::setCellClass(CellClass cellClass) {
  // An empty factory is ignored. A new factory affects only buttons added afterwards.
  if (cellClass) cellClass_ = std::move(cellClass);
}

QAbstractButton* SDSideBar::addButton() {
  // The parent, checkability and lack of focus are reapplied whatever the factory did. The group
  // id is the row index, taken before the append.
  QAbstractButton* cell = cellClass_(matrix_);
  cell->setParent(matrix_);
  cell->setCheckable(true);
  cell->setFocusPolicy(Qt::NoFocus);
  group_->addButton(cell, static_cast<int>(buttons_.size()));
  buttons_.append(cell);
  cell->show();
  resizeMatrix();
  return cell;
}

QAbstractButton* SDSideBar::addButtonWithTitle(const QString& title) { return addButtonWithTitle(title, {}, {}); }

QAbstractButton* SDSideBar::addButtonWithTitle(const QString& title, const QPixmap& image) {
  return addButtonWithTitle(title, image, {});
}

QAbstractButton* SDSideBar::addButtonWithTitle(const QString& title, const QPixmap& image,
                                               const QPixmap& alternateImage) {
  QAbstractButton* cell = addButton();
  cell->setText(title);
  // Images reach only the two known cell types. Any other type gets just an icon from a non-null
  // image, and its alternate image is dropped.
  if (auto* sideBarCell = qobject_cast<SDSideBarButtonCell*>(cell)) {
    sideBarCell->setImage(image);
    sideBarCell->setAlternateImage(alternateImage);
  } else if (auto* black = qobject_cast<BlackCell*>(cell)) {
    black->setImage(image);
    black->setAlternateImage(alternateImage);
  } else if (!image.isNull()) {
    cell->setIcon(QIcon(image));
  }
  return cell;
}

void SDSideBar::selectButtonAtRow(quint64 row) {
  if (buttons_.isEmpty()) return;
  // The row is passed through sdRowToSelect with the button count. setChecked does not emit the
  // group's buttonClicked, so neither the delegate nor a cell action is called; only the picture
  // moves.
  buttons_[static_cast<qsizetype>(sdRowToSelect(row, buttons_.size()))]->setChecked(true);
  moveSelectionPicture();
}

void SDSideBar::setTarget(QObject* target, const QByteArray& selector, qint64 atIndex) {
  // Only SDSideBarButtonCell can carry its own target. Out-of-range rows and other cell types are
  // ignored.
  if (auto* cell = qobject_cast<SDSideBarButtonCell*>(cellForItem(atIndex))) {
    cell->setRealTarget(target);
    cell->setRealAction(selector);
  }
}

QAbstractButton* SDSideBar::cellForItem(qint64 row) const {
  if (row < 0 || row >= buttons_.size()) return nullptr;
  return buttons_[row];
}

qint64 SDSideBar::selectedIndex() const {
  QAbstractButton* on = group_->checkedButton();
  return on ? buttons_.indexOf(on) : -1;
}

void SDSideBar::selectNext() {
  const qint64 row = selectedIndex();
  // With nothing selected, row is -1, so the first button is clicked. click() goes through the
  // group, so actions and the delegate fire.
  if (row + 1 < buttons_.size()) buttons_[row + 1]->click();
}

void SDSideBar::selectPrev() {
  const qint64 row = selectedIndex();
  if (row > 0) buttons_[row - 1]->click();
}

void SDSideBar::buttonClicked(QAbstractButton*) {
  moveSelectionPicture();
  const qint64 row = selectedIndex();
  // cellForItem returns null for -1, so the method falls through to the delegate.
  if (auto* cell = qobject_cast<SDSideBarButtonCell*>(cellForItem(row))) {
    // A button's own action wins when its target has that method.
    if (cell->realTarget() && !cell->realAction().isEmpty() &&
        QMetaObject::invokeMethod(cell->realTarget(), cell->realAction().constData(), Qt::DirectConnection,
                                  Q_ARG(tessaly::SDSideBar*, this))) {
      return;
    }
  }
  if (delegate_) delegate_->sideBar(this, row);
}

void SDSideBar::setLayoutMode(quint64 mode) {
  layoutMode_ = mode;
  resizeMatrix();
}

void SDSideBar::setButtonsHeight(double height) {
  buttonsHeight_ = height;
  resizeMatrix();
}

void SDSideBar::setBackgroundColor(const QColor& color) {
  backgroundColor_ = color;
  QPalette palette = matrix_->palette();
  palette.setColor(QPalette::Window, color);
  matrix_->setPalette(palette);
  update();
}

void SDSideBar::setNoiseAlpha(double alpha) {
  noiseAlpha_ = alpha;
  update();
}

void SDSideBar::resizeMatrix() {
  const double total = buttons_.size() * buttonsHeight_;
  const double bottom = sdMatrixBottom(layoutMode_, height(), total);
  // The rule speaks of y growing upwards; the widget's grows downwards.
  matrix_->setGeometry(0, qRound(height() - (bottom + total)), width(), qRound(total));
  for (qsizetype row = 0; row < buttons_.size(); ++row) {
    // Rows stack from the matrix's top, each one full width and buttonsHeight_ tall.
    buttons_[row]->setGeometry(0, qRound(row * buttonsHeight_), width(), qRound(buttonsHeight_));
  }
  moveSelectionPicture();
}

void SDSideBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  resizeMatrix();
}

void SDSideBar::setSelectionImage(const QPixmap& image) {
  if (!selectorImageView_) {
    // Created once, inside the matrix so that it moves with the buttons. It ignores the mouse so
    // clicks reach the cells beneath.
    selectorImageView_ = new QLabel(matrix_);
    selectorImageView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    selectorImageView_->setGeometry(width() - image.width(), 0, image.width(), image.height());
    selectorImageView_->show();
  }
  selectorImageView_->setPixmap(image);
  // Sized by device-independent size so that a high-density picture is not shown enlarged.
  selectorImageView_->resize(image.deviceIndependentSize().toSize());
  selectorImageView_->raise();
  moveSelectionPicture();
}

QWidget* SDSideBar::selectionImageView() const { return selectorImageView_; }

void SDSideBar::moveSelectionPicture() {
  const qint64 row = selectedIndex();
  // Does nothing until a picture has been set and a row is selected.
  if (!selectorImageView_ || row < 0) return;
  const QRectF cell(0, row * buttonsHeight_, width(), buttonsHeight_);
  const QPointF origin = sdSelectionPictureOrigin(cell, selectorImageView_->size());
  const QPoint target(qRound(origin.x()), qRound(origin.y()));
  if (animateSelection_ && isVisible()) {
    // The animation is parented to the label and deleted when it stops. It runs from the label's
    // current position, and the duration converts seconds to milliseconds (0.25 gives 250).
    auto* animation = new QPropertyAnimation(selectorImageView_, "pos", selectorImageView_);
    animation->setDuration(qRound(animationDuration_ * 1000));
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
  } else {
    selectorImageView_->move(target);
  }
}

void SDSideBar::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  drawBackground(painter, event->rect());
}

void SDSideBar::drawBackground(QPainter& painter, const QRect& rect) {
  painter.fillRect(rect, backgroundColor_);
  if (noiseAlpha_ > 0) {
    painter.save();
    // The noise is added with Plus composition at noiseAlpha_ opacity and tiled over the whole
    // widget, while the solid fill covers only the dirty rect.
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.setOpacity(noiseAlpha_);
    static const QPixmap noise = QPixmap::fromImage(noisePicture());
    painter.drawTiledPixmap(this->rect(), noise);
    painter.restore();
  }
}

}  // namespace tessaly

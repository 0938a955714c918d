/*
 * Tool window that edits one caption dictionary. setFontDict loads a caption into the controls
 * without posting and keeps its offsets as the start for preview drags. Every user edit, knob move
 * or preview drag goes through SetFontInfo, which sets caption-editing status, reads all controls
 * back into fontDict_ and posts the dictionary. Done and closing the window both end editing; Done
 * posts once more without re-entering it. Preview drag notifications are observed from
 * construction on.
 */
#include "views/panels/SlideFontWndController.h"

#include "controls/RSCircularSlider.h"
#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "render/RenderConstants.h"
#include "views/ViewsConstants.h"
#include "views/panels/ColorWell.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tessaly {

using namespace views;

namespace {

constexpr int kCaptionEditing = 2;
constexpr int kNoEditing = 0;
// Passed with every setAngle, so only the knob's angle ever changes.
constexpr float kKnobDistance = 40;

void setStatus(int status) { SlideshowProject::mainProject()->setNCurrentStatus(status); }

// The knob keeps radians in floats, so 30 degrees may come back as 29.99998;
// settle that before truncating, or a caption would lose a degree each time
// it is stored.
int truncatedDegrees(float degrees) { return int(std::trunc(std::round(double(degrees) * 1000.0) / 1000.0)); }

// Accepts either a stored QColor or a colour name string; an absent key or an unparsable string
// gives an invalid colour, which the caller ignores, leaving the well as it was.
QColor colorFromDefaults() {
  const QVariant stored = UserDefaults::standard().objectForKey(QString::fromLatin1(kDefaultsFontTextColor));
  if (!stored.isValid()) return {};
  if (stored.canConvert<QColor>() && stored.value<QColor>().isValid()) return stored.value<QColor>();
  return QColor(stored.toString());
}

}  // namespace

SlideFontWndController::SlideFontWndController(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setObjectName(QString::fromLatin1(kNibFontPanelWindow));
  setWindowTitle(localized(QStringLiteral("Caption")));
  textField_ = new QLineEdit(this);
  mFontPopup_ = new QComboBox(this);
  fontColorWell_ = new ColorWell(this);
  fontSizeSlider_ = new QSlider(Qt::Horizontal, this);
  fontSizeSlider_->setRange(8, 200);
  m_angleCircleSlider_ = new RSCircularSlider(this);
  doneButton_ = new QPushButton(localized(QStringLiteral("Done")), this);

  auto* form = new QFormLayout;
  form->addRow(localized(QStringLiteral("Text")), textField_);
  form->addRow(localized(QStringLiteral("Font")), mFontPopup_);
  form->addRow(localized(QStringLiteral("Color")), fontColorWell_);
  form->addRow(localized(QStringLiteral("Size")), fontSizeSlider_);
  form->addRow(localized(QStringLiteral("Angle")), m_angleCircleSlider_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(doneButton_, 0, Qt::AlignRight);

  // Only the user's own edits post: loading a caption moves the controls
  // without announcing anything.
  connect(textField_, &QLineEdit::textEdited, this, [this] { SetFontInfo(); });
  // activated fires only for the user's picks, not for setCurrentIndex in selectFamily.
  connect(mFontPopup_, &QComboBox::activated, this, [this] { SetFontInfo(); });
  connect(fontColorWell_, &ColorWell::colorChanged, this, [this] { SetFontInfo(); });
  // valueChanged also fires for changes made in code, hence the signal blocker in setFontDict.
  connect(fontSizeSlider_, &QSlider::valueChanged, this, [this] { SetFontInfo(); });
  connect(doneButton_, &QPushButton::clicked, this, &SlideFontWndController::EditFontDone);
  windowDidLoad();
}

SlideFontWndController::~SlideFontWndController() = default;

void SlideFontWndController::windowDidLoad() {
  m_angleCircleSlider_->setAngleUnits(RSCircularSlider::RSAngleCompassDegrees);
  m_angleCircleSlider_->setAllowsCenterPoint(true);
  m_angleCircleSlider_->setAllowsNonEdgePositions(true);
  m_angleCircleSlider_->setAppearance(1);
  m_angleCircleSlider_->setTarget(this);
  m_angleCircleSlider_->setAction("sliderChanged");
  m_angleCircleSlider_->setAngle(0, kKnobDistance);
  offsetX_ = 0;
  offsetY_ = 0;
  auto& center = NotificationCenter::defaultCenter();
  positionObservation_ = ObserverGuard(
      center, center.addObserver(QString::fromLatin1(render::kNotifyTextPositionChanged),
                                 [this](const Notification& note) { TextPositionChanged(note); }));
  if (const QColor color = colorFromDefaults(); color.isValid()) fontColorWell_->setColor(color);

  // Sorted case-insensitively; each entry's font role holds that family at 12 points, so the list
  // shows every name in its own face.
  QStringList families = QFontDatabase::families();
  std::sort(families.begin(), families.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  const QSignalBlocker blocker(mFontPopup_);
  for (const QString& family : families) {
    mFontPopup_->addItem(family);
    mFontPopup_->setItemData(mFontPopup_->count() - 1, QFont(family, 12), Qt::FontRole);
  }
  // The default family is selected before any caption arrives; a caption that names another family
  // replaces it in setFontDict.
  selectFamily(QString::fromLatin1(kDefaultFontFamily));
}

void SlideFontWndController::selectFamily(const QString& family) {
  if (family.isEmpty()) return;
  const QSignalBlocker blocker(mFontPopup_);
  int index = mFontPopup_->findText(family);
  if (index < 0) {
    // A family this machine lacks stays the caption's choice: it is listed,
    // so storing the caption again writes the same name back.
    mFontPopup_->insertItem(0, family);
    index = 0;
  }
  mFontPopup_->setCurrentIndex(index);
}

void SlideFontWndController::setFontDict(const QVariantMap& dict) {
  fontDict_ = dict;
  const QString text = dict.value(model::kFontText).toString();
  textField_->setText(text);
  // A missing colour key keeps whatever the well shows, while the other fields fall back to empty
  // or zero.
  if (dict.contains(model::kFontColor)) fontColorWell_->setColor(dict.value(model::kFontColor).value<QColor>());
  {
    const QSignalBlocker blocker(fontSizeSlider_);
    fontSizeSlider_->setValue(dict.value(model::kFontSize).toInt());
  }
  // The stored angle is the negated knob angle: a stored -30 puts the knob at 30 degrees, and
  // SetFontInfoWithoutStatus writes -30 back.
  m_angleCircleSlider_->setAngle(-float(dict.value(model::kFontAngle).toInt()), kKnobDistance);
  // Editing this caption must neither swap its font for the one shown last
  // nor move it by the drags made on another slide's caption.
  selectFamily(dict.value(model::kFontName).toString());
  offsetX_ = dict.value(model::kFontPositionOffsetX).toInt();
  // Y is stored negated: a stored 15 starts offsetY_ at -15.
  offsetY_ = -dict.value(model::kFontPositionOffsetY).toInt();
}

void SlideFontWndController::sliderChanged(RSCircularSlider*) { SetFontInfo(); }

void SlideFontWndController::SetFontInfo() {
  setStatus(kCaptionEditing);
  SetFontInfoWithoutStatus();
}

void SlideFontWndController::SetFontInfoWithoutStatus() {
  float degrees = 0;
  m_angleCircleSlider_->getAngle(&degrees, nullptr);
  // Only these five keys are overwritten; the offset keys come from TextPositionChanged, and any
  // other keys stay as loaded.
  fontDict_.insert(model::kFontText, textField_->text());
  fontDict_.insert(model::kFontSize, fontSizeSlider_->value());
  fontDict_.insert(model::kFontAngle, -truncatedDegrees(degrees));
  fontDict_.insert(model::kFontName, mFontPopup_->currentText());
  fontDict_.insert(model::kFontColor, fontColorWell_->color());
  NotificationCenter::defaultCenter().post(QString::fromLatin1(kNotifyFontInfoChanged), fontDict_, {}, this);
}

void SlideFontWndController::TextPositionChanged(const Notification& note) {
  const QVariantMap delta = note.object.toMap();
  // Each drag's delta is added and truncated toward zero: 10 + 2.7 gives 12, and -10 - 2.7 gives
  // -12. For the Y example, offsetY_ -15 plus a delta of 5 is -10, which is stored as 10.
  offsetX_ = int(std::trunc(offsetX_ + delta.value(render::kDragDeltaX).toDouble()));
  offsetY_ = int(std::trunc(offsetY_ + delta.value(render::kDragDeltaY).toDouble()));
  fontDict_.insert(model::kFontPositionOffsetX, offsetX_);
  fontDict_.insert(model::kFontPositionOffsetY, int(std::trunc(-double(offsetY_))));
  // Posting through SetFontInfo also enters caption editing, so a drag counts as an edit.
  SetFontInfo();
}

// Status goes to 0 first, and the final post uses the variant that leaves status alone, so it does
// not put the project back into editing.
void SlideFontWndController::EditFontDone() {
  setStatus(kNoEditing);
  hide();
  SetFontInfoWithoutStatus();
}

void SlideFontWndController::closeEvent(QCloseEvent* event) {
  // Closing the window ends caption editing too, so preview drags stop
  // moving a caption whose panel is gone.
  if (SlideshowProject::mainProject()->nCurrentStatus() == kCaptionEditing) setStatus(kNoEditing);
  QWidget::closeEvent(event);
}

}  // namespace tessaly

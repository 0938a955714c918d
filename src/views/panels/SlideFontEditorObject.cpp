/*
 * Holds the font panel and the current caption dictionary, so a caption handed over before or
 * after the panel exists ends up shown in it. awakeFromNib creates the panel once and subscribes
 * to toolbox clicks; a click on the text tool sets caption-editing status and brings the panel up
 * beside the main window.
 */
#include "views/panels/SlideFontEditorObject.h"

#include "model/SlideshowProject.h"
#include "views/ViewsConstants.h"
#include "views/panels/PanelPlacement.h"
#include "views/panels/SlideFontWndController.h"

namespace tessaly {

using namespace views;

SlideFontEditorObject::SlideFontEditorObject(QObject* parent) : QObject(parent) {}

// The QPointer is null if the panel was deleted elsewhere, and deleting null does nothing.
SlideFontEditorObject::~SlideFontEditorObject() { delete panelWndController_; }

// Out of line: the QPointer's cast needs the controller's whole class.
SlideFontWndController* SlideFontEditorObject::panelWndController() const { return panelWndController_; }

void SlideFontEditorObject::awakeFromNib() {
  if (!panelWndController_) {
    panelWndController_ = new SlideFontWndController;
    // A caption handed over before the panel existed is shown at once.
    if (!textInfoDict_.isEmpty()) panelWndController_->setFontDict(textInfoDict_);
  }
  auto& center = NotificationCenter::defaultCenter();
  toolboxObservation_ = ObserverGuard(
      center, center.addObserver(QString::fromLatin1(kNotifyToolboxButtonClicked), [this](const Notification& note) {
        if (note.object.toString() == QLatin1String(kToolText)) textButtonClicked();
      }));
}

void SlideFontEditorObject::setTextInfoDict(const QVariantMap& dict) {
  textInfoDict_ = dict;
  if (panelWndController_) panelWndController_->setFontDict(textInfoDict_);
}

void SlideFontEditorObject::textButtonClicked() {
  // The status changes even when the panel does not exist yet.
  SlideshowProject::mainProject()->setNCurrentStatus(2);
  if (!panelWndController_) return;
  placeBesideMainWindow(panelWndController_, qobject_cast<QWidget*>(parent()), place_);
  panelWndController_->show();
  panelWndController_->raise();
}

}  // namespace tessaly

// Editing commands: theme, timeline cell clicks and their pop-ups,
// transitions, pan-and-zoom, caption, rotation, colour and the blank slide.

#include "app/SlideshowMainObject.h"

namespace tessaly {

void SlideshowMainObject::themeButtonClicked() {}
void SlideshowMainObject::SlideshowThemeSelected(const Notification&) {}
void SlideshowMainObject::notifyTimelineCellClicked(const Notification&) {}
void SlideshowMainObject::notifyTimelineCellTransitionClicked(const Notification&) {}
void SlideshowMainObject::notifyTimelineCellDurationClicked(const Notification&) {}
void SlideshowMainObject::TransitionEffectSelected(const Notification&) {}
void SlideshowMainObject::PanZoomValueChanged(const Notification&) {}
void SlideshowMainObject::PanZomSetFrameNotify(int) {}
void SlideshowMainObject::showCurrentItemEditingPanZoom(const SlideItemPtr&) {}
void SlideshowMainObject::EditSlideItemTextClicked() {}
void SlideshowMainObject::editSlideItemText(const SlideItemPtr&) {}
void SlideshowMainObject::FontInfoChanged(const Notification&) {}
void SlideshowMainObject::rotateImageButtonClicked() {}
void SlideshowMainObject::notifyToolboxButtonClicked(const Notification&) {}
void SlideshowMainObject::notifyColorAdjustChanged(const Notification&) {}
void SlideshowMainObject::setColorToCurrentItem(const QVariantMap&) {}
void SlideshowMainObject::AddBlankImageButtonClicked() {}

}  // namespace tessaly

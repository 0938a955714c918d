// The DVD road of the main window: burn set-up, menu slides, streams,
// authoring and burn hand-overs, and the DVD menu preview.

#include "app/SlideshowMainObject.h"

namespace tessaly {

void SlideshowMainObject::BurnDVDButtonClicked() {}
SlideItemPtr SlideshowMainObject::addImageToSlideItem_thread(const QUrl&) { return nullptr; }
void SlideshowMainObject::StartDVDAuthorWithMPEGIIFile(const QString&) {}
void SlideshowMainObject::DVDAuthorFinishedOK(const Notification&) {}
void SlideshowMainObject::StartBurnDVDDisc() {}
void SlideshowMainObject::ShowDVDMenuItem(const Notification&) {}
void SlideshowMainObject::NoDVDMenuSelected(const Notification&) {}
void SlideshowMainObject::EncodeDVDMenu() {}
bool SlideshowMainObject::startDVDStreams() { return false; }

}  // namespace tessaly

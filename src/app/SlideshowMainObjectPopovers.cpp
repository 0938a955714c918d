// Pop-overs attached to the main window (music options, synchronisation,
// slide duration) and the music information every song import uses.

#include "app/SlideshowMainObject.h"

namespace tessaly {

void SlideshowMainObject::cloaseAttachedWindow(AWAttachedWindow*) {}
void SlideshowMainObject::windowDidResignKey(AWAttachedWindow*) {}
void SlideshowMainObject::backgroundMusicListMenuItemClicked() {}
void SlideshowMainObject::notifyMusicOptionsCloseClicked(const Notification&) {}
void SlideshowMainObject::notifyMusicOptionsAddMusicClicked(const Notification&) {}
void SlideshowMainObject::syncPhotoMusicButtonClicked() {}
void SlideshowMainObject::notifyMusicSyncButtonClicked(const Notification&) {}
void SlideshowMainObject::notifySetDurationButtonClicked(const Notification&) {}
void SlideshowMainObject::notifyUpdateSlideItemDuration(const Notification&) {}
void SlideshowMainObject::UpdateCurrentSlideItemDurationInfo() {}
void SlideshowMainObject::notifyCloseSlideItemDurationPanel(const Notification&) {}
QVariantMap SlideshowMainObject::getMusicInfoDict(const QUrl&) { return {}; }

}  // namespace tessaly

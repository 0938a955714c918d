// Background songs: the add-music command, the songs' waveform rows and the
// music options pop-up of the music timeline.

#include "app/SlideshowMainObject.h"

namespace tessaly {

void SlideshowMainObject::buttonAddMusicClcked() {}
void SlideshowMainObject::addMusicToProject(const QList<QUrl>&) {}
void SlideshowMainObject::AddMusicItemSubView(const MusicItemPtr&) {}
void SlideshowMainObject::notifyMusicTimelineClicked(const Notification&) {}
void SlideshowMainObject::notifyShowMusicList(const Notification&) {}
void SlideshowMainObject::popoverDidClose() {}

}  // namespace tessaly

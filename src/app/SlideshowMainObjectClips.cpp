// Video clips (copied into the project with progress), the clip preview in
// place of the preview view, slide sounds, the recorder, the mixed audio and
// the layer rows.

#include "app/SlideshowMainObject.h"

namespace tessaly {

void SlideshowMainObject::addVideoToProject(const QList<QUrl>&, int) {}
void SlideshowMainObject::AddVideoFromPath(const QUrl&) {}
void SlideshowMainObject::InsertVideoFromPath(const QUrl&, int) {}
void SlideshowMainObject::AddVideoItem_1() {}
void SlideshowMainObject::showVideoPlaybackView(const SlideItemPtr&) {}
void SlideshowMainObject::stopVideoPreview() {}
void SlideshowMainObject::notifyUpdateSlideItemSound(const Notification&) {}
void SlideshowMainObject::showSoundRecoderWnd() {}
void SlideshowMainObject::playMixedAudio() {}
void SlideshowMainObject::addMusicToAudioLayer(const QList<QUrl>&) {}
void SlideshowMainObject::layoutAudioLayerSubviews() {}
void SlideshowMainObject::layoutTextLayerSubviews() {}

}  // namespace tessaly

// The export and share road: share choices, movie settings, the movie
// export with its progress window, its end (copy to the output folder or
// hand-over to an uploader) and cancel.

#include "app/SlideshowMainObject.h"

namespace tessaly {

void SlideshowMainObject::ShareEncodeMovieButtonClick() {}
void SlideshowMainObject::ShareYouTubeButtonClick() {}
void SlideshowMainObject::ShareFacebbokButtonClick() {}
void SlideshowMainObject::shareButtonClicked() {}
void SlideshowMainObject::NotifyShareButtonClicked(const Notification&) {}
void SlideshowMainObject::UploadSigninSucess(const Notification&) {}
void SlideshowMainObject::notifyVideoInfoEditDone(const Notification&) {}
void SlideshowMainObject::notifyEncodeMovieFinished(const Notification&) {}
void SlideshowMainObject::notifyPCreateVideoFileEnd(const Notification&) {}
void SlideshowMainObject::notifyCancelEncodingVideo(const Notification&) {}
bool SlideshowMainObject::startEncodingMovieFile() { return false; }
void SlideshowMainObject::shareWhenMoiveDone() {}
void SlideshowMainObject::notifyPCreateVideoFileEnd_Sub_One() {}
void SlideshowMainObject::copyEncodedMovieFileForExport() {}
void SlideshowMainObject::cancelEncoding() {}
void SlideshowMainObject::initByOpenGLConvert_Catg() {}
void SlideshowMainObject::notifyEncodeMpegiiProgress(const Notification&) {}
void SlideshowMainObject::updateCompressProcess(float) {}
void SlideshowMainObject::updateCompressInfo(const QString&) {}
void SlideshowMainObject::movieEncoderDidFail(const QVariantMap&) {}

}  // namespace tessaly

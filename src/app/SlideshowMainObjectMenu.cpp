// Menu commands, slide removal and moves, the project refresh and the
// welcome picture.

#include "app/SlideshowMainObject.h"
#include "model/SlideshowProject.h"
#include "platform/Bundle.h"
#include "platform/image/ImageDecoder.h"
#include "render/SlideshowDirector.h"

namespace tessaly {

void SlideshowMainObject::AdjustColorMenuItemClicked() {}
void SlideshowMainObject::RotateImageMenuItemClicked() {}
void SlideshowMainObject::menuItemAddTextClicked() {}
void SlideshowMainObject::menuItemPanZoomClicked() {}
void SlideshowMainObject::AddBlankImageFromBundle() {}
void SlideshowMainObject::ArrangeSlideOrder() {}
void SlideshowMainObject::DeleteCurrentPhoto() {}
void SlideshowMainObject::ShowApplicationOptions() {}
void SlideshowMainObject::openOutputFolderMenuItemClicked() {}
void SlideshowMainObject::websiteMenuitemClicked() {}
void SlideshowMainObject::iosVersionMenuitemClicked() {}
void SlideshowMainObject::iosVersionButtonClicked() {}
bool SlideshowMainObject::validateMenuItem(int) const { return true; }
void SlideshowMainObject::NotifyInsertBlankImage(const Notification&) {}
void SlideshowMainObject::removeItemsAtIndexes(const QList<int>&) {}
void SlideshowMainObject::moveItemsAtIndexes(const QList<int>&, int) {}

void SlideshowMainObject::refreshUIForOpenProject() {
  SlideshowProject::mainProject();  // reopens or makes the project on first use
  layoutScrollImages();
  updateProjectInfo();
  if (auto director = directorObject()) director->initForNewProject();
  setNCurrentSlideshowItemIndex(-1);
  clearOpenGLWindow();
  layoutMusicSubViews();
}

void SlideshowMainObject::clearOpenGLWindow() { showWelcomeScreen(); }

void SlideshowMainObject::showWelcomeScreen() {
  const QString path = Bundle::main().pathForResource("welcome_vkl", "jpg");
  showImageInOpenGLWithMove_One_Texture(path.isEmpty() ? QImage() : ImageDecoder::decodeFile(path).image);
}

}  // namespace tessaly

#include "ArchiveFuzzClasses.h"

#include "model/MusicItem.h"
#include "model/QuartzSlideItem.h"
#include "model/SlideItem.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowProjectManager.h"
#include "model/SlideshowProjectManagerItem.h"
#include "model/SlideshowThemeManager.h"
#include "model/VideoSlideItem.h"

#include <memory>

namespace tessaly::fuzz {

void linkArchiveClasses() {
  // A static library's object file is linked only when something refers to
  // it; each class's registration lives beside its constructor.
  (void)std::make_shared<SlideshowProject>();
  (void)std::make_shared<SlideshowProjectManager>();
  (void)std::make_shared<SlideshowProjectManagerItem>();
  (void)std::make_shared<SlideshowThemeManager>();
  (void)std::make_shared<SlideItem>();
  (void)std::make_shared<VideoSlideItem>();
  (void)std::make_shared<QuartzSlideItem>();
  (void)std::make_shared<MusicItem>();
}

}  // namespace tessaly::fuzz

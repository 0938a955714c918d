/*
 * Both helpers touch the current project only if one exists; saving here means setting its dirty
 * flag.
 */
#include "views/dialogs/OpenProjectEdits.h"

#include "model/SlideshowProject.h"

namespace tessaly {

void saveOpenProject() {
  if (auto project = SlideshowProject::currentProject()) project->setBIsDirty(true);
}

void setOpenProjectCancelFlag(bool cancelled) {
  if (auto project = SlideshowProject::currentProject()) project->setBExportProgressCancelButtonClicked(cancelled);
}

}  // namespace tessaly

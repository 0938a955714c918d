/*
 * Shared steps of music synchronisation for the options pane, the synchronisation pane and the
 * export offer. A caller confirms, runs the sync on the main project, tests the returned map and
 * shows its description. askAndSyncMusicAndSlideshow chains those four steps, and the two line
 * builders format counts and total lengths for the panes' labels.
 */
#include "views/dialogs/MusicSync.h"

#include "model/MainObjectServices.h"
#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "views/ViewsConstants.h"
#include "views/dialogs/DialogPrompts.h"
#include "views/dialogs/DialogResources.h"

namespace tessaly {

bool confirmMusicSync(QWidget* parent) {
  const int answer = DialogPrompts::alert(parent, localized(views::kTextWarning), localized(views::kTextSyncQuestion),
                                          {localized(views::kTextNO), localized(views::kTextYES)});
  // The buttons are passed NO then YES, so only an answer of 1 counts as consent; any other value
  // is a refusal.
  return answer == 1;
}

QVariantMap runMusicSync() {
  // With no main object the stop is skipped and the sync still runs.
  if (auto* main = MainObjectServices::mainObject()) main->stop();
  return SlideshowProject::mainProject()->syncMusicAndSlideshowDuration();
}

bool musicSyncSucceeded(const QVariantMap& result) {
  return result.value(model::kSyncFailType).toString() == model::kSyncSuccess;
}

void showMusicSyncResult(QWidget* parent, const QVariantMap& result) {
  DialogPrompts::alert(parent, result.value(model::kSyncDesc).toString(), QString(),
                       {QString::fromLatin1(views::kTextOK)});
}

bool askAndSyncMusicAndSlideshow(QWidget* parent) {
  if (!confirmMusicSync(parent)) return false;
  const QVariantMap result = runMusicSync();
  // The refresh is posted before the result alert, and true is returned after YES whether or not
  // the sync succeeded.
  if (musicSyncSucceeded(result)) NotificationCenter::defaultCenter().post(views::kNotifyRefreshTimelineUi);
  showMusicSyncResult(parent, result);
  return true;
}

QString musicSyncSongsLine() {
  auto project = SlideshowProject::mainProject();
  // fillFormat gets the count first and the duration second, one for each placeholder in order;
  // with three songs the first argument is "3".
  return fillFormat(localized(views::kTextSongsLine),
                    {QString::number(project->musicArray().size()),
                     SlideshowProject::timeToString(static_cast<float>(project->musicTotalDuration()), false, true)});
}

QString musicSyncPhotosLine() {
  auto project = SlideshowProject::mainProject();
  return fillFormat(localized(views::kTextPhotosLine),
                    {QString::number(project->slideshowArray().size()),
                     SlideshowProject::timeToString(static_cast<float>(project->slideshowTotalDuration()), false, true)});
}

}  // namespace tessaly

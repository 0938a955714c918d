// Play and stop: the project's slides go to the shared director, the preview
// switches between playing and still, and the songs follow the director.

#include "app/AppConstants.h"
#include "app/SlideshowMainObject.h"
#include "encode/MusicDirector.h"
#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "render/RenderConstants.h"
#include "render/SlideshowDirector.h"
#include "views/ViewsConstants.h"
#include "views/timeline/MusicTimelineViewController.h"

#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QPalette>
#include <QPushButton>

namespace tessaly {

namespace {

// The fewest slides a show plays (and exports) with.
constexpr qsizetype kMinimumSlides = 3;

}  // namespace

void SlideshowMainObject::updatePlayStopButton(bool playing) {
  QPushButton* button = outlets_.m_btnPlayStop;
  if (!button) return;
  button->setText(localized(playing ? app::kTextStop : app::kTextPlay));
  QPalette palette = button->palette();
  palette.setColor(QPalette::ButtonText, Qt::white);
  // White titles need a dark face to be readable on the light default style.
  palette.setColor(QPalette::Button, QColor(0x3a, 0x4a, 0x63));
  button->setPalette(palette);
}

void SlideshowMainObject::play() {
  // The button is a toggle. A play in progress stops before anything
  // rewinds the player, so the stop still finds (and selects) the slide on
  // screen.
  if (m_bPlaying()) {
    stop();
    return;
  }
  stopVideoPreview();
  NotificationCenter::defaultCenter().post(app::kNotifyStopPlayingMusic);

  auto project = SlideshowProject::mainProject();
  project->setEncodingSlideshow(false);
  project->resetPlayerToBegin();
  project->updateTimelineItemsPosition();

  if (project->slideshowArray().size() < kMinimumSlides) {
    ShellPrompts::shared().alert(outlets_.mainWindow, localized(model::kTextNoPhotos), QString());
    return;
  }
  auto director = directorObject();
  if (!director) return;  // the preview has not prepared its context yet

  if (project->bIsMusicSideshow() && !project->doesSyncMusicAndSlideshowDuration()) {
    const QVariantMap result = project->syncMusicAndSlideshowDuration();
    if (result.value(model::kSyncFailType).toString() == QLatin1String(model::kSyncSuccess))
      notifyRefreshTimelineUI();
    else
      syncPhotoMusicButtonClicked();
  }

  // The director plays from the selected slide, or from the first. It holds
  // a frame whose slide its loader has not prepared yet, so playback starts
  // at once without a pause that would freeze the window.
  const int selected = nCurrentSlideshowItemIndex();
  const QList<SlideItemPtr> slides = project->slideshowArray();
  startPlaying(slides, [&](SlideshowDirector& d) {
    if (selected >= 0 && selected < slides.size())
      d.setSlideshowArrayFromIndex(slides, selected);
    else
      d.setSlideshowArray(slides);
  });
}

void SlideshowMainObject::startPlaying(const QList<SlideItemPtr>& slides,
                                       const std::function<void(SlideshowDirector&)>& setUp) {
  auto project = SlideshowProject::mainProject();
  auto director = directorObject();
  if (!director) return;
  playedSlides_ = slides;
  m_bPlaying_.store(true);
  updatePlayStopButton(true);
  project->setNCurrentStatus(1);
  startDisplayLink();

  const int height = project->nHeightOpenGLView();
  if (height > 0) g_screenRatio.store(static_cast<float>(project->nWidthOpenGLView()) / static_cast<float>(height));

  // A new Play tries the sound again: its songs' mixes report to this Play
  // (one made for an earlier Play may still report, and is not heard).
  const quint64 play = ++soundPlay_;
  hidePlayNotice();
  if (musicDirector_) {
    musicDirector_->setNoOutputHandler([this, alive = std::weak_ptr<int>(alive_), play](const QString& reason) {
      Dispatch::asyncMain([this, alive, play, reason] {
        if (!alive.expired()) noSoundOutput(play, reason);
      });
    });
  }

  setUp(*director);
  director->setDirectorStatus(1);
  // The director posts the songs' start at its first frame; the preview
  // shows its frames until the stop.
  preview_->played();

  if (outlets_.stopButton) outlets_.stopButton->setEnabled(true);
  if (outlets_.playButton) outlets_.playButton->setEnabled(false);
  showTimelineIndicator();
}

void SlideshowMainObject::noSoundOutput(quint64 play, const QString& reason) {
  // Every mix of a Play (a move of the position slider makes another)
  // finds the same: the person is told once. No alert: the pictures play
  // on, and nothing is put over the preview.
  if (play != soundPlay_ || !m_bPlaying() || soundNoticePlay_ == play) return;
  soundNoticePlay_ = play;
  addPlayNotice(localized(views::kTextNoSoundOutput) + QStringLiteral(": ") + reason);
}

void SlideshowMainObject::clipPreviewStopped(const QString& words) {
  if (!m_bPlaying() || words.isEmpty()) return;
  addPlayNotice(words);
}

void SlideshowMainObject::addPlayNotice(const QString& text) {
  QLabel* line = outlets_.soundNotice;
  if (!line) return;
  // Hidden at each Play's start, so what it still says is this Play's.
  const QString said = line->isHidden() ? QString() : line->text();
  if (said.contains(text)) return;
  const QString all = said.isEmpty() ? text : said + QStringLiteral("  ") + text;
  line->setText(all);
  // The line may be cut short by a narrow window: the tip has all of it.
  line->setToolTip(all);
  line->show();
}

void SlideshowMainObject::hidePlayNotice() {
  QLabel* line = outlets_.soundNotice;
  if (!line) return;
  line->hide();
  line->clear();
  line->setToolTip(QString());
}

void SlideshowMainObject::stopPlaying() {
  auto director = directorObject();
  if (m_bPlaying() || (director && director->directorStatus() != 0)) stop();
}

int SlideshowMainObject::projectIndexOfPlayed(int index) const {
  auto project = SlideshowProject::currentProject();
  if (!project || index < 0 || index >= playedSlides_.size()) return -1;
  return static_cast<int>(project->slideshowArray().indexOf(playedSlides_.at(index)));
}

void SlideshowMainObject::stop() {
  auto director = directorObject();
  const bool directorRunning = director && director->directorStatus() != 0;
  // The director reports the slide on screen when it stops, so it stops
  // before the project rewinds it; the stop position is then selected.
  if (directorRunning) director->stop();

  if (auto project = SlideshowProject::currentProject()) {
    project->setEncodingSlideshow(false);
    project->resetPlayerToBegin();
  }
  hideTimelineIndicator();
  stopVideoPreview();
  NotificationCenter::defaultCenter().post(app::kNotifyStopPlayingMusic);

  // A show that does not loop ends by itself with the director stopped:
  // the preview is still marked playing then, and must stop being so here,
  // or the next press of Play would only stop it again.
  m_bPlaying_.store(false);
  updatePlayStopButton(false);
  // What the line beside the transport said was about this Play. A report
  // of it still on its way finds the show stopped and is dropped (and a
  // later Play's number differs), so the line stays hidden.
  hidePlayNotice();
  if (musicTimelineViewController_) musicTimelineViewController_->stopRefreshPlayintIndicator();
  stopDisplayLink();

  if (directorRunning && musicDirector_) musicDirector_->stop();
  // The same holds for the separate buttons: after a show ended by itself,
  // Stop must give Play back, or Play would stay greyed out for good.
  if (outlets_.stopButton) outlets_.stopButton->setEnabled(false);
  if (outlets_.playButton) outlets_.playButton->setEnabled(true);
  // The director named the slide it stopped on (selected above, through
  // notifyPlaySlideIndexChanged); a show that ended by itself stops on the
  // selection. Either way the preview shows that slide's still again.
  preview_->stopped(nCurrentSlideshowItemIndex());
}

void SlideshowMainObject::startPlayMusic(const Notification& note) {
  // The director's drawing thread posts this; the music director takes
  // requests from any thread.
  const quint64 startFrame = note.object.toULongLong();
  const double fps = static_cast<double>(SlideshowProject::ulFrameRate());
  if (musicDirector_ && fps > 0) musicDirector_->playFromLocation(static_cast<double>(startFrame) / fps);
}

void SlideshowMainObject::notifyPlaySlideIndexChanged(const Notification& note) {
  if (isEncoding()) return;
  // The director numbers the slides of the list it was handed.
  const int played = note.userInfo.value(render::kPlayingItemIndex).toInt();
  const int index = played < playedSlides_.size() ? projectIndexOfPlayed(played) : played;
  preview_->stopped(index);
}

void SlideshowMainObject::notifyShowEnded(const Notification& note) {
  auto director = directorObject();
  // Only the play that ended: a Stop and a new Play may have come since.
  if (!director || isEncoding() || !m_bPlaying()) return;
  if (note.userInfo.value(render::kPlaySerial).toULongLong() != director->playSerial()) return;
  if (director->directorStatus() != 0) return;
  preview_->stopped(projectIndexOfPlayed(note.userInfo.value(render::kPlayingItemIndex).toInt()));
  stop();
}

}  // namespace tessaly

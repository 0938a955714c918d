/*
 * Tests the movie preview player: its fast-forward and rewind rate steps, loading a movie with
 * sound and playing it to its end, a tone with no pictures, and a file that is no movie. makeMedia
 * generates one-second media with the ffmpeg tool. loadAndJudge waits for the player's
 * loadingFinished signal, whose argument says whether the file can be played. The media back-end
 * has to be chosen before the application exists, and kBackendChosen does this during static
 * initialisation.
 */
#include "views/dialogs/VideoPlaybackViewController.h"

#include "TestSupport.h"

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QVideoWidget>

#include <gtest/gtest.h>

namespace tessaly {
namespace {

// The media back-end is chosen before the test program makes its application.
const bool kBackendChosen = (VideoPlaybackViewController::chooseMediaBackend(), true);

// Generated with the ffmpeg tool: a short movie with sound, and a tone alone.
QString makeMedia(const QString& name, const QStringList& inputs, const QStringList& codecs) {
  const QString path = test::freshDir("player") + "/" + name;
  QStringList args{"-v", "error", "-y"};
  // "-t 1" cuts every input to one second, so lavfi sources that would otherwise run on end there.
  args << inputs << "-t" << "1" << codecs << path;
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", args);
  // Returns an empty path when ffmpeg fails or outlasts the guard, and the tests assert against
  // that.
  if (!ffmpeg.waitForFinished(tessaly::test::hangGuardMs(600000)) || ffmpeg.exitCode() != 0) return {};
  return path;
}

// Loads the file and waits until the player has judged it (the back-end may
// answer at once, inside the load).
bool loadAndJudge(VideoPlaybackViewController& player, const QString& path, bool* ready) {
  QSignalSpy judged(&player, &VideoPlaybackViewController::loadingFinished);
  player.loadVideoFromURL(QUrl::fromLocalFile(path));
  // A signal sent during the load is already in the spy, so the wait is skipped then; the first
  // argument of the first emission is the playable flag.
  if (judged.isEmpty() && !judged.wait(test::hangGuardMs(10000))) return false;
  *ready = judged.first().first().toBool();
  return true;
}

TEST(MoviePreviewRates, FastForwardAndRewindStepByTwo) {
  struct Case {
    double from;
    double forward;
    double back;
  } cases[] = {{0, 2, -2}, {1, 2, -2}, {2, 4, -2}, {4, 6, -2}, {-2, 2, -4}, {-4, 2, -6}};
  for (const Case& c : cases) {
    // Forward from paused (0) or playing (1) goes to 2, a rate of 2 or more climbs by 2, and a
    // negative rate goes to 2. Rewind mirrors this: any rate of zero or above goes to -2, and a
    // negative rate drops by 2.
    EXPECT_EQ(VideoPlaybackViewController::fastForwardRate(c.from), c.forward) << c.from;
    EXPECT_EQ(VideoPlaybackViewController::rewindRate(c.from), c.back) << c.from;
  }
}

TEST(MoviePreviewPlayer, AMovieLoadsAndItsButtonsFollowTheRate) {
  ASSERT_TRUE(kBackendChosen);
  const QString movie = makeMedia("clip.mp4", {"-f", "lavfi", "-i", "testsrc=s=320x180:r=30", "-f", "lavfi", "-i", "sine=f=440"},
                                  {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
  ASSERT_FALSE(movie.isEmpty());
  VideoPlaybackViewController player;
  player.show();
  EXPECT_FALSE(player.playPauseButton()->isEnabled());  // still loading
  bool ready = false;
  ASSERT_TRUE(loadAndJudge(player, movie, &ready));
  ASSERT_TRUE(ready);
  EXPECT_TRUE(player.playPauseButton()->isEnabled());
  EXPECT_NE(player.playerLayer(), nullptr);
  EXPECT_TRUE(player.noVideoLabel()->isHidden());
  // The duration is one second, from the "-t 1" in makeMedia, within 0.1.
  EXPECT_NEAR(player.duration(), 1.0, 0.1);

  // Fast-forward three times from paused: 2, 4, 6; the button offers "Play".
  for (double expected : {2.0, 4.0, 6.0}) {
    player.fastForward();
    EXPECT_EQ(player.rate(), expected);
    EXPECT_EQ(player.playPauseButton()->text(), "Play");
  }
  player.rewind();
  EXPECT_EQ(player.rate(), -2.0);
  player.playPauseToggle();
  EXPECT_EQ(player.rate(), 1.0);
  EXPECT_EQ(player.playPauseButton()->text(), "Pause");

  // Played to its end the movie stops; Play then starts it again from 0.
  ASSERT_TRUE(test::waitUntil([&] { return player.rate() == 0.0; }, test::kHangGuardMs));
  EXPECT_TRUE(player.playerLayer()->isVisible());  // its first picture arrived
  player.playPauseToggle();
  EXPECT_EQ(player.rate(), 1.0);
  EXPECT_LT(player.currentTime(), 0.5);
  player.stopPlaying();
  // Stopping releases the picture layer.
  EXPECT_EQ(player.playerLayer(), nullptr);
}

TEST(MoviePreviewPlayer, SoundWithoutPicturesShowsTheNoVideoLabel) {
  const QString tone = makeMedia("tone.wav", {"-f", "lavfi", "-i", "sine=f=440"}, {});
  ASSERT_FALSE(tone.isEmpty());
  VideoPlaybackViewController player;
  player.show();
  bool ready = false;
  ASSERT_TRUE(loadAndJudge(player, tone, &ready));
  EXPECT_TRUE(ready);
  EXPECT_FALSE(player.noVideoLabel()->isHidden());
  // Sound alone makes no picture layer.
  EXPECT_EQ(player.playerLayer(), nullptr);
  EXPECT_TRUE(player.loadingSpinner()->isHidden());
  EXPECT_TRUE(player.playPauseButton()->isEnabled());
}

TEST(MoviePreviewPlayer, AFileThatIsNoMovieIsRefused) {
  const QString junk = test::freshDir("junk") + "/broken.mp4";
  QFile file(junk);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(4096, 'x'));
  file.close();
  VideoPlaybackViewController player;
  player.show();
  bool ready = true;
  ASSERT_TRUE(loadAndJudge(player, junk, &ready));
  EXPECT_FALSE(ready);
  EXPECT_FALSE(player.unplayableLabel()->isHidden());
  // An unplayable file leaves Play disabled and the duration at 0.
  EXPECT_FALSE(player.playPauseButton()->isEnabled());
  EXPECT_DOUBLE_EQ(player.duration(), 0.0);
}

}  // namespace
}  // namespace tessaly

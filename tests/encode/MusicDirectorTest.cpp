#include "encode/MusicDirector.h"
#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"

#include "MediaFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace tessaly;

namespace {

// A bundle project of three 4 s photos with 2 s transitions (a 16 s show)
// and one 30 s song copied into its Contents folder; the first photo has a
// recorded sound. It is the open project until the fixture ends.
class MusicDirectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QString error;
    project = SlideshowProject::createNewBundleProject("Music", &error);
    ASSERT_TRUE(project) << error.toStdString();
    SlideshowProject::retainProject(project);
    project->musicArray().clear();
    const QString contents = project->strMacProjectBundleContentsPath();
    ASSERT_TRUE(test::writeConstantWav(contents + "/song-1.00.wav", 30.0, 0.2f));
    auto song = std::make_shared<MusicItem>();
    song->addEntriesFromDictionary({{model::kMusicFilePath, "/elsewhere/song.wav"},
                                    {model::kMusicPureFileName, "song-1.00.wav"},
                                    {model::kMusicDuration, 30.0}});
    project->musicArray().append(song);
    voice = test::freshDir("voice") + "/voice.wav";
    ASSERT_TRUE(test::writeConstantWav(voice, 1.0, 0.1f));
    for (int i = 0; i < 3; ++i) {
      auto slide = std::make_shared<SlideItem>();
      slide->setFSecPhotoDuration(4.0f);
      slide->setFSecTransitionDuration(2.0f);
      if (i == 0) slide->setStrSoundFileName(voice);
      project->slideshowArray().append(slide);
    }
  }
  void TearDown() override { SlideshowProject::retainProject(nullptr); }

  std::shared_ptr<NSAudioMixerObject> installedMixer() const {
    return std::dynamic_pointer_cast<NSAudioMixerObject>(project->audioMixer());
  }

  std::shared_ptr<SlideshowProject> project;
  QString voice;
};

}  // namespace

TEST_F(MusicDirectorTest, MixerReadsWhatItNeedsFromTheProject) {
  const ProjectAudioSources s = ProjectAudioSources::fromProject(*project);
  EXPECT_DOUBLE_EQ(s.showLength, 16.0);
  EXPECT_TRUE(s.songLoop);
  EXPECT_FALSE(s.encoding);
  EXPECT_EQ(s.songs, QStringList{project->strMacProjectBundleContentsPath() + "/song-1.00.wav"});
  ASSERT_EQ(s.slides.size(), 3u);
  EXPECT_EQ(s.slides[0].soundFile, voice);
  EXPECT_FLOAT_EQ(s.slides[2].startTime, 12.0f);
  EXPECT_FLOAT_EQ(s.slides[2].audioStartTime, 10.0f);

  NSAudioMixerObject mixer(&AudioAsset::load, AudioOutput::Device::Null);
  mixer.mixProjectAudio();
  // The song cut to the show with its fades, then the photo's sound.
  ASSERT_EQ(mixer.composition().tracks().size(), 2u);
  EXPECT_DOUBLE_EQ(mixer.composition().duration().seconds(), 16.0);
  ASSERT_EQ(mixer.allAudioParams().size(), 1u);
  EXPECT_EQ(mixer.composition().tracks()[1].segments().front().sourcePath, voice);
}

TEST_F(MusicDirectorTest, EachPlayMixesAfreshAndReplacesTheOldMix) {
  MusicDirector director(AudioOutput::Device::Null);
  director.stop();  // no mixer yet: nothing happens
  EXPECT_DOUBLE_EQ(MusicDirector::totalDurationFromArray({}), 0.0);
  EXPECT_DOUBLE_EQ(director.totalDuration(), 30.0);

  ASSERT_TRUE(director.playFromLocation(20.0));  // past the 16 s mix: from 4 s
  std::weak_ptr<NSAudioMixerObject> first = installedMixer();
  ASSERT_TRUE(first.lock());
  EXPECT_TRUE(first.lock()->isPlaying());
  EXPECT_GE(first.lock()->playerCurrentTime(), 4.0);
  EXPECT_LT(first.lock()->playerCurrentTime(), 4.5);

  // An edit between two plays is heard: the second mix has the new song.
  project->musicArray().clear();
  ASSERT_TRUE(director.playFromLocation(1.0));
  const auto second = installedMixer();
  ASSERT_TRUE(second);
  EXPECT_TRUE(first.expired());  // released, and so silenced, as the new one came in
  EXPECT_TRUE(second->allAudioParams().empty());
  EXPECT_TRUE(second->isPlaying());

  // A looping show that wraps round rewinds the mix through the project.
  project->resetPlayerToBegin();
  EXPECT_LT(second->playerCurrentTime(), 0.5);

  director.stop();
  EXPECT_FALSE(second->isPlaying());
  EXPECT_EQ(installedMixer(), second);  // stays installed
  ASSERT_TRUE(director.play());
  EXPECT_TRUE(installedMixer()->isPlaying());
}

TEST_F(MusicDirectorTest, EarlierPlayerFindsTheSongOfAShowTime) {
  struct Row {
    std::vector<double> songs;
    double location;
    bool found;
    int index;
    double offset;
  } rows[] = {{{60, 40}, 230, true, 0, 30}, {{60, 40}, 70, true, 1, 10}, {{60, 40}, 0, true, 0, 0},
              {{60, 40}, 1e7 + 30, true, 0, 30}, {{}, 5, false, 0, 0.3}, {{0.05}, 5, false, 0, 0.3},
              {{0, 0}, 0, false, 0, 0.3}};
  for (const auto& r : rows) {
    int index = -1;
    double offset = -1;
    EXPECT_EQ(MusicDirector::findSongLocation(r.songs, r.location, &index, &offset), r.found) << r.location;
    EXPECT_EQ(index, r.index) << r.location;
    EXPECT_NEAR(offset, r.offset, 1e-6) << r.location;
  }

  // The song list plays round, one song after the other.
  MusicDirector director(AudioOutput::Device::Null);
  auto shortSong = std::make_shared<MusicItem>();
  ASSERT_TRUE(test::writeConstantWav(project->strMacProjectBundleContentsPath() + "/short.wav", 0.3, 0.1f));
  shortSong->addEntriesFromDictionary({{model::kMusicPureFileName, "short.wav"}, {model::kMusicDuration, 0.3}});
  project->musicArray().append(shortSong);
  ASSERT_TRUE(director.playFromLocation_old(30.1));  // 0.1 s into the short song
  EXPECT_EQ(director.currentSongPlayingIndex(), 1);
  ASSERT_TRUE(test::waitUntil([&] { return director.currentSongPlayingIndex() == 0; }, test::kHangGuardMs));
  EXPECT_TRUE(director.audioPlayer() && director.audioPlayer()->isPlaying());
  director.stop_old();
  EXPECT_EQ(director.audioPlayer(), nullptr);

  QFile::remove(project->strMacProjectBundleContentsPath() + "/short.wav");
  EXPECT_FALSE(director.playFromSongIndex(3, 0.0));  // index 3 of 2 is the missing short song
}

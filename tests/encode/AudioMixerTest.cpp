/*
 * These tests check how NSAudioMixerObject lays out a show's sound, renders the mixed sound
 * levels, and picks the time to start playback from. fakeAsset gives lengths by file name, so a
 * layout can be built without opening any file. describeTracks and describeVolumes turn the
 * composition and its volume entries into short strings, which each table row compares with the
 * expected ones. A second test renders generated WAV files through AudioRenderer and checks the
 * levels sample by sample. The last test checks wrappedStartTime and the player's start, restart,
 * rewind and stop.
 */
#include "encode/NSAudioMixerObject.h"
#include "platform/media/AudioRenderer.h"

#include "MediaFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QMap>

using namespace tessaly;

namespace {

// Songs and sounds by name with their lengths: a mix is laid out without any
// file being opened. The bundle's silence is one second long.
AudioAsset fakeAsset(const QString& path) {
  // Unknown names get hasAudio false and a duration of 0, from the QMap default.
  static const QMap<QString, double> lengths{{"a40", 40}, {"b30", 30},  {"long200", 200}, {"a59_5", 59.5},
                                             {"c4", 4},   {"snd5", 5},  {"clip3", 3},     {"silence1s.mp3", 1}};
  const QString name = QFileInfo(path).fileName();
  AudioFileInfo info;
  info.hasAudio = lengths.contains(name);
  info.duration = lengths.value(name);
  return AudioAsset(name, info);
}

// Uses up to six significant digits, so whole seconds print without decimals and 59.5 stays 59.5.
QString num(MediaTime t) { return QString::number(t.seconds(), 'g', 6); }

// "file:from@at+length" per segment ("-" for silence), tracks split by " | ".
QString describeTracks(const AudioComposition& c) {
  QStringList tracks;
  for (const auto& t : c.tracks()) {
    QStringList segs;
    for (const auto& s : t.segments())
      segs << (s.isEmpty() ? "-" : s.sourcePath + ":" + num(s.sourceStart)) + "@" + num(s.target.start) + "+" +
                  num(s.target.duration);
    tracks << segs.join(' ');
  }
  return tracks.join(" | ");
}

// "track: from>to@start+length ..." per parameter entry.
QString describeVolumes(const std::vector<AudioMixInputParameters>& params) {
  QStringList out;
  for (const auto& p : params) {
    QStringList ramps;
    for (const auto& r : p.ramps())
      ramps << QString("%1>%2@%3+%4").arg(r.startVolume).arg(r.endVolume).arg(num(r.range.start), num(r.range.duration));
    out << QString::number(p.trackID()) + ": " + ramps.join(' ');
  }
  return out.join(" | ");
}

// Song looping is on unless the caller turns it off.
ProjectAudioSources show(double length, QStringList songs = {}, bool loop = true) {
  ProjectAudioSources s;
  s.showLength = length;
  s.songs = std::move(songs);
  s.songLoop = loop;
  return s;
}

}  // namespace

TEST(NSAudioMixerObject, LaysOutSongsSilenceLayersAndSlideSounds) {
  ProjectAudioSources sounds = show(20);
  sounds.audioLayers = {{"snd5", 12.4f}};
  // Photos and Quartz movies place their sound at the fourth field: snd5 at 2 and at 6. A clip's
  // sound goes at the fifth field, 8. The layer at 12.4 lands at 12.
  sounds.slides = {{1, "snd5", "", 2.0f, 1.0f},     // photo with its recorded sound
                   {1, "", "", 4.0f, 3.0f},         // photo without
                   {2, "", "snd5", 6.0f, 5.0f},     // Quartz Composer movie
                   {3, "", "clip3", 10.0f, 8.0f},   // clip: only while exporting
                   {0, "snd5", "snd5", 1.0f, 1.0f}, // unknown kind: nothing
                   {1, "gone.caf", "", 3.0f, 3.0f}};  // unreadable: an empty track
  ProjectAudioSources exporting = sounds;
  exporting.encoding = true;

  struct Row {
    const char* name;
    ProjectAudioSources sources;
    bool forPlaying;
    const char* tracks;
    const char* volumes;
  } rows[] = {
      {"no songs: a second of silence, then empty time", show(10), false, "silence1s.mp3:0@0+1 -@1+9", ""},
      {"no songs, a short show: the silence is clipped", show(0.5), false, "silence1s.mp3:0@0+0.5", ""},
      {"a long song is cut at the show's end", show(60, {"long200"}), false, "long200:0@0+60",
       "1: 0>0.9@0+3 0.9>0@57+3"},
      {"export repeats the list until the show is full", show(150, {"a40", "b30"}), false,
       "a40:0@0+40 | -@0+40 b30:0@40+30 | -@0+70 a40:0@70+40 | -@0+110 b30:0@110+30 | -@0+140 a40:0@140+10",
       "1: 0>0.9@0+3 0.9>0@37+3 | 2: 0>0.9@40+3 0.9>0@67+3 | 3: 0>0.9@70+3 0.9>0@107+3 | "
       "4: 0>0.9@110+3 0.9>0@137+3 | 5: 0>0.9@140+3 0.9>0@147+3"},
      {"preview holds each song once", show(150, {"a40", "b30"}), true, "a40:0@0+40 | -@0+40 b30:0@40+30",
       "1: 0>0.9@0+3 0.9>0@37+3 | 2: 0>0.9@40+3 0.9>0@67+3"},
      {"a song 0.5 s short of the show is enough", show(60, {"a59_5", "b30"}), false, "a59_5:0@0+59.5",
       "1: 0>0.9@0+3 0.9>0@56.5+3"},
      {"song loop off: empty time past the show ends the list", show(150, {"a40", "b30"}, false), false,
       "a40:0@0+40 -@40+110.5", "1: 0>0.9@0+3 0.9>0@37+3"},
      {"a 4 s song fades over 1.9 s", show(4, {"c4"}), false, "c4:0@0+4", "1: 0>0.9@0+1.9 0.9>0@2.1+1.9"},
      {"a 0.2 s piece has no fade", show(0.2, {"long200"}), false, "long200:0@0+0.2", "1: 0>0.9@0+0 0.9>0@0.2+0"},
      {"songs without sound end the list and leave the silence", show(10, {"x.mp3", "y.mp3"}), false,
       " |  | silence1s.mp3:0@0+1 -@1+9", ""},
      {"layers on whole seconds; photo and Quartz sounds; no clip sound in preview", sounds, true,
       "silence1s.mp3:0@0+1 -@1+19 | -@0+12 snd5:0@12+5 | -@0+2 snd5:0@2+5 | -@0+6 snd5:0@6+5 | ", ""},
      {"the clip's sound is in an export mix where its sound starts", exporting, false,
       "silence1s.mp3:0@0+1 -@1+19 | -@0+12 snd5:0@12+5 | -@0+2 snd5:0@2+5 | -@0+6 snd5:0@6+5 | "
       "-@0+8 clip3:0@8+3 | ",
       ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The Null output device keeps layout-only rows from playing sound.
    NSAudioMixerObject mixer(&fakeAsset, AudioOutput::Device::Null);
    if (row.forPlaying)
      mixer.mixProjectAudioForPlaying(row.sources);
    else
      mixer.mixProjectAudio(row.sources);
    EXPECT_EQ(describeTracks(mixer.composition()).toStdString(), row.tracks);
    EXPECT_EQ(describeVolumes(mixer.allAudioParams()).toStdString(), row.volumes);
  }
}

TEST(NSAudioMixerObject, MixOfGeneratedSoundsHasTheLevelsOfItsFades) {
  const QString dir = test::freshDir("levels");
  // The song is a constant 0.5 for 20 s, so the mix level is 0.5 times the ramp volume: 0.45 at
  // 0.9. On the 7 to 10 s fade-down, 9 s leaves a third of that, 0.15.
  ASSERT_TRUE(test::writeConstantWav(dir + "/song.wav", 20.0, 0.5f));
  ASSERT_TRUE(test::writeConstantWav(dir + "/voice.wav", 1.0, 0.1f, 22050, 1));
  ProjectAudioSources sources = show(10, {dir + "/song.wav"});
  sources.slides = {{1, dir + "/voice.wav", "", 4.0f, 4.0f}};
  NSAudioMixerObject mixer;
  mixer.mixProjectAudio(sources);
  AudioRenderer renderer(mixer.composition(), mixer.audioMix());
  ASSERT_EQ(renderer.lengthInFrames(), 10 * 44100);
  std::vector<float> pcm(std::size_t(renderer.lengthInFrames()) * 2);
  ASSERT_EQ(renderer.render(pcm.data(), renderer.lengthInFrames()), renderer.lengthInFrames());
  // The PCM is interleaved in stereo, so frame f holds channel c at index f × 2 + c.
  auto at = [&](double t, int channel = 0) { return pcm[std::size_t(t * 44100) * 2 + channel]; };
  EXPECT_NEAR(at(1.5), 0.225, 1e-4);       // halfway up the 3 s fade to 0.9
  EXPECT_NEAR(at(5.0), 0.45, 1e-4);        // at the peak
  EXPECT_NEAR(at(9.0), 0.15, 1e-4);        // a third of the way down
  // The 0.1 voice starts at 4 s for 1 s and adds to the song without a ramp.
  EXPECT_NEAR(at(4.5), 0.45 + 0.1, 1e-3);  // the slide's sound on top, full level...
  EXPECT_NEAR(at(4.5, 1), 0.45 + 0.1, 1e-3);  // ...on both channels though it is mono

  // Without songs the bundle's silence lasts as long as the show.
  NSAudioMixerObject quiet;
  quiet.mixProjectAudio(show(3));
  AudioRenderer silence(quiet.composition(), quiet.audioMix());
  ASSERT_EQ(silence.lengthInFrames(), 3 * 44100);
  ASSERT_EQ(silence.render(pcm.data(), 3 * 44100), 3 * 44100);
  // Every rendered sample of the silence is exactly zero.
  for (std::size_t i = 0; i < 3 * 44100 * 2; ++i) ASSERT_EQ(pcm[i], 0.0f) << i;
}

TEST(NSAudioMixerObject, PlaysFromAnyTimeWrappingRoundTheMix) {
  struct Row {
    double start, length, expected;
  } rows[] = {{130, 100, 30}, {30, 100, 30}, {100, 100, 100}, {300, 100, 100}, {250, 100, 50},
              {5, 0, 0},      {-2, 100, 0}};
  for (const auto& r : rows)
    EXPECT_DOUBLE_EQ(NSAudioMixerObject::wrappedStartTime(r.start, r.length), r.expected)
        << r.start << " in " << r.length;

  // AudioAsset::load reads the real bundled silence. The Null device keeps the player quiet.
  NSAudioMixerObject mixer(&AudioAsset::load, AudioOutput::Device::Null);
  mixer.StopPlayingMixedAudio();  // nothing to stop: nothing happens
  mixer.mixProjectAudioForPlaying(show(100));
  ASSERT_DOUBLE_EQ(mixer.composition().duration().seconds(), 100.0);
  // 130 s in a 100 s mix wraps to 30, and the player must read within 0.5 s of that.
  mixer.PlayMixedAudioFrom(130.0);
  EXPECT_TRUE(mixer.isPlaying());
  EXPECT_GE(mixer.playerCurrentTime(), 30.0);
  EXPECT_LT(mixer.playerCurrentTime(), 30.5);

  // A second request replaces the first player; a wrap of the show rewinds.
  mixer.PlayMixedAudioFrom(60.0);
  EXPECT_GE(mixer.playerCurrentTime(), 60.0);
  mixer.seekToBegin();
  EXPECT_LT(mixer.playerCurrentTime(), 0.5);
  mixer.StopPlayingMixedAudio();
  EXPECT_FALSE(mixer.isPlaying());
  // After stopping, the current time reads 0.
  EXPECT_DOUBLE_EQ(mixer.playerCurrentTime(), 0.0);
}

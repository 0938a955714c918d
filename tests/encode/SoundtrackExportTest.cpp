// The soundtrack step of every export: the waiting thread sleeps until the
// export ends; the export's own thread asks the cancel question and reports
// progress, block by block, so neither waits on a clock.

#include "encode/SoundtrackExport.h"
#include "platform/media/AudioComposition.h"
#include "platform/media/AudioExportSession.h"

#include "MediaFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <mutex>
#include <thread>
#include <vector>

namespace tessaly {
namespace {

AudioComposition longComposition(const QString& dir) {
  EXPECT_TRUE(test::writeConstantWav(dir + "/ten.wav", 10.0, 0.1f));
  const AudioAsset ten = AudioAsset::load(dir + "/ten.wav");
  AudioComposition c;
  auto& track = c.addTrack();
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(track.insertTimeRange(ten.timeRange(), ten, track.duration()));
  return c;
}

TEST(SoundtrackExport, ProgressComesFromTheExportAndEndsFull) {
  const QString dir = test::freshDir("soundtrack");
  const AudioComposition c = longComposition(dir);
  std::mutex mutex;
  std::vector<float> reports;
  std::vector<std::thread::id> askers;
  SoundtrackExportHooks hooks;
  hooks.progress = [&](float fraction) {
    std::lock_guard lock(mutex);
    reports.push_back(fraction);
  };
  hooks.cancelled = [&] {
    std::lock_guard lock(mutex);
    askers.push_back(std::this_thread::get_id());
    return false;
  };
  const QString out = dir + "/mix.m4a";
  const auto session = exportSoundtrack(c, {}, out, hooks);
  ASSERT_EQ(session->status(), AudioExportSession::Status::Completed) << session->errorString().toStdString();
  EXPECT_TRUE(QFileInfo::exists(out));
  ASSERT_FALSE(reports.empty());
  // A report for each hundredth at most, rising, the last one full.
  EXPECT_LE(reports.size(), 101u);
  for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_GT(reports[i], reports[i - 1]);
  EXPECT_FLOAT_EQ(reports.back(), 1.0f);
  // The question is asked by the export's thread, never by the waiting one.
  ASSERT_FALSE(askers.empty());
  for (const auto& id : askers) EXPECT_NE(id, std::this_thread::get_id());
}

TEST(SoundtrackExport, ACancelAnsweredDuringTheExportEndsItWithNoFile) {
  const QString dir = test::freshDir("soundtrack-cancel");
  const AudioComposition c = longComposition(dir);
  int asked = 0;
  SoundtrackExportHooks hooks;
  hooks.cancelled = [&] { return ++asked > 20; };
  const QString out = dir + "/mix.m4a";
  const auto session = exportSoundtrack(c, {}, out, hooks);
  EXPECT_EQ(session->status(), AudioExportSession::Status::Cancelled);
  EXPECT_EQ(asked, 21);
  EXPECT_TRUE(QDir(dir).entryList({"mix*"}, QDir::Files | QDir::Hidden).isEmpty());
}

}  // namespace
}  // namespace tessaly

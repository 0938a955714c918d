// The leak check at the end of the quit probe sees leaks of our own code in
// main-thread callbacks: a block lost on purpose in a paint handler
// (ProbeLeakSwitch.cpp), whose stack runs through the Qt and GLib event
// dispatch, fails the probe and is reported by the handler's name. The leak
// suppressions name only the libraries' own lasting allocations, so they
// must not hide it.

#include "QuitProbeRun.h"
#include "TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(QuitLeakCheck, ALeakInAPaintHandlerFailsTheProbe) {
#ifndef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "leak checks run in the AddressSanitizer build only";
#endif
  const QString root = test::freshDir("quit-leak");
  const QString clip = test::makeProbeClip(root);
  ASSERT_FALSE(clip.isEmpty());

  QProcessEnvironment env = test::probeEnvironment(root);
  env.insert("TESSALY_PROBE_LEAK", "paint");
  const test::ProbeRun run = test::runProbe({clip, root, "play"}, env, 200000);
  const QString& output = run.output;
  ASSERT_TRUE(run.finished) << output.toStdString();
  EXPECT_EQ(run.exitStatus, QProcess::NormalExit) << output.toStdString();
  EXPECT_NE(run.exitCode, 0) << output.toStdString();
  EXPECT_TRUE(output.contains("ERROR: LeakSanitizer: detected memory leaks")) << output.toStdString();
  EXPECT_TRUE(output.contains("loseBlock") && output.contains("ProbeLeakSwitch.cpp")) << output.toStdString();
}

}  // namespace
}  // namespace tessaly

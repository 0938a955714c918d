// Quitting the application ends the process cleanly: after a clip has
// played, and while a clip's or an open's progress window is up (they close
// as asked, the work under them stops and leaves nothing), also the open of
// the last project at start (its bundle stays as it was); and during a run:
// a movie export (the desktop's quit, the main window's close), a disc image
// run making its streams or authoring its folder (the window's close). The
// run is cancelled, leaves no file and no thread, and the program ends. So
// does a quit as songs or photos are imported: nothing joins the project
// after it. One quit deadline covers the last waits too: with a picture
// edit, the timeline thumbnails' thread, a disc run's menu-slides worker, a
// photo's resize, a song's import, a waveform row's decode, a request inside
// the decode helpers' pool (of the thumbnails' thread or of the timeline
// cells' picture queue) or a task of the shared pool (a clip reader's
// join) held as a stalled disk would hold it, the project is saved, the
// bundle keeps no file of what was held, and the program ends, the held
// thread left running to its end. The probe
// (QuitProbe.cpp) runs the whole application in a process of its own, and
// its exit status is the verdict.

#include "QuitProbeRun.h"
#include "TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(Quit, QuittingEndsTheProgramCleanly) {
  const QString root = test::freshDir("quit");
  const QString clip = test::makeProbeClip(root);
  ASSERT_FALSE(clip.isEmpty());

  for (const char* script : {"play", "clip-window", "open-window", "startup-window", "export-quit", "export-close",
                             "dvd-streams", "dvd-author", "songs-quit", "songs-copied-quit",
                             "photos-quit", "edit-stalled", "thumbnails-stalled", "menu-slides-stalled",
                             "import-stalled", "song-import-stalled", "waveform-stalled", "decode-helper-stalled",
                             "cell-pictures-stalled", "pool-task-stalled"}) {
    SCOPED_TRACE(script);
    // Each a first start of its own: fresh home, settings and temporary
    // folder; but the start-up's reopen is of the project the open left.
    const QString own = root + "/" + (QString(script) == "startup-window" ? "open-window" : script);
    // The probe gives up by itself if the application never gets that far.
    const test::ProbeRun run = test::runProbe({clip, own, script}, test::probeEnvironment(own), 200000);
    ASSERT_TRUE(run.finished) << run.output.toStdString();
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
  }
}

}  // namespace
}  // namespace tessaly

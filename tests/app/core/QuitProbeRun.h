#pragma once
// What a test needs to run the quit probe (QuitProbe.cpp) in a process of
// its own: the clip it plays and a first start's environment.

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace tessaly::test {

// A four-second clip made in `root`; its path, or an empty string when
// ffmpeg could not make it.
inline QString makeProbeClip(const QString& root) {
  const QString clip = root + "/clip.mp4";
  const int status = QProcess::execute("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                                  "testsrc=size=160x120:rate=30", "-t", "4", "-c:v", "mpeg4", clip});
  return status == 0 && QFileInfo(clip).isFile() ? clip : QString();
}

// A first start's environment: home, settings, data and temporary folders
// of its own below `own`.
inline QProcessEnvironment probeEnvironment(const QString& own) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* sub : {"home", "config", "data", "tmp"}) QDir().mkpath(own + "/" + sub);
  env.insert("HOME", own + "/home");
  env.insert("XDG_CONFIG_HOME", own + "/config");
  env.insert("XDG_DATA_HOME", own + "/data");
  env.insert("TESSALY_TMPDIR", own + "/tmp");
  return env;
}

// How a run of the probe ended: whether it ended by itself within the wait,
// its exit status and code, and everything it wrote.
struct ProbeRun {
  bool finished = false;
  QProcess::ExitStatus exitStatus = QProcess::NormalExit;
  int exitCode = -1;
  QString output;
};

#ifdef TESSALY_QUIT_PROBE
// Runs the probe with `arguments` in `env` and waits for its end, `idleMs`
// being the wait's hang guard on an idle machine (hangGuardMs). The probe's
// own hang guards are cut to end well within that wait (the wait is its
// program's limit), so a probe that waits too long for something gives up
// and says what, rather than this wait ending first with nothing said; a
// probe that has not ended by then is killed, and what it wrote is kept.
inline ProbeRun runProbe(const QStringList& arguments, QProcessEnvironment env, int idleMs) {
  const int waitMs = hangGuardMs(idleMs);
  env.insert("TESSALY_TEST_PROGRAM_LIMIT_S", QString::number(std::max(1, waitMs / 1000)));
  QProcess probe;
  probe.setProcessEnvironment(env);
  probe.setProcessChannelMode(QProcess::MergedChannels);
  probe.start(QStringLiteral(TESSALY_QUIT_PROBE), arguments);
  ProbeRun run;
  if (!probe.waitForStarted(hangGuardMs(60000))) {
    run.output = "the probe did not start: " + probe.errorString();
    return run;
  }
  run.finished = probe.waitForFinished(waitMs);
  if (!run.finished) {
    probe.kill();
    probe.waitForFinished(hangGuardMs(60000));
  }
  run.exitStatus = probe.exitStatus();
  run.exitCode = probe.exitCode();
  run.output = QString::fromLocal8Bit(probe.readAll());
  if (!run.finished) run.output += QStringLiteral("\n(the probe had not ended when the wait for it ended: killed)");
  return run;
}
#endif

}  // namespace tessaly::test

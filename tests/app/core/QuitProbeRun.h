#pragma once
// What a test needs to run the quit probe (QuitProbe.cpp) in a process of
// its own: the clip it plays and a first start's environment.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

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

}  // namespace tessaly::test

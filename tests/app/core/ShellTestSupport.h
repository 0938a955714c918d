#pragma once
// Shared set-up of the shell's tests: a fresh open project, generated
// photos, and recorders standing in for the alerts and open panels.

#include "app/SlideshowMainObject.h"
#include "model/SlideshowProject.h"

#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace tessaly::test {

// A new bundle project made the open one, with the DVD-menu settings reset
// and "LastProjectBundlePath" naming it.
std::shared_ptr<SlideshowProject> openFreshProject(const QString& name);

// A JPEG (or, by extension, PNG) of `size` filled with `colour` at `path`.
QString writePhoto(const QString& path, QSize size, QColor colour = QColor(200, 40, 40));

// A file with a photo's extension that no decoder reads.
QString writeBrokenPhoto(const QString& path);

// Half a second of the ffmpeg tool's test picture (64 x 48, no sound).
QString writeClip(const QString& path);

// Records alerts instead of showing them, and answers open panels with
// `files`; puts the real prompts back when it goes.
class PromptRecorder {
 public:
  PromptRecorder();
  ~PromptRecorder();
  QStringList alerts;  // "title|message"
  QStringList files;   // what the next open panel answers

 private:
  ShellPrompts saved_;
};

}  // namespace tessaly::test

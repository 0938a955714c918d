/*
 * Builds a DVD menu's button subpicture with spumux, along with the matching menu section text.
 * image_spumux() runs the steps in their required order: it takes the current template's button
 * rectangles, fills the bundled XML template with the three state-picture paths and one button
 * line per rectangle, and writes the result to a work file. It then runs spumux on the menu stream
 * with that XML and, only after the tool succeeds, builds the menu section. error() holds the
 * reason for the last failure. cancel() may come from another thread and stops the tool through
 * task_, which is guarded by taskMutex_.
 */
#include "dvd/SpumuxObject.h"

#include "dvd/DVDConstants.h"
#include "dvd/DVDMenuTemplateItem.h"
#include "dvd/DVDTools.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowProjectManager.h"
#include "platform/Bundle.h"
#include "platform/Task.h"
#include "platform/TemporaryDirectory.h"
#include "platform/archive/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

namespace tessaly {

using namespace dvd;

// toHtmlEscaped covers &, <, > and the double quote; the apostrophe is added so the text is also
// valid inside a single-quoted attribute, e.g. O'Neil & Co becomes O&apos;Neil &amp; Co.
QString xmlEscaped(const QString& text) {
  QString out = text.toHtmlEscaped();  // & < > "
  out.replace(QLatin1Char('\''), QLatin1String("&apos;"));
  return out;
}

SpumuxObject::SpumuxObject() {
  pathToSpumux_ = Task::findExecutable(QLatin1String(kToolSpumux));
  pathToPngquant_ = Task::findExecutable(QLatin1String(kToolPngquant));
  // Without a current project the input path stays empty, and run_spumuxCommand() later fails with
  // the menu stream reported missing.
  if (const auto project = SlideshowProject::currentProject()) {
    const QString movie = project->strEncodingVideoFilePath(QSizeF(960, 540));
    const QFileInfo info(movie);
    // The menu stream sits in the encoded movie's folder: kMenuStreamFormat with "%@" replaced by
    // the movie's complete base name, then the stream extension.
    inputMpegFilePath_ = info.path() + QLatin1Char('/') +
                         QString::fromLatin1(kMenuStreamFormat).replace(QLatin1String("%@"), info.completeBaseName()) +
                         QLatin1Char('.') + QLatin1String(kStreamExtension);
  }
  outputMpegFilePath_ = temporaryFilePath(QLatin1String(kSpumuxOutputFile));
}

QString SpumuxObject::buttonLines(const QList<QRectF>& rects) {
  QString lines;
  const int n = int(rects.size());
  for (int i = 0; i < n; ++i) {
    const QRectF r = rects[i];
    const int x0 = int(r.x());
    const int y0 = int(r.y());
    // x1 and y1 are computed from the already truncated x0 and y0: a rectangle at (10.7, 20.2)
    // sized 100.9 x 50.5 gives x0 10, y0 20, x1 110, y1 70.
    const int x1 = int(x0 + r.width());
    const int y1 = int(y0 + r.height());
    // Neighbours are 1-based. With three buttons, button 1 gets previous 1 and next 2, button 2
    // gets 1 and 3, and button 3 gets 2 and 1, so the last button wraps to the first but the first
    // does not wrap to the last.
    const int previous = i < 2 ? 1 : i;
    const int next = i == n - 1 ? 1 : i + 2;
    // The format's four neighbour slots take previous and next alternately.
    lines += QString::fromLatin1(kButtonLineFormat)
                 .arg(i + 1)
                 .arg(x0)
                 .arg(y0)
                 .arg(x1)
                 .arg(y1)
                 .arg(previous)
                 .arg(next)
                 .arg(previous)
                 .arg(next);
  }
  return lines;
}

QString SpumuxObject::menuCode(int buttons, const QString& menuStream) {
  QString code;
  // With zero buttons only the vob line is produced.
  for (int k = 1; k <= buttons; ++k) code += QString::fromLatin1(kMenuButtonFormat).arg(k);
  // The stream path is escaped because it becomes XML text.
  code += QString::fromLatin1(kMenuVobFormat).arg(xmlEscaped(menuStream));
  return code;
}

QString SpumuxObject::fillTemplate(const QString& templ, const QString& normal, const QString& highlight,
                                   const QString& selected, const QString& buttons) {
  QString text = templ;
  text.replace(QLatin1String(kPlaceholderNormal), xmlEscaped(normal));
  text.replace(QLatin1String(kPlaceholderHighlight), xmlEscaped(highlight));
  text.replace(QLatin1String(kPlaceholderSelected), xmlEscaped(selected));
  // The button lines are already XML and go in unescaped; only the three picture paths are
  // escaped.
  text.replace(QLatin1String(kPlaceholderButtons), buttons);
  return text;
}

bool SpumuxObject::image_spumux() {
  error_.clear();
  // Cleared first so the menu section stays empty on every failure below.
  strMenuSectionCode_.clear();
  const auto manager = SlideshowProjectManager::defaultSlideshowProjectManager();
  const auto menu = manager ? manager->currentDVDMenuTemplate() : nullptr;
  // No project manager or no current template means no buttons: the XML then has no button lines,
  // and the menu section has only the vob line.
  buttonRectArray_ = menu ? menu->stateButtonRectArray() : QList<QRectF>{};
  // The XML must exist before the tool runs, since spumux is given its path.
  if (!createXMLFile() || !run_spumuxCommand()) return false;
  createMenuCode();
  return true;
}

void SpumuxObject::cancel() {
  cancelled_ = true;
  std::lock_guard lock(taskMutex_);
  if (task_) task_->terminate();
}

bool SpumuxObject::createXMLFile() {
  const QString templatePath = Bundle::main().pathForResource(QLatin1String(kSpumuxTemplateName), QLatin1String(kXmlType));
  QFile file(templatePath);
  // An empty resource path and an unreadable file give the same message.
  if (templatePath.isEmpty() || !file.open(QIODevice::ReadOnly)) {
    error_ = QStringLiteral("The subpicture template \"%1.%2\" is missing.").arg(kSpumuxTemplateName, kXmlType);
    return false;
  }
  const QString text = fillTemplate(
      QString::fromUtf8(file.readAll()),
      DVDMenuTemplateItem::quantizedPath(DVDMenuTemplateItem::statePicturePath(DVDMenuTemplateItem::Normal)),
      DVDMenuTemplateItem::quantizedPath(DVDMenuTemplateItem::statePicturePath(DVDMenuTemplateItem::Highlighted)),
      DVDMenuTemplateItem::quantizedPath(DVDMenuTemplateItem::statePicturePath(DVDMenuTemplateItem::Selected)),
      buttonLines(buttonRectArray_));
  xmlFilePath_ = temporaryFilePath(QLatin1String(kSpumuxXmlFile));
  QString why;
  if (!writeFileAtomically(xmlFilePath_, text.toUtf8(), &why)) {
    error_ = why;
    return false;
  }
  return true;
}

bool SpumuxObject::run_spumuxCommand() {
  if (pathToSpumux_.isEmpty()) {
    // findDVDTool is called only for the explanation it writes into error_; its result is not
    // used.
    findDVDTool(QLatin1String(kToolSpumux), &error_);
    return false;
  }
  if (!QFileInfo(inputMpegFilePath_).isFile()) {
    error_ = QStringLiteral("The menu stream \"%1\" is missing.").arg(inputMpegFilePath_);
    return false;
  }
  // Any old output is removed first, so the size check after the run cannot see a stale file.
  QFile::remove(outputMpegFilePath_);
  const auto project = SlideshowProject::currentProject();
  const bool pal = project && project->bTVSystemPAL();

  Task tool;
  tool.setLaunchPath(pathToSpumux_);
  tool.setArguments({xmlFilePath_});
  tool.setStandardInputFile(inputMpegFilePath_);
  tool.setStandardOutputFile(outputMpegFilePath_);
  tool.setEnvironment({QStringLiteral("%1=%2").arg(kEnvVideoFormat, pal ? kVideoFormatPAL : kVideoFormatNTSC)});
  tool.setOutputKept(kToolMessagesKept);
  QString why;
  {
    std::lock_guard lock(taskMutex_);
    // Checked under the same lock cancel() takes: a cancel either stops the launch here, or finds
    // task_ set and terminates the tool.
    if (cancelled_) return false;
    if (!tool.launch(&why)) {
      error_ = toolFailureText(QLatin1String(kToolSpumux), why, {});
      return false;
    }
    // task_ points at this stack object, so it is cleared under the lock below before the function
    // returns, and cancel() never reaches a destroyed Task.
    task_ = &tool;
  }
  // Sleeps until the tool exits (a cancel ends it from another thread);
  // its messages are taken as they come meanwhile, their end kept.
  tool.waitUntilExit();
  const QByteArray messages = tool.readAvailableStandardError();
  {
    std::lock_guard lock(taskMutex_);
    task_ = nullptr;
  }
  // A cancelled run leaves no output, whatever the tool's status.
  if (cancelled_) {
    QFile::remove(outputMpegFilePath_);
    return false;
  }
  // An empty output counts as a failure even with exit status 0; the tool's standard error goes
  // into the message.
  if (tool.crashed() || tool.terminationStatus() != 0 || QFileInfo(outputMpegFilePath_).size() == 0) {
    error_ = toolFailureText(QLatin1String(kToolSpumux),
                             QStringLiteral("Exit status %1.").arg(tool.terminationStatus()), messages);
    QFile::remove(outputMpegFilePath_);
    return false;
  }
  return true;
}

void SpumuxObject::createMenuCode() {
  // The button count is the rectangle count, so button k in the XML jumps to title k.
  strMenuSectionCode_ = menuCode(int(buttonRectArray_.size()), outputMpegFilePath_);
}

}  // namespace tessaly

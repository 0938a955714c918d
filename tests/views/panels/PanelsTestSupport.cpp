/*
 * A NotificationLog subscribes once per requested name on the default NotificationCenter and
 * appends each note to a single list, so notes() keeps the posting order across names and named()
 * filters it. The two project helpers build a project, blank or bundle-backed, and pass it to
 * SlideshowProject::retainProject before returning it. Tests construct a log before the action
 * they check and can clear() it to count only later posts.
 */
#include "PanelsTestSupport.h"

#include "model/SlideshowProject.h"

#include <QFile>
#include <QtEndian>

#include <cmath>

namespace tessaly::test {

NotificationLog::NotificationLog(const QStringList& names) {
  auto& center = NotificationCenter::defaultCenter();
  for (const QString& name : names) {
    // Every subscription appends to the same vector, so notes of different names stay interleaved
    // in the order they were posted. The guard for each subscription is kept in guards_ for as
    // long as the log lives.
    guards_.emplace_back(center, center.addObserver(name, [this](const Notification& note) {
      notes_.push_back(note);
    }));
  }
}

// A linear scan that returns copies, so a caller may keep the result after the log is cleared.
std::vector<Notification> NotificationLog::named(const QString& name) const {
  std::vector<Notification> out;
  for (const Notification& note : notes_) {
    if (note.name == name) out.push_back(note);
  }
  return out;
}

std::shared_ptr<SlideshowProject> openBlankProject() {
  auto project = std::make_shared<SlideshowProject>();
  SlideshowProject::retainProject(project);
  return project;
}

std::shared_ptr<SlideshowProject> openBundleProject(const QString& name) {
  auto project = SlideshowProject::createNewBundleProject(name);
  SlideshowProject::retainProject(project);
  return project;
}

}  // namespace tessaly::test

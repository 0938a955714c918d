#include "PanelsTestSupport.h"

#include "model/SlideshowProject.h"

#include <QFile>
#include <QtEndian>

#include <cmath>

namespace tessaly::test {

NotificationLog::NotificationLog(const QStringList& names) {
  auto& center = NotificationCenter::defaultCenter();
  for (const QString& name : names) {
    guards_.emplace_back(center, center.addObserver(name, [this](const Notification& note) {
      notes_.push_back(note);
    }));
  }
}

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

bool writeToneWav(const QString& path, double seconds) {
  const int rate = 44100;
  const int frames = int(seconds * rate);
  QByteArray data;
  for (int i = 0; i < frames; ++i) {
    const qint16 v = qint16(8000 * std::sin(2 * M_PI * 440 * i / rate));
    char b[2];
    qToLittleEndian(v, b);
    data.append(b, 2).append(b, 2);
  }
  auto le32 = [](quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
  };
  auto le16 = [](quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    return QByteArray(b, 2);
  };
  QByteArray wav = "RIFF" + le32(quint32(36 + data.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(2) +
                   le32(rate) + le32(rate * 4) + le16(4) + le16(16) + "data" + le32(quint32(data.size())) + data;
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
}

}  // namespace tessaly::test

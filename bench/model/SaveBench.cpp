// Saves a 1,000-slide project the way editing does: one edit, then
// setBIsDirty(true), which makes the project and DVD-menu settings archives
// and hands them to the background writer. Reports the time an edit waits
// (target: at most 20 ms), the time until both files are on disk, and their
// ratios to a baseline measured in the same run: the same project's values
// serialised with QDataStream and written to a file with QSaveFile.
//
// Also opens the saved project (ratio to reading the baseline's file back
// with QDataStream), and saves and opens a 4,000-slide project: the time per
// slide at 4,000 over the time per slide at 1,000 stays near 1 while both
// grow linearly with the number of slides.
//
// Runs in a private temporary HOME, so it never touches the user's files.
// Usage: bench_model_save [saves]   (default 50; the median is reported)

#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/decode/InProcessDecoding.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace tessaly;

namespace {

double medianMs(int runs, const std::function<void(int)>& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer t;
    t.start();
    work(i);
    times.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void fill(SlideshowProject& project, int slides) {
  for (int i = 0; i < slides; ++i) {
    auto slide = std::make_shared<SlideItem>();
    const QString stamp = QString::number(400000000.0 + i * 0.37, 'f', 2);
    slide->setFileName("qmr_" + stamp + ".jpg");
    slide->setBackgroudImageFileName("qmr_bk_" + stamp + ".jpg");
    slide->setStrThumbFileName("thumb_" + stamp + ".jpg");
    slide->setStrOriginalFileName(QString("/home/user/Pictures/Holiday/IMG_%1.JPG").arg(1000 + i));
    slide->setTransitionInfo({{model::kTransitionName, "Alpha Blend"},
                              {model::kTransitionImageName, "alpha_blend.png"},
                              {model::kTransitionIndex, 1},
                              {model::kTransitionCategory, "Blend"}});
    if (i % 3 == 0) {
      QVariantMap caption = slide->textInfo();
      caption.insert(model::kFontText, QString("Day %1 at the sea").arg(i));
      slide->setTextInfo(caption);
    }
    project.slideshowArray().append(slide);
  }
}

// The project's values as plain Qt values, for the baseline.
QVariantList plainValues(const SlideshowProject& project) {
  QVariantList slides;
  for (const SlideItemPtr& s : project.slideshowArray()) {
    slides.append(QVariantMap{{"fileName", s->fileName()},
                              {"backgroudImageFileName", s->backgroudImageFileName()},
                              {"thumbFileName", s->strThumbFileName()},
                              {"strOriginalFileName", s->strOriginalFileName()},
                              {"transitionInfo", s->transitionInfo()},
                              {"subtitleFontInfo", s->subtitleFontInfo()},
                              {"textInfo", s->textInfo()},
                              {"zoomStart", s->zoomStart()},
                              {"zoomEnd", s->zoomEnd()},
                              {"fSecPhotoDuration", s->fSecPhotoDuration()},
                              {"fSecTransitionDuration", s->fSecTransitionDuration()},
                              {"itemType", s->itemType()},
                              {"nSlideEffect", s->nSlideEffect()}});
  }
  return slides;
}

}  // namespace

int main(int argc, char** argv) {
  // Pictures and clips decode in this process (the application decodes them
  // in helper processes only).
  tessaly::installInProcessDecoding();
  QTemporaryDir home;
  if (!home.isValid()) return 2;
  for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TESSALY_TMPDIR"}) {
    qputenv(var, home.path().toLocal8Bit() + "/" + var);
  }
  unsetenv("XDG_VIDEOS_DIR");
  QCoreApplication app(argc, argv);
  const int saves = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;

  QString error;
  auto project = SlideshowProject::createNewBundleProject("Bench", &error);
  if (!project) {
    std::fprintf(stderr, "cannot make the project: %s\n", qPrintable(error));
    return 1;
  }
  SlideshowProject::retainProject(project);
  fill(*project, 1000);

  bool failed = false;
  // What an edit waits for; the previous save is on disk before each edit,
  // as when the user edits at human speed.
  std::vector<double> waits;
  for (int i = 0; i < saves; ++i) {
    SlideshowProject::waitForPendingSaves();
    QElapsedTimer t;
    t.start();
    project->slideshowArray()[i % 1000]->setFSecPhotoDuration(4.0f + float(i % 7));
    if (!project->setBIsDirty(true)) failed = true;
    waits.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  std::sort(waits.begin(), waits.end());
  const double saveMs = waits[waits.size() / 2];
  SlideshowProject::waitForPendingSaves();
  const double onDiskMs = medianMs(saves, [&](int i) {
    project->slideshowArray()[i % 1000]->setFSecPhotoDuration(4.0f + float(i % 5));
    if (!project->setBIsDirty(true)) failed = true;
    SlideshowProject::waitForPendingSaves();
  });
  if (project->bIsDirty()) failed = true;
  if (failed) {
    std::fprintf(stderr, "a save failed\n");
    return 1;
  }
  const double archiveMs = medianMs(saves, [&](int) { KeyedArchiver::archivedData(CodingPtr(project), &error); });
  const double projectFileMs = medianMs(saves, [&](int) { project->saveProjectToFile(&error); });

  const QVariantList values = plainValues(*project);
  const QString basePath = project->strMacProjectBundleFullPath() + "/baseline.dat";
  const double baseMs = medianMs(saves, [&](int) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << values;
    QSaveFile file(basePath);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    file.commit();
  });

  QByteArray baseBytes;
  {
    QDataStream out(&baseBytes, QIODevice::WriteOnly);
    out << values;
  }
  const double baseOpenMs = medianMs(saves, [&](int) {
    QFile file(basePath);
    file.open(QIODevice::ReadOnly);
    QDataStream in(file.readAll());
    QVariantList back;
    in >> back;
  });

  // Opening: the project file is read and every slide made from it.
  const QString bundle = project->strMacProjectBundleFullPath();
  const int opens = std::max(3, saves / 5);
  auto openMs = [&](const QString& path) {
    return medianMs(opens, [&](int) {
      if (!SlideshowProject::loadBundleProject(path, &error)) failed = true;
    });
  };
  const double open1000Ms = openMs(bundle);

  // The same at four times the size.
  auto large = SlideshowProject::createNewBundleProject("Bench4000", &error);
  if (!large) {
    std::fprintf(stderr, "cannot make the large project: %s\n", qPrintable(error));
    return 1;
  }
  fill(*large, 4000);
  const double archive4000Ms =
      medianMs(std::max(3, saves / 5), [&](int) { KeyedArchiver::archivedData(CodingPtr(large), &error); });
  if (!large->saveProjectToFile(&error)) failed = true;
  const double open4000Ms = openMs(large->strMacProjectBundleFullPath());
  if (failed) {
    std::fprintf(stderr, "opening failed: %s\n", qPrintable(error));
    return 1;
  }

  std::printf("save at every edit, 1,000 slides: project file %lld bytes\n",
              static_cast<long long>(QFileInfo(project->getProjectFullFileName()).size()));
  std::printf("edit waits for its save: %7.2f ms   target at most 20 ms   ratio to baseline %.2f\n", saveMs,
              saveMs / baseMs);
  std::printf("until both files are on disk: %7.2f ms   ratio to baseline %.2f\n", onDiskMs, onDiskMs / baseMs);
  std::printf("  archiving the project: %7.2f ms; archiving and writing it: %7.2f ms\n", archiveMs, projectFileMs);
  std::printf("baseline (QDataStream + QSaveFile): %7.2f ms\n", baseMs);
  std::printf("opening the project: %7.2f ms   ratio to baseline %.2f   (baseline: QDataStream read %7.2f ms)\n",
              open1000Ms, open1000Ms / baseOpenMs, baseOpenMs);
  std::printf("4,000 slides: archiving %7.2f ms, opening %7.2f ms\n", archive4000Ms, open4000Ms);
  std::printf("  time per slide at 4,000 over time per slide at 1,000 (1 = linear): archiving %.2f, opening %.2f\n",
              archive4000Ms / (4 * archiveMs), open4000Ms / (4 * open1000Ms));
  SlideshowProject::retainProject(nullptr);
  return 0;
}
